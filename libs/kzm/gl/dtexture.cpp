#include "kzm/gl/dtexture.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturepool.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"

#include <cstring>

namespace {
uint32_t patternCounter = 0;
}

bool DTexture::HasGLContext() { return QGLContext::GetCurrent() != nullptr; }

DTexture::DTexture() {
  DGlobal *g = kzmGetDGlobal();
  QGLContext *c = QGLContext::GetCurrent();
  if (g->IsCompressionAllowed() && c && c->IsSupported(QOpenGL::TEXTURE_COMPRESSION))
    flags |= COMPRESSED;
  SetInternalFormat(GL_RGBA);
}

DTexture::~DTexture() {
  DisablePbo();
  if (refCount > 1) {
    qerr("DTexture dtor (%s); reference count was still %d! Use KZM_DETACH_TEXTURE (Detach()), "
         "not delete!",
         GetName(), refCount);
    qdbg("DTexture dtor: Expecting crash, dangling texture pointer.");
  }
  if (glName && HasGLContext()) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &glName);
  }
  glName = 0;
}

bool DTexture::Detach() {
  refCount--;
  if (refCount > 0) return false;
  if (refCount == 0) {
    DGlobal *g = kzmGetDGlobal();
    if (g->texturePool) g->texturePool->Remove(this);
    return true;
  }
  qerr("DTexture:Detach(); refCount<0 (refCount=%d); too many Detach() calls", refCount);
  return false;
}

void DTexture::SetSize(int w, int h) {
  if (width == 0 && height == 0) {
    width = w;
    height = h;
    return;
  }
  qerr("DTexture::SetSize() called twice for the same object (%s)", GetName());
}

void DTexture::EnableMipmap(bool on) {
  if (created) {
    qwarn("DTexture:EnableMipmap() called after creation (%s)", GetName());
    return;
  }
  if (on) {
    flags |= MIPMAPPED;
  } else {
    flags &= ~MIPMAPPED;
    minFilter = GL_NEAREST;
    magFilter = GL_LINEAR;
  }
}

void DTexture::SetInternalFormat(int format) {
  bool linear = kzmGetDGlobal()->linearColor == 1;
  if (flags & COMPRESSED) {
    if (format == GL_RGBA || format == GL_RGB) {
      if (!linear) internalFormat = GL_COMPRESSED_SRGB_ALPHA_EXT;
      else internalFormat = format == GL_RGBA ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
    } else {
      internalFormat = format;
    }
    return;
  }
  if (!linear) internalFormat = GL_SRGB8_ALPHA8_EXT;
  else internalFormat = format == GL_COMPRESSED_RGB_ARB ? GL_RGB : GL_RGBA;
}

void DTexture::DisableCompression() {
  flags &= ~COMPRESSED;
  SetInternalFormat(internalFormat);
}

void DTexture::EnableCompression() {
  if (kzmGetDGlobal()->IsCompressionAllowed()) flags |= COMPRESSED;
  SetInternalFormat(internalFormat);
}

void DTexture::CreateTexture() {
  if (refCount > 0) qwarn("DTexture::CreateTexture(); texture was already created (%s)", GetName());
  created = true;
  if (HasGLContext()) {
    glContext = QGLContext::GetCurrent();
    glGenTextures(1, &glName);
    if (glName == 1) {
      qmsg("## First texture; verify that all textures are released\n");
      int active = 0;
      for (GLuint i = 1; i < 1000; i++) {
        if (i == glName || !glIsTexture(i)) continue;
        qmsg("** Leak? Texture ID %d is ACTIVE; see DTexture:CreateTexture()\n", int(i));
        active++;
      }
      if (active) qerr("Unreleased texture(s) exist (%d are active)", active);
    }
    glBindTexture(target, glName);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    if (target == GL_TEXTURE_2D)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapR);
    glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, kzmGetDGlobal()->maxAnisotropy);
  }
  refCount++;
  switch (internalFormat) {
  case GL_RGB:
  case GL_COMPRESSED_RGB_ARB: bytesPerPixel = 3; break;
  case GL_RGBA:
  case GL_COMPRESSED_RGBA_ARB:
  case GL_SRGB8_ALPHA8_EXT:
  case GL_COMPRESSED_SRGB_ALPHA_EXT: bytesPerPixel = 4; break;
  default: bytesPerPixel = 0; break;
  }
}

bool DTexture::Bind() {
  if (!glContext) qwarn("DTexture:Select(); no OpenGL context yet");
  else if (HasGLContext()) glBindTexture(target, glName);
  return HasGLContext();
}

