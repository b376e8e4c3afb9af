/*
 * Fills the six faces of a GL cube map, either from image files or with computed direction
 * vectors. The constructor creates the GL texture and its wrap modes, and Load passes one file
 * name per face to LoadImage. A face number from 0 to 5 is an offset from
 * GL_TEXTURE_CUBE_MAP_POSITIVE_X throughout. Without a GL context both ways record size and name
 * and succeed without uploading.
 */
#include "kzm/gl/dcubemap.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/gl/qglcheck.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qimage.h"

#include <cmath>
#include <cstdio>

namespace {
// Indexed by face in GL's order +X, -X, +Y, -Y, +Z, -Z, so "lt" fills +X and "rt" fills -X;
// reordering the entries would swap pictures between faces.
const char *const POSTFIX[6] = {"lt", "rt", "up", "dn", "fw", "bw"};
constexpr int NORMAL_SIZE = 32;
} // namespace

DCubeMap::DCubeMap() {
  target_ = GL_TEXTURE_CUBE_MAP;
  SetInternalFormat(GL_RGB);
  minFilter_ = GL_LINEAR;
  CreateCubeTexture();
}

void DCubeMap::CreateCubeTexture() {
  // The fill methods call this again after the constructor; the guard keeps them to one GL name
  // and one Attach.
  if (created_) return;
  created_ = true;
  if (HasGLContext()) {
    glContext_ = QGLContext::GetCurrent();
    glGenTextures(1, &glName_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, glName_);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  }
  Attach();
}

const char *DCubeMap::GetPostFix(int face) {
  if (face < 0 || face > 5) {
    qwarn("DCubeMap:GetPostFix(%d) out of range 0..5", face);
    return "xx";
  }
  return POSTFIX[face];
}

bool DCubeMap::Load(const char *baseName) {
  SetName(baseName);
  char name[1024];
  for (int face = 0; face < 6; face++) {
    snprintf(name, sizeof name, "%s_%s.tga", baseName ? baseName : "", GetPostFix(face));
    // Faces uploaded before a failing one stay in the texture.
    if (!LoadImage(name, face)) return false;
  }
  return true;
}

bool DCubeMap::LoadImage(const char *fileName, int face) {
  QImage image(fileName);
  // The depth must be 32 because the upload below reads 4 bytes per texel as GL_RGBA.
  if (!image.IsOK() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || image.GetDepth() != 32 ||
      face < 0 || face > 5) {
    qwarn("DCubeMap:LoadImage(%s) failed to load image", fileName);
    return false;
  }
  CreateCubeTexture();
  width_ = image.GetWidth();
  height_ = image.GetHeight();
  SetName(fileName);
  if (!HasGLContext()) return true;
  Select();
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Errors left by unrelated code must not be blamed on this face.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {}
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gluBuild2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_RGB8, width_, height_, GL_RGBA,
                    GL_UNSIGNED_BYTE, image.GetPixelPointer(0, 0));
  if (QCheckGLErrors("DCubeMap:LoadImage"))
    qfatal("Cubemap couldn't be loaded; your graphics card is insufficient.");
  return true;
}

bool DCubeMap::CreateNormalizeMap() {
  uint8_t *data = (uint8_t *)qcalloc(NORMAL_SIZE * NORMAL_SIZE * 3);
  if (!data) {
    qwarn("Unable to allocate memory for texture data for cube map");
    return false;
  }
  CreateCubeTexture();
  width_ = height_ = NORMAL_SIZE;
  SetName("normalizeMap");
  bool gl = HasGLContext();
  if (gl) Select();
  const float half = NORMAL_SIZE / 2;
  for (int face = 0; face < 6; face++) {
    uint8_t *p = data;
    for (int i = 0; i < NORMAL_SIZE; i++) {
      for (int j = 0; j < NORMAL_SIZE; j++) {
        // Texel centres run from 0.5 - 16 = -15.5 to 15.5 in both directions, on a cube whose
        // faces lie 16 from its centre.
        float u = j + 0.5f - half, v = i + 0.5f - half, d[3];
        // The fixed component is the face's axis and sign; the other two follow GL's rule for how
        // s and t run on that face, so a lookup by direction returns that same direction.
        switch (face) {
          case 0:
            d[0] = half, d[1] = -v, d[2] = -u;
            break;
          case 1:
            d[0] = -half, d[1] = -v, d[2] = u;
            break;
          case 2:
            d[0] = u, d[1] = half, d[2] = v;
            break;
          case 3:
            d[0] = u, d[1] = -half, d[2] = -v;
            break;
          case 4:
            d[0] = u, d[1] = -v, d[2] = half;
            break;
          default:
            d[0] = -u, d[1] = -v, d[2] = -half;
            break;
        }
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Maps -1..1 to a byte: -1 gives 0, 0 gives 127 and 1 gives 255. The length is at least
        // 16, so the division is defined.
        for (int k = 0; k < 3; k++) *p++ = uint8_t((d[k] / len * 0.5f + 0.5f) * 255);
      }
    }
    // One buffer serves all the faces because each upload copies it. Its rows are 32 * 3 = 96
    // bytes, a multiple of 8, so no unpack alignment adds padding.
    if (gl)
      gluBuild2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_RGB8, NORMAL_SIZE, NORMAL_SIZE,
                        GL_RGB, GL_UNSIGNED_BYTE, data);
  }
  qfree(data);
  return true;
}
