/*
 * Turns the brightness of the rendered scene into an exposure that changes gradually. Create takes
 * the scene target, builds a chain of shrinking float targets behind it and attaches the
 * downsampling shaders. Update eases the current exposure toward the target one and, once the
 * sample period is over, has Measure draw the scene down the chain, average the last step on the
 * CPU and set a new target through TargetFor. The scene target in slot 0 belongs to the caller;
 * the rest of the chain, the timer and the filter belong to this object.
 */
#include "world/renderer/worldautoexposure.h"

#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldfullscreen.h"
#include "world/renderer/worldrenderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
DGPUShaderManager *Manager() {
  return kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
}
// Rounds up by doubling: 640 gives 1024, 512 stays 512, and zero or a negative size gives 1.
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}
} // namespace

WorldAutoExposure::WorldAutoExposure() : timer_(new QTimer), filter_(new Filter) {
  timer_->Start();
}

WorldAutoExposure::~WorldAutoExposure() {
  // Starts at 1 because slot 0 is the caller's scene target.
  for (int i = 1; i < MAX_TARGETS; i++) delete targets_[i];
  if (DGPUShaderManager *m = Manager()) {
    m->Release(&vertexShader_);
    m->Release(&fragmentShader_);
  }
  delete filter_;
  delete timer_;
}

void WorldAutoExposure::LoadSettings(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + k; };
  offset_ = info->GetFloat(key(".offset").c_str(), 1.0f);
  gradient_ = info->GetFloat(key(".gradient").c_str(), 0);
  min_ = info->GetFloat(key(".min").c_str(), 0.4f);
  max_ = info->GetFloat(key(".max").c_str(), 10000);
  filter_->gain = info->GetFloat(key(".filter_gain").c_str(), 0.05f);
  timePerSample_ = info->GetInt(key(".time_per_sample").c_str(), 100);
}

void WorldAutoExposure::Create(DFBOTexture *sceneTarget, WorldRenderer *renderer) {
  if (!sceneTarget) {
    qwarn("WorldAutoExposure:Create(); passed fboBase=0 - not creating");
    return;
  }
  // Replaced on each call, while chain targets that already exist keep their size.
  targets_[0] = sceneTarget;
  // The chain writes one luminance to red, green and blue: a red-only target
  // that reads its red back on all three holds the same values in a quarter
  // of the bytes, and each fetch filters one channel instead of four.
  QGLContext *c = QGLContext::GetCurrent();
  // Decided only before the first chain target exists: Measure reads back by this flag, so it has
  // to match targets made earlier.
  if (!targets_[1])
    oneChannel_ =
        c && c->HasExtension("GL_ARB_texture_rg") && c->HasExtension("GL_ARB_texture_swizzle");
  // A 640 x 480 scene counts as 1024 x 512, so the chain runs 512 x 256, 256 x 128 and on down to
  // 1 x 1.
  int w = PowerOfTwoAtLeast(sceneTarget->GetWidth()),
      h = PowerOfTwoAtLeast(sceneTarget->GetHeight());
  for (int i = 0; i < MAX_TARGETS - 1; i++) {
    w = std::min(std::max(w / 2, 1), int(MAX_SIZE));
    h = std::min(std::max(h / 2, 1), int(MAX_SIZE));
    if (!targets_[i + 1]) {
      DFBOTexture *t = targets_[i + 1] = new DFBOTexture(w, h, 0, 16);
      t->SetInternalFormat(oneChannel_ ? GL_R16F : 0x881A);
      if (oneChannel_) t->SetType(GL_RED);
      t->NoDepthBuffer();
      if (t->Create() && oneChannel_) {
        static const GLint RRR1[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glBindTexture(GL_TEXTURE_2D, t->GetColorTexture(0));
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, RRR1);
        glBindTexture(GL_TEXTURE_2D, 0);
      }
    }
    if (w == 1 && h == 1) break;
  }
  DGPUShaderManager *m = Manager();
  if (!m || vertexShader_) return;
  std::string folder = renderer ? renderer->GetFullscreenShaderFolder() : "";
  vertexShader_ = m->AttachVertexShader((folder + "/luminance_downsample_v.cg").c_str());
  fragmentShader_ = m->AttachFragmentShader((folder + "/luminance_downsample_f.cg").c_str());
}

void WorldAutoExposure::SetExposure(float value) {
  // All three move together, so the next Update has no older value to drift from.
  filter_->value = value;
  targetExposure_ = value;
  currentExposure_ = value;
}

float WorldAutoExposure::TargetFor(float luminance) const {
  // Very dark input skips the division and takes the upper limit. With gradient 0.5 and offset 1,
  // a luminance of 0.25 gives 0.5 / 0.25 + 1 = 3.
  float t = luminance <= 0.01f ? max_ : gradient_ / luminance + offset_;
  if (t < min_) t = min_;
  if (t > max_) t = max_;
  return t;
}