void DTexture::Select() {
  if (!glContext) {
    qwarn("DTexture:Select(); no OpenGL context yet");
    return;
  }
  if (HasGLContext()) glBindTexture(target, glName);
}

void DTexture::SetMinFilter(int filter) {
  minFilter = filter;
  if (glName && HasGLContext()) glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
}

void DTexture::SetMagFilter(int filter) {
  magFilter = filter;
  if (glName && HasGLContext()) glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
}

void DTexture::SetWrap(int s, int t, int r, int q) {
  if (s == wrapS && t == wrapT && r == wrapR && q == wrapQ) return;
  bool gl = Bind();
  wrapS = s;
  wrapT = t;
  wrapR = r;
  wrapQ = q;
  if (!gl) return;
  glTexParameteri(target, GL_TEXTURE_WRAP_S, s);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, t);
  glTexParameteri(target, GL_TEXTURE_WRAP_R, r);
}

void DTexture::SetLOD(float minL, float maxL, float bias) {
  if (minL == minLod && maxL == maxLod && bias == lodBias) return;
  bool gl = Bind();
  minLod = minL;
  maxLod = maxL;
  lodBias = bias;
  if (!gl) return;
  glTexParameterf(target, GL_TEXTURE_MIN_LOD, minL);
  glTexParameterf(target, GL_TEXTURE_MAX_LOD, maxL);
  glTexParameterf(target, GL_TEXTURE_LOD_BIAS, bias);
}

void DTexture::SetLevels(int base, int max) {
  bool gl = Bind();
  baseLevel = base;
  maxLevel = max;
  if (!gl) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, max);
}

void DTexture::SetTexEnvMode(int mode) {
  if (Bind()) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

void DTexture::SetTextureID(GLuint name) {
  glName = name;
  glContext = QGLContext::GetCurrent();
  created = true;
}

bool DTexture::EnablePbo() {
  if (flags & PBO_ACTIVE) return true;
  if (!glContext || !HasGLContext() || !glGenBuffersARB || !glBindBufferARB || !glBufferDataARB ||
      !glMapBufferARB || !glUnmapBufferARB)
    return false;
  // Compressed storage can't be read back or streamed as plain pixels.
  if (bytesPerPixel == 0 || (flags & COMPRESSED)) {
    qwarn("DTexture::EnablePbo() Internalformat %d not supported for PBO's", internalFormat);
    return false;
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  size_t size = size_t(width) * bytesPerPixel * height;
  pboData = (uint8_t *)qcalloc(size ? size : 1);
  if (!pboData) return false;
  Bind();
  GLenum format = bytesPerPixel == 3 ? GL_RGB : GL_RGBA;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pboData);
  glGenBuffersARB(1, &pboName);
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, pboName);
  glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, size, nullptr, GL_STREAM_DRAW_ARB);
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
  flags |= PBO_ACTIVE;
  return true;
}

bool DTexture::ApplyPbo() {
  if (!(flags & PBO_ACTIVE)) return false;
  if (!(flags & PBO_DIRTY)) return true;
  flags &= ~PBO_DIRTY;
  if (!HasGLContext()) return false;
  Bind();
  size_t size = size_t(width) * bytesPerPixel * height;
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, pboName);
  glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, size, nullptr, GL_STREAM_DRAW_ARB);
  void *mapped = glMapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB);
  if (!mapped) {
    qwarn("DTexture::ApplyPbo() Failed");
    glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    return false;
  }
  memcpy(mapped, pboData, size);
  glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, bytesPerPixel == 3 ? GL_RGB : GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
  return true;
}

void DTexture::DisablePbo() {
  if (!(flags & PBO_ACTIVE)) return;
  if (pboName && HasGLContext() && glDeleteBuffersARB) glDeleteBuffersARB(1, &pboName);
  qfree(pboData);
  pboData = nullptr;
  pboName = 0;
  flags &= ~PBO_ACTIVE;
}

void DTexture::FillPboTestPattern() {
  if (!pboData) return;
  flags |= PBO_DIRTY;
  // width runs of height words; the buffer holds width x height x bytesPerPixel bytes
  size_t words = size_t(width) * height * bytesPerPixel / 4;
  uint32_t s = patternCounter;
  for (size_t i = 0; i < size_t(width); i++)
    for (size_t k = 0; k < size_t(height); k++) {
      size_t at = i * height + k;
      if (at >= words) break;
      uint32_t v = s + 257u * uint32_t(i);
      memcpy(pboData + at * 4, &v, 4);
    }
  patternCounter = s + 257u * uint32_t(width) + 1;
  ApplyPbo();
}

bool DTexture::ReadHasTransparency() {
  qwarn("DTexture::ReadHasTransparency buggy, skipping");
  return false;
}
