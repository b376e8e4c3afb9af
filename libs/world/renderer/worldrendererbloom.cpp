// The renderer's full-screen passes after the block passes: bloom and the
// auto exposure that measures the motion blur's scene target.
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/shader/dgpushadermanager.h"
#include "platform/cg/pcg.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldautoexposure.h"
#include "world/renderer/worldfullscreen.h"
#include "world/renderer/worldmotionblur.h"
#include "world/renderer/worldrenderer.h"

#include <string>
#include <sys/stat.h>

namespace {
DGPUShaderManager *Manager() {
  return kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
}
DFBOTexture *MakeBloomTarget(int w, int h, int filter = GL_LINEAR) {
  DFBOTexture *t = new DFBOTexture(w, h, 0, 16);
  t->SetInternalFormat(GL_RGB8);
  t->NoDepthBuffer();
  t->SetFiltering(filter);
  return t;
}

// The split program's axis; null without a usable program.
CGparameter FilterDirection(int ref) {
  DGPUShaderManager *m = Manager();
  DGPUShader *p = m && ref ? m->GetGPUShader(ref) : nullptr;
  CGparameter d =
      p && p->GetProgram() ? cgGetNamedParameter(p->GetProgram(), "direction") : nullptr;
  return d && cgGetParameterType(d) == CG_FLOAT2 ? d : nullptr;
}
} // namespace

void WorldRenderer::ReleaseFullscreenEffects() {
  if (DGPUShaderManager *m = Manager()) {
    m->Release(&bloomVertexShader_);
    m->Release(&bloomBrightShader_);
    m->Release(&bloomFilterShader_);
    m->Release(&bloomSplitShader_);
  }
  delete autoExposure_;
  autoExposure_ = nullptr;
  delete bloomBright_;
  bloomBright_ = nullptr;
  for (DFBOTexture *&t : bloomBlur_) {
    delete t;
    t = nullptr;
  }
  delete bloomAlongX_;
  bloomAlongX_ = nullptr;
}

