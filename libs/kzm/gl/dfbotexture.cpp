/*
 * Builds off-screen render targets whose results can be sampled as textures, and draws such
 * textures as screen quads. A target is configured first, then Create allocates its GL objects
 * from those settings. With samples, drawing goes to renderbuffers in drawFbo_, and Resolve copies
 * them into the textures of resolveFbo_; without samples the textures hang on drawFbo_ itself.
 * DFBOCubeMap uses the same fields for a single cube texture, drawn one face at a time. Paint
 * hands the colour textures to kzmDrawTextureQuad, which sets its state through the active
 * renderer's DPipe.
 */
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

// Routes fragment output i to attachment i of the bound framebuffer. A count of 0 must select no
// buffer, or a depth-only framebuffer would name a colour attachment it doesn't have. The count
// must not exceed MAX_COLOR_BUFFERS, the size of the array.
void SetDrawBuffers(int count) {
  GLenum buffers[DFBOTexture::MAX_COLOR_BUFFERS];
  for (int i = 0; i < count; i++) buffers[i] = GL_COLOR_ATTACHMENT0_EXT + i;
  if (glDrawBuffersARB)
    glDrawBuffersARB(count, buffers);
  else if (count == 0)
    glDrawBuffer(GL_NONE);
}

// Tests the framebuffer bound at the moment; fmt needs one %s for the status name.
bool CheckStatus(const char *fmt) {
  GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
  qerr(fmt, QGetFramebufferStatusName(status));
  return false;
}

} // namespace

// Stores settings without touching GL, which leaves room for the setters to run before Create.
DFBOTexture::DFBOTexture(int width, int height, int samples, int coverageSamples)
    : coverageSamples_(coverageSamples), width_(width), height_(height) {
  this->samples = samples;
}

// Create uses the format when it allocates storage, so a later change could not reach the existing
// buffers; it is refused with a warning. The type, filter, depth and colour count setters keep the
// same rule.
void DFBOTexture::SetInternalFormat(int format) {
  if (IsCreated())
    qwarn("DFBOTexture:SetInternalFormat(); FBO already created");
  else
    internalFormat_ = format;
}

void DFBOTexture::SetType(int format) {
  if (IsCreated())
    qwarn("DFBOTexture:SetType(); FBO already created");
  else
    pixelFormat_ = format;
}

void DFBOTexture::SetFiltering(int f) {
  if (IsCreated())
    qwarn("DFBOTexture:SetFiltering(); FBO already created");
  else
    filter_ = f;
}

void DFBOTexture::NoDepthBuffer() {
  if (IsCreated())
    qwarn("DFBOTexture:NoDepthBuffer(); FBO already created");
  else
    bufferFlags_ &= ~DEPTH_BUFFER;
}

// Unlike the other setters, this one ignores a late call silently. Create may also clear the flag
// when the driver lacks packed depth-stencil.
void DFBOTexture::EnableStencilBuffer(bool on) {
  if (IsCreated()) return;
  if (on)
    bufferFlags_ |= STENCIL_BUFFER;
  else
    bufferFlags_ &= ~STENCIL_BUFFER;
}

void DFBOTexture::SetColorBufferCount(int count) {
  if (IsCreated()) {
    qwarn("DFBOTexture:SetColorBufferCount(); FBO already created");
    return;
  }
  // Zero is allowed and gives a target without colour; a count out of range keeps the previous
  // value.
  if (count >= 0 && count <= MAX_COLOR_BUFFERS) colorBufferCount_ = count;
}

