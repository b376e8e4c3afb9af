/*
 * Keeps one GL texture object together with its reference count, its format and sampling settings,
 * and an optional pixel buffer for streaming. Size, mipmapping and compression are chosen first;
 * CreateTexture then makes the GL name, applies the stored filters and wrap modes, and counts the
 * first reference. Later setters store their value and pass it on to GL only while a context is
 * current. For streaming, EnablePbo makes a copy in main memory and ApplyPbo uploads it when it is
 * marked dirty.
 */
#include "kzm/gl/dtexture.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturepool.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"

#include <cstring>

namespace {
// Shared by all textures, so each new test pattern differs from the one before.
uint32_t patternCounter = 0;
}

bool DTexture::HasGLContext() { return QGLContext::GetCurrent() != nullptr; }

DTexture::DTexture() {
  DGlobal *g = kzmGetDGlobal();
  QGLContext *c = QGLContext::GetCurrent();
  // The flag must be settled before the format below, because SetInternalFormat chooses by it.
  if (g->IsCompressionAllowed() && c && c->IsSupported(QOpenGL::TEXTURE_COMPRESSION))
    flags_ |= COMPRESSED;
  SetInternalFormat(GL_RGBA);
}

DTexture::~DTexture() {
  DisablePbo();
  // A count of 1 passes, so a sole owner may delete the texture without calling Detach. A higher
  // count means others still hold the pointer.
  if (refCount_ > 1) {
    qerr("DTexture dtor (%s); reference count was still %d! Use KZM_DETACH_TEXTURE (Detach()), "
         "not delete!",
         GetName(), refCount_);
    qdbg("DTexture dtor: Expecting crash, dangling texture pointer.");
  }
  // A GL name can only be deleted with a context current; without one it is just forgotten.
  if (glName_ && HasGLContext()) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &glName_);
  }
  glName_ = 0;
}

// Never deletes the object itself: true tells the caller to do so. With two references the first
// call gives false and the second true.
bool DTexture::Detach() {
  refCount_--;
  if (refCount_ > 0) return false;
  if (refCount_ == 0) {
    DGlobal *g = kzmGetDGlobal();
    // The pool forgets the texture before the caller deletes it, so it can't hand out a dead
    // pointer.
    if (g->texturePool) g->texturePool->Remove(this);
    return true;
  }
  qerr("DTexture:Detach(); refCount<0 (refCount=%d); too many Detach() calls", refCount_);
  return false;
}

void DTexture::SetSize(int w, int h) {
  // A size of 0 x 0 means not set yet. Once set, the size stays and a second call only logs an
  // error.
  if (width_ == 0 && height_ == 0) {
    width_ = w;
    height_ = h;
    return;
  }
  qerr("DTexture::SetSize() called twice for the same object (%s)", GetName());
}

void DTexture::EnableMipmap(bool on) {
  if (created_) {
    qwarn("DTexture:EnableMipmap() called after creation (%s)", GetName());
    return;
  }
  if (on) {
    flags_ |= MIPMAPPED;
  } else {
    // Without mipmaps a minification filter that reads them would leave the texture incomplete for
    // GL, so the filters go back to plain ones.
    flags_ &= ~MIPMAPPED;
    minFilter_ = GL_NEAREST;
    magFilter_ = GL_LINEAR;
  }
}

// Turns the wanted format into the one to use, by the compression flag and linearColor. Any value
// but 1 there selects an sRGB format with alpha, even for GL_RGB.
void DTexture::SetInternalFormat(int format) {
  bool linear = kzmGetDGlobal()->linearColor == 1;
  if (flags_ & COMPRESSED) {
    if (format == GL_RGBA || format == GL_RGB) {
      if (!linear)
        internalFormat_ = GL_COMPRESSED_SRGB_ALPHA_EXT;
      else
        internalFormat_ = format == GL_RGBA ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
    } else {
      internalFormat_ = format;
    }
    return;
  }
  if (!linear)
    internalFormat_ = GL_SRGB8_ALPHA8_EXT;
  else
    internalFormat_ = format == GL_COMPRESSED_RGB_ARB ? GL_RGB : GL_RGBA;
}

void DTexture::DisableCompression() {
  flags_ &= ~COMPRESSED;
  // Feeds the current format back through the choice. With linearColor 1, GL_COMPRESSED_RGB_ARB
  // comes back as GL_RGB.
  SetInternalFormat(internalFormat_);
}

void DTexture::EnableCompression() {
  if (kzmGetDGlobal()->IsCompressionAllowed()) flags_ |= COMPRESSED;
  SetInternalFormat(internalFormat_);
}

