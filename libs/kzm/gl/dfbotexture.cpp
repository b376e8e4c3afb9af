#include "kzm/gl/dfbotexture.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/drendererlink.h"
#include "kzm/gl/dtexture.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcheck.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"

namespace {

void SetDrawBuffers(int count) {
  GLenum buffers[DFBOTexture::MAX_COLOR_BUFFERS];
  for (int i = 0; i < count; i++) buffers[i] = GL_COLOR_ATTACHMENT0_EXT + i;
  if (glDrawBuffersARB)
    glDrawBuffersARB(count, buffers);
  else if (count == 0)
    glDrawBuffer(GL_NONE);
}

bool CheckStatus(const char *fmt) {
  GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
  qerr(fmt, QGetFramebufferStatusName(status));
  return false;
}

} // namespace

DFBOTexture::DFBOTexture(int width, int height, int samples, int coverageSamples)
    : coverageSamples(coverageSamples), width(width), height(height) {
  this->samples = samples;
}

void DFBOTexture::SetInternalFormat(int format) {
  if (IsCreated())
    qwarn("DFBOTexture:SetInternalFormat(); FBO already created");
  else
    internalFormat = format;
}

void DFBOTexture::SetType(int format) {
  if (IsCreated())
    qwarn("DFBOTexture:SetType(); FBO already created");
  else
    pixelFormat = format;
}

void DFBOTexture::SetFiltering(int f) {
  if (IsCreated())
    qwarn("DFBOTexture:SetFiltering(); FBO already created");
  else
    filter = f;
}

void DFBOTexture::NoDepthBuffer() {
  if (IsCreated())
    qwarn("DFBOTexture:NoDepthBuffer(); FBO already created");
  else
    bufferFlags &= ~DEPTH_BUFFER;
}

void DFBOTexture::EnableStencilBuffer(bool on) {
  if (IsCreated()) return;
  if (on)
    bufferFlags |= STENCIL_BUFFER;
  else
    bufferFlags &= ~STENCIL_BUFFER;
}

void DFBOTexture::SetColorBufferCount(int count) {
  if (IsCreated()) {
    qwarn("DFBOTexture:SetColorBufferCount(); FBO already created");
    return;
  }
  if (count >= 0 && count <= MAX_COLOR_BUFFERS) colorBufferCount = count;
}

bool DFBOTexture::Create() {
  QGLContext *context = QGLContext::GetCurrent();
  if (!context || !context->HasExtension("GL_EXT_framebuffer_object") || !glGenFramebuffersEXT) {
    qerr("DFBOTexture:Create(); OpenGL driver does not support GL_EXT_framebuffer_object");
    return false;
  }
  bool coverage = context->IsSupported(QOpenGL::NV_MULTISAMPLE_COVERAGE) &&
                  glRenderbufferStorageMultisampleCoverageNV;
  glGenFramebuffersEXT(1, &drawFbo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo);
  if ((bufferFlags & STENCIL_BUFFER) && !context->IsSupported(QOpenGL::PACKED_DEPTH_STENCIL)) {
    qerr("DFBOTexture: no EXT_packet_depth_stencil extension - won't create stencil buffer");
    bufferFlags &= ~STENCIL_BUFFER;
  }
  bool stencil = bufferFlags & STENCIL_BUFFER, depth = bufferFlags & DEPTH_BUFFER;
  if (samples > 0) {
    if (!context->IsSupported(QOpenGL::FBO_MULTISAMPLE) || !glRenderbufferStorageMultisampleEXT ||
        !glBlitFramebufferEXT) {
      qerr("DFBOTexture: multisampled FBO's not supported on your card; setting samples to 0 "
           "(renderer.motion_blur.samples)");
      samples = 0;
    } else {
      GLint maxSamples = 0;
      glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
      if (samples > maxSamples) {
        qwarn("DFBOTexture: your hardware only supports %d samples; reducing requested %d",
              maxSamples, samples);
        samples = maxSamples;
      }
    }
  }
  // Only the multisampled path stores depth in a renderbuffer; the plain one
  // uses the depth texture made below.
  if (samples > 0) {
    auto storage = [&](GLenum format) {
      if (coverage)
        glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, coverageSamples, samples,
                                                   format, width, height);
      else
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, format, width, height);
    };
    if (depth) {
      glGenRenderbuffersEXT(1, &depthRenderbuffer);
      glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer);
      storage(stencil ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT24);
    }
    for (int i = 0; i < colorBufferCount; i++) {
      glGenRenderbuffersEXT(1, &colorRenderbuffers[i]);
      glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colorRenderbuffers[i]);
      storage(internalFormat);
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i,
                                   GL_RENDERBUFFER_EXT, colorRenderbuffers[i]);
    }
    SetDrawBuffers(colorBufferCount);
    if (depth) {
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   depthRenderbuffer);
      if (stencil)
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                     GL_RENDERBUFFER_EXT, depthRenderbuffer);
    }
    glGenFramebuffersEXT(1, &resolveFbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, resolveFbo);
  }
  for (int i = 0; i < colorBufferCount; i++) {
    glGenTextures(1, &colorTextures[i]);
    glBindTexture(GL_TEXTURE_2D, colorTextures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, pixelFormat, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D,
                              colorTextures[i], 0);
  }
  SetDrawBuffers(colorBufferCount);
  if (depth) {
    glGenTextures(1, &depthTexture);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    // A packed depth-stencil texture needs its own format and type.
    if (stencil)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, width, height, 0,
                   GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT, nullptr);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                              depthTexture, 0);
    if (stencil)
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                depthTexture, 0);
  }
  CheckStatus("DFBOTexture; frameBuffer status not complete (%s)");
  if (samples > 0) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo);
    if (!CheckStatus("DFBOTexture; frameBuffer status not complete (%s)")) {
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      return false;
    }
  }
  fbo = samples > 0 ? resolveFbo : drawFbo;
  fboMultisample = samples > 0 ? drawFbo : 0;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  QCheckGLErrors("DFBOTexture ctor");
  return true;
}