bool DFBOTexture::Create() {
  QGLContext *context = QGLContext::GetCurrent();
  if (!context || !context->HasExtension("GL_EXT_framebuffer_object") || !glGenFramebuffersEXT) {
    qerr("DFBOTexture:Create(); OpenGL driver does not support GL_EXT_framebuffer_object");
    return false;
  }
  bool coverage = context->IsSupported(QOpenGL::NV_MULTISAMPLE_COVERAGE) &&
                  glRenderbufferStorageMultisampleCoverageNV;
  glGenFramebuffersEXT(1, &drawFbo_);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo_);
  if ((bufferFlags_ & STENCIL_BUFFER) && !context->IsSupported(QOpenGL::PACKED_DEPTH_STENCIL)) {
    qerr("DFBOTexture: no EXT_packet_depth_stencil extension - won't create stencil buffer");
    bufferFlags_ &= ~STENCIL_BUFFER;
  }
  bool stencil = bufferFlags_ & STENCIL_BUFFER, depth = bufferFlags_ & DEPTH_BUFFER;
  if (samples > 0) {
    // The blit function is required as well because Resolve depends on it. Without support the
    // target falls back to the plain path instead of failing.
    if (!context->IsSupported(QOpenGL::FBO_MULTISAMPLE) || !glRenderbufferStorageMultisampleEXT ||
        !glBlitFramebufferEXT) {
      qerr("DFBOTexture: multisampled FBO's not supported on your card; setting samples to 0 "
           "(renderer.motion_blur.samples)");
      samples = 0;
    } else {
      GLint maxSamples = 0;
      glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
      // A request for 16 samples where the driver allows 8 continues with 8.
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
    // Allocates for whichever renderbuffer is bound, so each use has to follow a
    // glBindRenderbufferEXT. Going through one helper gives depth and colour the same size and
    // sample counts, which a complete framebuffer needs.
    auto storage = [&](GLenum format) {
      if (coverage)
        glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, coverageSamples_, samples,
                                                   format, width_, height_);
      else
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, format, width_, height_);
    };
    if (depth) {
      glGenRenderbuffersEXT(1, &depthRenderbuffer_);
      glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer_);
      storage(stencil ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT24);
    }
    for (int i = 0; i < colorBufferCount_; i++) {
      glGenRenderbuffersEXT(1, &colorRenderbuffers_[i]);
      glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colorRenderbuffers_[i]);
      storage(internalFormat_);
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i,
                                   GL_RENDERBUFFER_EXT, colorRenderbuffers_[i]);
    }
    SetDrawBuffers(colorBufferCount_);
    if (depth) {
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   depthRenderbuffer_);
      // Depth and stencil share one packed renderbuffer, so the same name is attached at both
      // points.
      if (stencil)
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                     GL_RENDERBUFFER_EXT, depthRenderbuffer_);
    }
    glGenFramebuffersEXT(1, &resolveFbo_);
    // From here on the textures are attached to resolveFbo_. On the plain path drawFbo_ is still
    // bound and receives them instead.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, resolveFbo_);
  }
  for (int i = 0; i < colorBufferCount_; i++) {
    glGenTextures(1, &colorTextures_[i]);
    glBindTexture(GL_TEXTURE_2D, colorTextures_[i]);
    // The null pointer allocates texels without filling them.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, width_, height_, 0, pixelFormat_,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D,
                              colorTextures_[i], 0);
  }
  // Draw buffers are part of each framebuffer's own state, so the call made for the multisampled
  // one doesn't cover resolveFbo_.
  SetDrawBuffers(colorBufferCount_);
  if (depth) {
    glGenTextures(1, &depthTexture_);
    glBindTexture(GL_TEXTURE_2D, depthTexture_);
    // A packed depth-stencil texture needs its own format and type.
    if (stencil)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, width_, height_, 0,
                   GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT, nullptr);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width_, height_, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Just level 0 exists, and GL's default minifying filter expects mipmaps, so without this the
    // texture would count as incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Makes a sample return the depth value in all four components instead of one.
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                              depthTexture_, 0);
    if (stencil)
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                depthTexture_, 0);
  }
  // This check covers the framebuffer that holds the textures; with samples, the one drawn into is
  // bound and checked next.
  CheckStatus("DFBOTexture; frameBuffer status not complete (%s)");
  if (samples > 0) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo_);
    if (!CheckStatus("DFBOTexture; frameBuffer status not complete (%s)")) {
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      return false;
    }
  }
  // fbo names the framebuffer with the textures in both cases; fboMultisample is 0 when there is
  // no separate one to draw into.
  fbo = samples > 0 ? resolveFbo_ : drawFbo_;
  fboMultisample = samples > 0 ? drawFbo_ : 0;
  glClearColor(0, 0, 0, 1);
  // Clears the framebuffer meant for drawing: with samples, drawFbo_ was bound again by the check
  // above.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  QCheckGLErrors("DFBOTexture ctor");
  return true;
}

