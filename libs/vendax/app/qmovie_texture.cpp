// A movie frame into a texture of the 3D library.
#include "vendax/app/qmovie.h"

#include "kzm/gl/dtexture.h"

void QMovie::UploadToTexture(DTexture *texture) {
  if (!kind_ || !texture) return;
  const uint8_t *bits = GetFrameBits();
  if (!bits) return;
  if (texture->GetWidth() < width_ || texture->GetHeight() < height_) return;
  texture->Select();
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Frame rows are padded to 4 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GLenum format = depth_ == 32 ? GL_BGRA : GL_BGR;
  if (texture->IsMipmapped()) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width_, height_, format, GL_UNSIGNED_BYTE, bits);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, texture->GetHeight() - height_, width_, height_, format,
                    GL_UNSIGNED_BYTE, bits);
  }
}