// Needs the size set before. The reference is counted even without a GL context, so Detach works
// the same for a texture that never reached GL.
void DTexture::CreateTexture() {
  if (refCount_ > 0)
    qwarn("DTexture::CreateTexture(); texture was already created (%s)", GetName());
  created_ = true;
  if (HasGLContext()) {
    glContext_ = QGLContext::GetCurrent();
    glGenTextures(1, &glName_);
    // Name 1 is taken as a sign that this is the context's first texture, so any other live name
    // below 1000 is reported as left over.
    if (glName_ == 1) {
      qmsg("## First texture; verify that all textures are released\n");
      int active = 0;
      for (GLuint i = 1; i < 1000; i++) {
        if (i == glName_ || !glIsTexture(i)) continue;
        qmsg("** Leak? Texture ID %d is ACTIVE; see DTexture:CreateTexture()\n", int(i));
        active++;
      }
      if (active) qerr("Unreleased texture(s) exist (%d are active)", active);
    }
    glBindTexture(target_, glName_);
    // Unpack settings belong to the context, not the texture; leftovers from another upload would
    // make GL read later images from the wrong place.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    if (target_ == GL_TEXTURE_2D)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, minFilter_);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, magFilter_);
    glTexParameteri(target_, GL_TEXTURE_WRAP_S, wrapS_);
    glTexParameteri(target_, GL_TEXTURE_WRAP_T, wrapT_);
    glTexParameteri(target_, GL_TEXTURE_WRAP_R, wrapR_);
    glTexParameterf(target_, GL_TEXTURE_MAX_ANISOTROPY_EXT, kzmGetDGlobal()->maxAnisotropy);
  }
  refCount_++;
  // Bytes per pixel in main memory, not in GL's storage. Zero marks a format that EnablePbo must
  // refuse.
  switch (internalFormat_) {
    case GL_RGB:
    case GL_COMPRESSED_RGB_ARB:
      bytesPerPixel_ = 3;
      break;
    case GL_RGBA:
    case GL_COMPRESSED_RGBA_ARB:
    case GL_SRGB8_ALPHA8_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_EXT:
      bytesPerPixel_ = 4;
      break;
    default:
      bytesPerPixel_ = 0;
      break;
  }
}

bool DTexture::Bind() {
  if (!glContext_)
    qwarn("DTexture:Select(); no OpenGL context yet");
  else if (HasGLContext())
    glBindTexture(target_, glName_);
  return HasGLContext();
}

void DTexture::Select() {
  if (!glContext_) {
    qwarn("DTexture:Select(); no OpenGL context yet");
    return;
  }
  if (HasGLContext()) glBindTexture(target_, glName_);
}

// Acts on the texture bound at the moment, so call Select first when the texture already exists.
void DTexture::SetMinFilter(int filter) {
  minFilter_ = filter;
  if (glName_ && HasGLContext()) glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, filter);
}

void DTexture::SetMagFilter(int filter) {
  magFilter_ = filter;
  if (glName_ && HasGLContext()) glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, filter);
}

// Unchanged modes return before binding anything. Without a context the values are only stored,
// and CreateTexture applies s, t and r later; q never goes to GL.
void DTexture::SetWrap(int s, int t, int r, int q) {
  if (s == wrapS_ && t == wrapT_ && r == wrapR_ && q == wrapQ_) return;
  bool gl = Bind();
  wrapS_ = s;
  wrapT_ = t;
  wrapR_ = r;
  wrapQ_ = q;
  if (!gl) return;
  glTexParameteri(target_, GL_TEXTURE_WRAP_S, s);
  glTexParameteri(target_, GL_TEXTURE_WRAP_T, t);
  glTexParameteri(target_, GL_TEXTURE_WRAP_R, r);
}

// CreateTexture doesn't apply these values, so they have to be set once the texture exists.
void DTexture::SetLOD(float minL, float maxL, float bias) {
  if (minL == minLod_ && maxL == maxLod_ && bias == lodBias_) return;
  bool gl = Bind();
  minLod_ = minL;
  maxLod_ = maxL;
  lodBias_ = bias;
  if (!gl) return;
  glTexParameterf(target_, GL_TEXTURE_MIN_LOD, minL);
  glTexParameterf(target_, GL_TEXTURE_MAX_LOD, maxL);
  glTexParameterf(target_, GL_TEXTURE_LOD_BIAS, bias);
}

void DTexture::SetLevels(int base, int max) {
  bool gl = Bind();
  baseLevel_ = base;
  maxLevel_ = max;
  if (!gl) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, max);
}