void DFBOTexture::Resolve() {
  // A plain target is drawn straight into its textures, so there is nothing to copy.
  if (samples < 1 || !IsCreated()) return;
  GLint read = 0, draw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, drawFbo_);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, resolveFbo_);
  for (int i = 0; i < colorBufferCount_; i++) {
    // A blit reads from a single colour buffer, so each attachment needs its own pass with
    // matching read and draw buffers.
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    // Depth is shared by the colour attachments, so it is copied once, with the first. GL accepts
    // a depth blit with GL_NEAREST filtering alone.
    if (i == 0 && depthTexture_) mask |= GL_DEPTH_BUFFER_BIT;
    glBlitFramebufferEXT(0, 0, width_, height_, 0, 0, width_, height_, mask, GL_NEAREST);
  }
  // The context's record of its targets never changed; put GL back under it.
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, read);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, draw);
}

void DFBOTexture::Paint(const QRect &rect, float alpha, DFBOTexture *other, bool resolveFirst,
                        int index) {
  // The quad samples the textures, which lack the latest multisampled drawing until Resolve has
  // run. The second texture is the other target's colour 0, whatever index is.
  if (resolveFirst) Resolve();
  kzmDrawTextureQuad(GetColorTexture(index), rect, alpha, other ? other->GetColorTexture(0) : 0);
}

DFBOTexture::~DFBOTexture() {
  QGLContext *context = QGLContext::GetCurrent();
  if (context) {
    // The context refers to its current targets by pointer, so this one is taken out before it
    // dies; otherwise a later comparison or bind would use a dangling pointer.
    if (context->GetReadFBO() == this) context->BindReadFBO(nullptr, 0);
    if (context->GetDrawFBO() == this) context->BindDrawFBO(nullptr, 0);
  }
  // GL names can't be deleted without a current context, so they are left alone. Below, a zero
  // name marks an object that was not created.
  if (!context || !glDeleteFramebuffersEXT) return;
  for (int i = 0; i < MAX_COLOR_BUFFERS; i++) {
    if (colorTextures_[i]) glDeleteTextures(1, &colorTextures_[i]);
    if (colorRenderbuffers_[i]) glDeleteRenderbuffersEXT(1, &colorRenderbuffers_[i]);
  }
  if (depthTexture_) glDeleteTextures(1, &depthTexture_);
  if (depthRenderbuffer_) glDeleteRenderbuffersEXT(1, &depthRenderbuffer_);
  if (drawFbo_) glDeleteFramebuffersEXT(1, &drawFbo_);
  if (resolveFbo_) glDeleteFramebuffersEXT(1, &resolveFbo_);
}

DFBOCubeMap::DFBOCubeMap(int width, int height) : DFBOTexture(width, height, 0, 0) {
  internalFormat_ = GL_RGB8;
  pixelFormat_ = GL_RGB;
  filter_ = GL_LINEAR;
  // A wrapper that lets the cube texture be used as a DTexture; Create gives it the GL name held
  // in colorTextures_[0].
  cubeTexture_ = new DTexture;
}

DFBOCubeMap::~DFBOCubeMap() {
  cubeTexture_->SetTextureID(0); // the cube texture is deleted with the target
  // A count of 0 means Create didn't get as far as Attach, so there is no reference to give back.
  // Otherwise Detach drops the target's reference and its result decides whether the wrapper goes
  // too.
  if (cubeTexture_->GetRefCount() <= 0 || cubeTexture_->Detach()) delete cubeTexture_;
}

