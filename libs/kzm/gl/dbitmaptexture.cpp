/*
 * Creates GL textures from bitmaps and files and refreshes one kind from the frame buffer. Loading
 * a file ends in FromBitMap, which sizes and creates the texture on its first call and uploads
 * into the existing one afterwards. Sizes are recorded even when no GL context is current; the
 * uploads are then skipped. Source bitmaps stay with their owners, and DDrawableTexture keeps a
 * pointer to its bitmap, which must outlive it.
 */
#include "kzm/gl/dbitmaptexture.h"

#include "kzm/gl/textureload.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/gl/qglcheck.h"
#include "vendax/image/qimage.h"

#include <algorithm>
#include <memory>

namespace {

// Unpack settings belong to the context, so a row length or skip left by other code would make the
// next upload read the wrong bytes.
void ResetUnpack() {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

} // namespace

DBitMapTexture::DBitMapTexture(QBitMap *bitmap) : DBitMapTexture(bitmap, true) {}

DBitMapTexture::DBitMapTexture(QBitMap *bitmap, bool takeName) {
  if (bitmap && takeName) SetName(bitmap->GetName());
  if (bitmap) FromBitMap(bitmap);
}

DBitMapTexture::DBitMapTexture(const char *path) { LoadFromFile(path); }

void DBitMapTexture::DbgPrint() const {
  qmsg("@%p %s (class %s) size %dx%d, refs %d\n", (const void *)this, GetName(), ClassName(),
       width_, height_, refCount_);
}

void DBitMapTexture::FromBitMap(QBitMap *bitmap) {
  if (!bitmap) return;
  imageWidth_ = bitmap->GetWidth();
  imageHeight_ = bitmap->GetHeight();
  // The size is fixed by the first bitmap. A 32x32 bitmap given later to a 64x64 texture leaves it
  // at 64x64 and is uploaded through a padded copy.
  if (!created_) SetSize(QNearestPowerOf2(imageWidth_), QNearestPowerOf2(imageHeight_));
  bool gl;
  if (!created_) {
    CreateTexture();
    gl = HasGLContext();
  } else {
    gl = Bind();
  }
  if (!gl) return;
  const QBitMap *source = bitmap;
  std::unique_ptr<QBitMap> padded;
  // The upload reads width_ * height_ texels of 4 bytes straight from the source, so a bitmap of
  // another size or depth is first copied into one that fits. That copy has to live until
  // glTexImage2D returns.
  if (imageWidth_ != width_ || imageHeight_ != height_ || bitmap->GetDepth() != 32) {
    padded = std::make_unique<QBitMap>(32, width_, height_);
    padded->CopyPixelsFrom(bitmap, 0, 0, imageWidth_, imageHeight_, 0, 0);
    source = padded.get();
  }
  ResetUnpack();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               source->GetPixelPointer(0, 0));
  if (flags_ & MIPMAPPED) {
    glEnable(GL_TEXTURE_2D);
    if (glGenerateMipmapEXT) glGenerateMipmapEXT(GL_TEXTURE_2D);
  }
  QCheckGLErrors("DBitmapTexture:FromBitMap()");
}

bool DBitMapTexture::LoadFromFile(const char *path) {
  SetName(path);
  QImage image(path);
  if (image.IsOK() && image.GetWidth() > 0 && image.GetHeight() > 0) {
    FromBitMap(&image);
    return true;
  }
  // A failed load still fills the texture, with a stub picture, so false doesn't mean that it is
  // empty.
  std::unique_ptr<QBitMap> stub(DMakeStubImage(0));
  FromBitMap(stub.get());
  return false;
}

DDrawableTexture::DDrawableTexture(QBitMap *bitmap) : bitmap_(bitmap) {
  int w = bitmap ? bitmap->GetWidth() : 0, h = bitmap ? bitmap->GetHeight() : 0;
  SetSize(QNearestPowerOf2(w), QNearestPowerOf2(h));
  CreateTexture();
}

void DDrawableTexture::CopyFromFramebuffer(bool front) {
  if (!Bind() || !bitmap_) return;
  ResetUnpack();
  glPixelStorei(GL_PACK_ROW_LENGTH, 1024);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDisable(GL_BLEND);
  glReadBuffer(front ? GL_FRONT : GL_BACK);
  int w = std::min(bitmap_->GetWidth(), width_), h = std::min(bitmap_->GetHeight(), height_);
  // Row 448 is where the picture has always gone; a texture too low for it
  // takes the copy at its highest row instead of dropping it.
  int y = 448;
  // With a 512-row texture and h = 256, 448 + 256 passes 512, so y becomes 256. Since h is at most
  // height_, y can't go negative.
  if (y + h > height_) y = height_ - h;
  if (w > 0 && h > 0) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, 0, 0, w, h);
  glReadBuffer(GL_BACK);
}

DTexture3D::DTexture3D(QBitMap *bitmap) {
  target_ = GL_TEXTURE_3D;
  EnableMipmap(false);
  internalFormat_ = GL_RGBA;
  // A bitmap 256 wide gives slices 16 wide; below 16 the division gives 0 and nothing is uploaded.
  int w = bitmap ? bitmap->GetWidth() / 16 : 0, h = bitmap ? bitmap->GetHeight() : 0;
  SetSize(w, h);
  CreateTexture();
  if (!HasGLContext() || !bitmap || !glTexImage3D || w <= 0) return;
  ResetUnpack();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, w, h, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               bitmap->GetPixelPointer(0, 0));
  QCheckGLErrors("DTexture3D-RET");
}