// The mode belongs to the texture unit, so it also affects the textures selected there afterwards.
void DTexture::SetTexEnvMode(int mode) {
  if (Bind()) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

// Takes over a name made elsewhere: the destructor will delete it. The reference count isn't
// touched.
void DTexture::SetTextureID(GLuint name) {
  glName_ = name;
  glContext_ = QGLContext::GetCurrent();
  created_ = true;
}

bool DTexture::EnablePbo() {
  if (flags_ & PBO_ACTIVE) return true;
  // The buffer functions are extension pointers and may be null on a given driver.
  if (!glContext_ || !HasGLContext() || !glGenBuffersARB || !glBindBufferARB || !glBufferDataARB ||
      !glMapBufferARB || !glUnmapBufferARB)
    return false;
  // Compressed storage can't be read back or streamed as plain pixels.
  if (bytesPerPixel_ == 0 || (flags_ & COMPRESSED)) {
    qwarn("DTexture::EnablePbo() Internalformat %d not supported for PBO's", internalFormat_);
    return false;
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  // Widened before multiplying, so large textures don't overflow an int. 640 x 480 at 4 bytes
  // gives 1,228,800.
  size_t size = size_t(width_) * bytesPerPixel_ * height_;
  pboData_ = (uint8_t *)qcalloc(size ? size : 1);
  if (!pboData_) return false;
  Bind();
  GLenum format = bytesPerPixel_ == 3 ? GL_RGB : GL_RGBA;
  // Rows must follow each other without padding. Five RGB pixels are 15 bytes; an alignment of 4
  // would make each row 16 and run past the end of the copy.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pboData_);
  glGenBuffersARB(1, &pboName_);
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, pboName_);
  glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, size, nullptr, GL_STREAM_DRAW_ARB);
  // While an unpack buffer is bound, GL reads pixel pointers as offsets into it, so it must not
  // stay bound for other uploads.
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
  flags_ |= PBO_ACTIVE;
  return true;
}

// True also when there was nothing to upload; false when streaming is off or the upload couldn't
// be done.
bool DTexture::ApplyPbo() {
  if (!(flags_ & PBO_ACTIVE)) return false;
  if (!(flags_ & PBO_DIRTY)) return true;
  flags_ &= ~PBO_DIRTY;
  if (!HasGLContext()) return false;
  Bind();
  size_t size = size_t(width_) * bytesPerPixel_ * height_;
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, pboName_);
  // Fresh storage each time lets the driver keep the old block until the GPU is done with it, so
  // the mapping needn't wait.
  glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, size, nullptr, GL_STREAM_DRAW_ARB);
  void *mapped = glMapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB);
  if (!mapped) {
    qwarn("DTexture::ApplyPbo() Failed");
    glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    return false;
  }
  memcpy(mapped, pboData_, size);
  glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The null pointer means offset 0 in the bound buffer, not missing pixels.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, bytesPerPixel_ == 3 ? GL_RGB : GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
  return true;
}

void DTexture::DisablePbo() {
  if (!(flags_ & PBO_ACTIVE)) return;
  if (pboName_ && HasGLContext() && glDeleteBuffersARB) glDeleteBuffersARB(1, &pboName_);
  qfree(pboData_);
  pboData_ = nullptr;
  pboName_ = 0;
  flags_ &= ~PBO_ACTIVE;
}

void DTexture::FillPboTestPattern() {
  if (!pboData_) return;
  flags_ |= PBO_DIRTY;
  // width runs of height words; the buffer holds width x height x bytesPerPixel bytes
  size_t words = size_t(width_) * height_ * bytesPerPixel_ / 4;
  uint32_t s = patternCounter;
  for (size_t i = 0; i < size_t(width_); i++)
    for (size_t k = 0; k < size_t(height_); k++) {
      size_t at = i * height_ + k;
      // With 3 bytes a pixel there are fewer words than pixels: 4 x 4 has 16 pixels but 12 words,
      // and the rest is skipped.
      if (at >= words) break;
      // All words of a run share one value and each run adds 257. Starting at 0 with width 4 the
      // runs hold 0, 257, 514 and 771, and the next pattern starts at 1029.
      uint32_t v = s + 257u * uint32_t(i);
      memcpy(pboData_ + at * 4, &v, 4);
    }
  patternCounter = s + 257u * uint32_t(width_) + 1;
  ApplyPbo();
}

bool DTexture::ReadHasTransparency() {
  qwarn("DTexture::ReadHasTransparency buggy, skipping");
  return false;
}