void DFBOTexture::Resolve() {
  if (samples < 1 || !IsCreated()) return;
  GLint read = 0, draw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, drawFbo);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, resolveFbo);
  for (int i = 0; i < colorBufferCount; i++) {
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (i == 0 && depthTexture) mask |= GL_DEPTH_BUFFER_BIT;
    glBlitFramebufferEXT(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST);
  }
  // The context's record of its targets never changed; put GL back under it.
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, read);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, draw);
}

void DFBOTexture::Paint(const QRect &rect, float alpha, DFBOTexture *other, bool resolveFirst,
                        int index) {
  if (resolveFirst) Resolve();
  kzmDrawTextureQuad(GetColorTexture(index), rect, alpha, other ? other->GetColorTexture(0) : 0);
}

DFBOTexture::~DFBOTexture() {
  QGLContext *context = QGLContext::GetCurrent();
  if (context) {
    if (context->GetReadFBO() == this) context->BindReadFBO(nullptr, 0);
    if (context->GetDrawFBO() == this) context->BindDrawFBO(nullptr, 0);
  }
  if (!context || !glDeleteFramebuffersEXT) return;
  for (int i = 0; i < MAX_COLOR_BUFFERS; i++) {
    if (colorTextures[i]) glDeleteTextures(1, &colorTextures[i]);
    if (colorRenderbuffers[i]) glDeleteRenderbuffersEXT(1, &colorRenderbuffers[i]);
  }
  if (depthTexture) glDeleteTextures(1, &depthTexture);
  if (depthRenderbuffer) glDeleteRenderbuffersEXT(1, &depthRenderbuffer);
  if (drawFbo) glDeleteFramebuffersEXT(1, &drawFbo);
  if (resolveFbo) glDeleteFramebuffersEXT(1, &resolveFbo);
}

DFBOCubeMap::DFBOCubeMap(int width, int height) : DFBOTexture(width, height, 0, 0) {
  internalFormat = GL_RGB8;
  pixelFormat = GL_RGB;
  filter = GL_LINEAR;
  cubeTexture = new DTexture;
}

DFBOCubeMap::~DFBOCubeMap() {
  cubeTexture->SetTextureID(0); // the cube texture is deleted with the target
  if (cubeTexture->GetRefCount() <= 0 || cubeTexture->Detach()) delete cubeTexture;
}

bool DFBOCubeMap::Create() {
  QGLContext *context = QGLContext::GetCurrent();
  if (!context || !context->HasExtension("GL_EXT_framebuffer_object") || !glGenFramebuffersEXT) {
    qerr("DFBOTexture:Create(); OpenGL driver does not support GL_EXT_framebuffer_object");
    return false;
  }
  glGenTextures(1, &colorTextures[0]);
  glBindTexture(GL_TEXTURE_CUBE_MAP, colorTextures[0]);
  cubeTexture->SetTextureID(colorTextures[0]);
  cubeTexture->SetTarget(GL_TEXTURE_CUBE_MAP);
  cubeTexture->Attach();
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (int face = 0; face < 6; face++)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat, width, height, 0,
                 pixelFormat, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffersEXT(1, &drawFbo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo);
  fbo = drawFbo;
  SelectFace(0);
  if (bufferFlags & DEPTH_BUFFER) {
    glGenRenderbuffersEXT(1, &depthRenderbuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 depthRenderbuffer);
  }
  CheckStatus("DFBOCubeMap; frameBuffer status not complete (%s)");
  for (int face = 0; face < 6; face++) {
    SelectFace(face);
    if (face == 3)
      glClearColor(0.2f, 0.2f, 0.3f, 1);
    else
      glClearColor(0.68f, 0.757f, 0.875f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  QCheckGLErrors("DFBOCubeMap ctor");
  return true;
}

void DFBOCubeMap::SelectFace(int face) {
  if (face < 0 || face > 5) return;
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                            GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, colorTextures[0], 0);
}

void kzmDrawTextureQuad(GLuint texture, const QRect &rect, float alpha, GLuint second) {
  DGlobal *g = kzmGetDGlobal();
  DPipe *pipe = g->renderer ? g->renderer->GetPipe() : nullptr;
  if (!pipe) {
    static bool warned = false;
    if (!warned)
      qwarn("kzmDrawTextureQuad(); no active renderer with a state cache (DGlobal::renderer); "
            "full-screen passes draw nothing");
    warned = true;
    return;
  }
  if (texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    pipe->Enable(DPipe::TEXTURE_2D);
  } else {
    pipe->Disable(DPipe::TEXTURE_2D);
  }
  pipe->SetTexUnit(1);
  if (second) {
    glBindTexture(GL_TEXTURE_2D, second);
    pipe->Enable(DPipe::TEXTURE_2D);
  } else {
    pipe->Disable(DPipe::TEXTURE_2D);
  }
  pipe->SetTexUnit(0);
  if (alpha < 1) {
    pipe->SetTexEnvMode(GL_MODULATE);
    glColor4f(1, 1, 1, alpha);
    pipe->Disable(DPipe::LIGHTING);
    pipe->Enable(DPipe::BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    pipe->SetTexEnvMode(GL_REPLACE);
    pipe->Disable(DPipe::BLEND);
  }
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::DEPTH_TEST);
  kzmDrawScreenQuad(rect);
  if (second) {
    pipe->SetTexUnit(1);
    pipe->Disable(DPipe::TEXTURE_2D);
    pipe->SetTexUnit(0);
  }
}