void WorldRenderer::BloomSetup() {
  if (!(options_ & BLOOM) || bloomVertexShader_) return;
  if (DGPUShaderManager *m = Manager()) {
    std::string folder(fullscreenShaderFolder_.GetCString());
    bloomVertexShader_ = m->AttachVertexShader((folder + "/blurh_v.cg").c_str());
    bloomBrightShader_ = m->AttachFragmentShader((folder + "/bloom_bright_f.cg").c_str());
    bloomFilterShader_ = m->AttachFragmentShader((folder + "/bloom_filter_f.cg").c_str());
    // Optional: the box in two one-axis halves (a track's folder may lack it).
    std::string split = folder + "/bloom_filter_split_f.cg";
    struct stat st;
    if (stat(split.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      bloomSplitShader_ = m->AttachFragmentShader(split.c_str());
  }
  // The split step reads its sources texel for pixel (see BlurInTwoDraws)
  // with taps 1 / width apart: along x every tap lands on a texel centre,
  // along y only in a square target. There nearest filtering gives what
  // linear does, from one fetch instead of four.
  bool split = FilterDirection(bloomSplitShader_) && bloomWidth_ % 2 == 0 && bloomHeight_ % 2 == 0;
  bloomBright_ = MakeBloomTarget(bloomWidth_, bloomHeight_, split ? GL_NEAREST : GL_LINEAR);
  if (bloomBright_->Create()) {
    int w = bloomWidth_, h = bloomHeight_;
    for (DFBOTexture *&t : bloomBlur_) {
      t = MakeBloomTarget(w, h);
      t->Create();
      w /= 2;
      h /= 2;
    }
    // The first blur step in two draws (see RenderBloomMap). Bytes like the
    // steps themselves: a float target would round no less than the
    // rasterizer's 8-bit filtering does, and costs a fifth more.
    if (split) {
      bloomAlongX_ = MakeBloomTarget(bloomWidth_, bloomHeight_,
                                     bloomWidth_ == bloomHeight_ ? GL_NEAREST : GL_LINEAR);
      bloomAlongX_->Create();
    }
  } else {
    qwarn("BloomSetup; FBO can't be created; turning off bloom");
    delete bloomBright_;
    bloomBright_ = nullptr;
    options_ &= ~uint32_t(BLOOM);
  }
}

void WorldRenderer::RenderBloomMap() {
  if (!(options_ & BLOOM)) return;
  DFBOTexture *sceneTarget = motionBlur_->GetSceneTarget();
  if (!sceneTarget) {
    qerr("WorldRenderer:RenderBloomMap(); no motionblur FBO! Set renderer.bloom.enable to 0.");
    return;
  }
  // Set up only once there is something to derive the bloom from.
  BloomSetup();
  QGLContext *c = QGLContext::GetCurrent();
  if (!bloomBright_ || !c || !pipe_) return;
  DGPUShaderManager *m = Manager();
  WorldFullscreenPass pass(c);
  c->BindReadFBO(sceneTarget, 0);
  c->BindDrawFBO(bloomBright_, 0);
  pass.Target(bloomWidth_, bloomHeight_);
  auto send = [&](int ref, int uniform, bool state) {
    DGPUShader *p = m && ref ? m->GetGPUShader(ref) : nullptr;
    DGPUUniform *u = p ? p->GetUniform(uniform) : nullptr;
    if (!u) return;
    if (state)
      u->SetStateMatrix(uniform == DGPUShader::MODEL_VIEW_PROJ ? CG_GL_MODELVIEW_PROJECTION_MATRIX
                                                               : CG_GL_TEXTURE_MATRIX,
                        CG_GL_MATRIX_IDENTITY);
  };
  if (m) {
    send(bloomVertexShader_, DGPUShader::TEXTURE_MATRIX, true);
    send(bloomVertexShader_, DGPUShader::MODEL_VIEW_PROJ, true);
    send(bloomBrightShader_, DGPUShader::TEXTURE_MATRIX, true);
    m->Bind(bloomVertexShader_);
    m->Bind(bloomBrightShader_);
  }
  pipe_->Disable(DPipe::DEPTH_TEST);
  pipe_->Disable(DPipe::LIGHTING);
  pipe_->Disable(DPipe::DEPTH_WRITE);
  sceneTarget->Paint(QRect(0, 0, bloomWidth_, bloomHeight_), 1, nullptr, false);
  if (m) {
    m->Bind(bloomFilterShader_);
    send(bloomFilterShader_, DGPUShader::TEXTURE_MATRIX, true);
  }
  DGPUShader *filter = m && bloomFilterShader_ ? m->GetGPUShader(bloomFilterShader_) : nullptr;
  DGPUUniform *texel = filter ? filter->GetUniform(DGPUShader::TEXEL_SIZE) : nullptr;
  int w = bloomWidth_, h = bloomHeight_;
  for (int i = 0; i < 3 && bloomBlur_[i]; i++) {
    DFBOTexture *src = i == 0 ? bloomBright_ : bloomBlur_[i - 1];
    c->BindReadFBO(src, 0);
    c->BindDrawFBO(bloomBlur_[i], 0);
    pass.Target(w, h);
    send(bloomVertexShader_, DGPUShader::MODEL_VIEW_PROJ, true); // follows the target's projection
    if (i == 0 && BlurInTwoDraws(src)) {
      w /= 2;
      h /= 2;
      continue;
    }
    if (texel) texel->Set1f(1.0f / float(w));
    src->Paint(QRect(0, 0, w, h), 1, nullptr, src->GetSamples() > 0);
    w /= 2;
    h /= 2;
  }
  if (m) m->Unbind();
  for (int i = 0; i < 3; i++) motionBlur_->SetBloomSlot(i, bloomBlur_[i]);
}

// The first blur step, whose source has its own size, as five taps along x
// into bloomAlongX and five along y from there: ten taps a pixel instead of
// 25, the same box. The later steps read a source twice their size: there
// the first half would cover twice their pixels and gains nothing. Only for
// even sizes: the quad of an odd one sits half a pixel off and would leave
// an edge row of the first half unwritten.
bool WorldRenderer::BlurInTwoDraws(DFBOTexture *src) {
  DGPUShaderManager *m = Manager();
  CGparameter direction = FilterDirection(bloomSplitShader_);
  DFBOTexture *half = bloomAlongX_;
  if (!m || !direction || !half || src->GetWidth() != half->GetWidth() ||
      src->GetHeight() != half->GetHeight() || half->GetWidth() % 2 || half->GetHeight() % 2)
    return false;
  QGLContext *c = QGLContext::GetCurrent();
  DGPUShader *p = m->GetGPUShader(bloomSplitShader_);
  DGPUUniform *texel = p ? p->GetUniform(DGPUShader::TEXEL_SIZE) : nullptr;
  int w = half->GetWidth(), h = half->GetHeight();
  m->Bind(bloomSplitShader_);
  if (texel) texel->Set1f(1.0f / float(w));
  c->BindDrawFBO(half, 0);
  cgGLSetParameter2f(direction, 1, 0);
  src->Paint(QRect(0, 0, w, h), 1, nullptr, src->GetSamples() > 0);
  c->BindReadFBO(half, 0);
  c->BindDrawFBO(bloomBlur_[0], 0);
  cgGLSetParameter2f(direction, 0, 1);
  half->Paint(QRect(0, 0, w, h), 1, nullptr, false);
  m->Bind(bloomFilterShader_);
  return true;
}

void WorldRenderer::LoadAutoExposure(QInfo *info, const char *prefix) {
  autoExposure_->LoadSettings(info, prefix);
  // A scene target made before (settings read again) gets it here; a new
  // one gets it when it is made.
  if (motionBlur_->HasSceneTarget() && !autoExposure_->GetTarget(0))
    autoExposure_->Create(motionBlur_->GetSceneTarget(), this);
}

WorldAutoExposure *WorldRenderer::GetAutoExposure() {
  if (motionBlur_) motionBlur_->GetSceneTarget();
  return autoExposure_;
}

bool WorldRenderer::IsAutoExposureOn() { return (options_ & AUTO_EXPOSURE) && autoExposure_; }

void WorldRenderer::UpdateAutoExposure(float &exposure, float &luminance) {
  if (!autoExposure_) return;
  autoExposure_->Update();
  exposure = autoExposure_->GetExposure();
  luminance = autoExposure_->GetMeasuredLuminance();
}