void WorldAutoExposure::Update() {
  int now = timer_->GetMilliSeconds();
  // One step for each millisecond passed, at most 100; time beyond that is dropped, since
  // lastFilterTime_ jumps to now.
  int n = std::min(now - lastFilterTime_, int(MAX_FILTER_STEPS));
  for (int i = 0; i < n; i++) {
    // With gain 0.05, target 2 and value 1, one step gives 0.1 + 0.95 = 1.05.
    filter_->value = filter_->gain * targetExposure_ + (1 - filter_->gain) * filter_->value;
    currentExposure_ = filter_->value;
    lastFilterTime_ = now;
  }
  if (now >= timePerSample_) {
    timer_->Restart();
    // The clock is back at 0, so a kept time would make the next difference negative and stall the
    // filter.
    lastFilterTime_ = 0;
    measuredLuminance_ = Measure();
    // A result of 0, as without a target or context, leaves the target exposure alone.
    if (measuredLuminance_ > 0) targetExposure_ = TargetFor(measuredLuminance_);
  }
}

float WorldAutoExposure::GetProbeLuminance() {
  // Keeps the probe read going for the next ten measurements; the value returned is from the
  // latest one already made.
  probeCount_ = 10;
  return probeLuminance_;
}

float WorldAutoExposure::Measure() {
  if (!targets_[0]) return 0;
  QGLContext *c = QGLContext::GetCurrent();
  if (!c) return 0;
  DGPUShaderManager *m = Manager();
  WorldFullscreenPass pass(c);
  DGPUUniform *mvp = nullptr;
  if (m && vertexShader_) {
    m->Bind(vertexShader_);
    if (DGPUShader *p = m->GetGPUShader(vertexShader_))
      mvp = p->GetUniform(DGPUShader::MODEL_VIEW_PROJ);
  }
  DGPUUniform *texel = nullptr;
  if (m && fragmentShader_) {
    m->Bind(fragmentShader_);
    if (DGPUShader *p = m->GetGPUShader(fragmentShader_))
      texel = p->GetUniform(DGPUShader::TEXEL_SIZE);
  }
  // A quad is centred on whole pixels, so a target one pixel high or wide
  // would never be drawn: the chain stops at the last target that is at
  // least 2 x 2, and all of it is read back.
  int last = 0;
  // For a 640 x 480 scene the last target drawn is 4 x 2, as the next is 2 x 1, so 8 pixels are
  // read back.
  for (int i = 0; i < MAX_TARGETS - 1 && targets_[i + 1] && targets_[i + 1]->GetWidth() > 1 &&
                  targets_[i + 1]->GetHeight() > 1;
       i++) {
    DFBOTexture *src = targets_[i], *dst = targets_[i + 1];
    c->BindReadFBO(src, 0);
    c->BindDrawFBO(dst, 0);
    pass.Target(dst->GetWidth(), dst->GetHeight());
    // Each target has its own pixel projection.
    if (mvp) mvp->SetStateMatrix(CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
    if (texel) texel->Set1f(1.0f / float(src->GetWidth()));
    src->Paint(QRect(0, 0, dst->GetWidth(), dst->GetHeight()), 1, nullptr, false);
    last = i + 1;
  }
  if (m) m->Unbind();
  float luminance = 0;
  if (last > 0) {
    DFBOTexture *t = targets_[last];
    int rw = t->GetWidth(), rh = t->GetHeight();
    int channels = oneChannel_ ? 1 : 4;
    std::vector<float> px(size_t(rw) * size_t(rh) * size_t(channels));
    c->BindReadFBO(t, 0);
    // Skips or a row length left by other code would misplace pixels in the tightly sized buffer.
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, rw, rh, oneChannel_ ? GL_RED : GL_RGBA, GL_FLOAT, px.data());
    float sum[3] = {0, 0, 0};
    for (int p = 0; p < rw * rh; p++)
      for (int k = 0; k < 3; k++) {
        // One channel stands for the three it was written to.
        float v = px[size_t(p) * size_t(channels) + size_t(oneChannel_ ? 0 : k)];
        // A NaN is left out of the sum but still counted in n, so it weighs as black instead of
        // spoiling the whole average.
        if (!std::isnan(v)) sum[k] += v;
      }
    float n = float(rw * rh);
    luminance = Luminance(sum[0] / n, sum[1] / n, sum[2] / n);
  }
  if (probeCount_ > 0) {
    probeCount_--;
    c->BindReadFBO(targets_[0], 0);
    // Window y runs down and GL rows run up: y 10 in a window 480 high reads row 469.
    glReadPixels(mouseX_, windowH_ - mouseY_ - 1, 1, 1, GL_RGBA, GL_FLOAT, probeColor_);
    probeLuminance_ = Luminance(probeColor_[0], probeColor_[1], probeColor_[2]);
  }
  return luminance;
}