bool DFBOCubeMap::Create() {
  QGLContext *context = QGLContext::GetCurrent();
  if (!context || !context->HasExtension("GL_EXT_framebuffer_object") || !glGenFramebuffersEXT) {
    qerr("DFBOTexture:Create(); OpenGL driver does not support GL_EXT_framebuffer_object");
    return false;
  }
  glGenTextures(1, &colorTextures_[0]);
  glBindTexture(GL_TEXTURE_CUBE_MAP, colorTextures_[0]);
  cubeTexture_->SetTextureID(colorTextures_[0]);
  cubeTexture_->SetTarget(GL_TEXTURE_CUBE_MAP);
  cubeTexture_->Attach();
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A cube texture is complete only when its six faces share size and format, so they are
  // allocated together before one is attached.
  for (int face = 0; face < 6; face++)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat_, width_, height_, 0,
                 pixelFormat_, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffersEXT(1, &drawFbo_);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, drawFbo_);
  fbo = drawFbo_;
  // A face has to be attached before the status check, since the framebuffer has no colour image
  // until then.
  SelectFace(0);
  if (bufferFlags_ & DEPTH_BUFFER) {
    glGenRenderbuffersEXT(1, &depthRenderbuffer_);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer_);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width_, height_);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 depthRenderbuffer_);
  }
  CheckStatus("DFBOCubeMap; frameBuffer status not complete (%s)");
  // A clear reaches just the attached face, so each is attached in turn; face 5 is still attached
  // afterwards. The single depth buffer serves all the faces, so drawing a new face needs a depth
  // clear first.
  for (int face = 0; face < 6; face++) {
    SelectFace(face);
    // Face 3 is -Y in GL's order and gets a darker colour than the rest.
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

// Changes the attachment of the framebuffer that is bound now, so the caller must have bound this
// target; a face outside 0..5 changes nothing.
void DFBOCubeMap::SelectFace(int face) {
  if (face < 0 || face > 5) return;
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                            GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, colorTextures_[0], 0);
}

void kzmDrawTextureQuad(GLuint texture, const QRect &rect, float alpha, GLuint second) {
  DGlobal *g = kzmGetDGlobal();
  DPipe *pipe = g->renderer ? g->renderer->GetPipe() : nullptr;
  if (!pipe) {
    // The static flag limits the warning to once per run, as this may be called for each frame.
    static bool warned = false;
    if (!warned)
      qwarn("kzmDrawTextureQuad(); no active renderer with a state cache (DGlobal::renderer); "
            "full-screen passes draw nothing");
    warned = true;
    return;
  }
  // Binding acts on the active texture unit, so unit 0 is expected to be active on entry; the
  // function leaves it active again. A texture of 0 draws the quad without one.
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
    // GL_MODULATE multiplies the texture by the current colour, so an alpha of 0.25 mixes a
    // quarter of an opaque picture with what is already there. Lighting is off because it would
    // replace that colour.
    pipe->SetTexEnvMode(GL_MODULATE);
    glColor4f(1, 1, 1, alpha);
    pipe->Disable(DPipe::LIGHTING);
    pipe->Enable(DPipe::BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    // GL_REPLACE takes the texel as it is, so neither the current colour nor lighting matters for
    // a textured quad.
    pipe->SetTexEnvMode(GL_REPLACE);
    pipe->Disable(DPipe::BLEND);
  }
  pipe->Disable(DPipe::CULL_FACE);
  // Disabling the depth test also stops depth writes, so the quad covers the screen without
  // changing stored depth. This and the culling and blending states stay as set here after the
  // call.
  pipe->Disable(DPipe::DEPTH_TEST);
  kzmDrawScreenQuad(rect);
  if (second) {
    // Left enabled, unit 1 would go on mixing the second texture into whatever is drawn next.
    pipe->SetTexUnit(1);
    pipe->Disable(DPipe::TEXTURE_2D);
    pipe->SetTexUnit(0);
  }
}
