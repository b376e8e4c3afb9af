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
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}
} // namespace

WorldAutoExposure::WorldAutoExposure() : timer(new QTimer), filter(new Filter) { timer->Start(); }

WorldAutoExposure::~WorldAutoExposure() {
  for (int i = 1; i < MAX_TARGETS; i++) delete targets[i];
  if (DGPUShaderManager *m = Manager()) {
    m->Release(&vertexShader);
    m->Release(&fragmentShader);
  }
  delete filter;
  delete timer;
}

void WorldAutoExposure::LoadSettings(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + k; };
  offset = info->GetFloat(key(".offset").c_str(), 1.0f);
  gradient = info->GetFloat(key(".gradient").c_str(), 0);
  min = info->GetFloat(key(".min").c_str(), 0.4f);
  max = info->GetFloat(key(".max").c_str(), 10000);
  filter->gain = info->GetFloat(key(".filter_gain").c_str(), 0.05f);
  timePerSample = info->GetInt(key(".time_per_sample").c_str(), 100);
}

void WorldAutoExposure::Create(DFBOTexture *sceneTarget, WorldRenderer *renderer) {
  if (!sceneTarget) {
    qwarn("WorldAutoExposure:Create(); passed fboBase=0 - not creating");
    return;
  }
  targets[0] = sceneTarget;
  int w = PowerOfTwoAtLeast(sceneTarget->GetWidth()), h = PowerOfTwoAtLeast(sceneTarget->GetHeight());
  for (int i = 0; i < MAX_TARGETS - 1; i++) {
    w = std::min(std::max(w / 2, 1), int(MAX_SIZE));
    h = std::min(std::max(h / 2, 1), int(MAX_SIZE));
    if (!targets[i + 1]) {
      targets[i + 1] = new DFBOTexture(w, h, 0, 16);
      targets[i + 1]->SetInternalFormat(0x881A);
      targets[i + 1]->NoDepthBuffer();
      targets[i + 1]->Create();
    }
    if (w == 1 && h == 1) break;
  }
  DGPUShaderManager *m = Manager();
  if (!m || vertexShader) return;
  std::string folder = renderer ? renderer->GetFullscreenShaderFolder() : "";
  vertexShader = m->AttachVertexShader((folder + "/luminance_downsample_v.cg").c_str());
  fragmentShader = m->AttachFragmentShader((folder + "/luminance_downsample_f.cg").c_str());
}

void WorldAutoExposure::SetExposure(float value) {
  filter->value = value;
  targetExposure = value;
  currentExposure = value;
}

float WorldAutoExposure::TargetFor(float luminance) const {
  float t = luminance <= 0.01f ? max : gradient / luminance + offset;
  if (t < min) t = min;
  if (t > max) t = max;
  return t;
}

void WorldAutoExposure::Update() {
  int now = timer->GetMilliSeconds();
  int n = std::min(now - lastFilterTime, int(MAX_FILTER_STEPS));
  for (int i = 0; i < n; i++) {
    filter->value = filter->gain * targetExposure + (1 - filter->gain) * filter->value;
    currentExposure = filter->value;
    lastFilterTime = now;
  }
  if (now >= timePerSample) {
    timer->Restart();
    lastFilterTime = 0;
    measuredLuminance = Measure();
    if (measuredLuminance > 0) targetExposure = TargetFor(measuredLuminance);
  }
}

float WorldAutoExposure::GetProbeLuminance() {
  probeCount = 10;
  return probeLuminance;
}

float WorldAutoExposure::Measure() {
  if (!targets[0]) return 0;
  QGLContext *c = QGLContext::GetCurrent();
  if (!c) return 0;
  DGPUShaderManager *m = Manager();
  WorldFullscreenPass pass(c);
  DGPUUniform *mvp = nullptr;
  if (m && vertexShader) {
    m->Bind(vertexShader);
    if (DGPUShader *p = m->GetGPUShader(vertexShader)) mvp = p->GetUniform(DGPUShader::MODEL_VIEW_PROJ);
  }
  DGPUUniform *texel = nullptr;
  if (m && fragmentShader) {
    m->Bind(fragmentShader);
    if (DGPUShader *p = m->GetGPUShader(fragmentShader)) texel = p->GetUniform(DGPUShader::TEXEL_SIZE);
  }
  // A quad is centred on whole pixels, so a target one pixel high or wide
  // would never be drawn: the chain stops at the last target that is at
  // least 2 x 2, and all of it is read back.
  int last = 0;
  for (int i = 0; i < MAX_TARGETS - 1 && targets[i + 1] && targets[i + 1]->GetWidth() > 1 &&
                  targets[i + 1]->GetHeight() > 1;
       i++) {
    DFBOTexture *src = targets[i], *dst = targets[i + 1];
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
    DFBOTexture *t = targets[last];
    int rw = t->GetWidth(), rh = t->GetHeight();
    std::vector<float> px(size_t(rw) * size_t(rh) * 4);
    c->BindReadFBO(t, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, rw, rh, GL_RGBA, GL_FLOAT, px.data());
    float sum[3] = {0, 0, 0};
    for (int p = 0; p < rw * rh; p++)
      for (int k = 0; k < 3; k++)
        if (!std::isnan(px[size_t(p) * 4 + size_t(k)])) sum[k] += px[size_t(p) * 4 + size_t(k)];
    float n = float(rw * rh);
    luminance = Luminance(sum[0] / n, sum[1] / n, sum[2] / n);
  }
  if (probeCount > 0) {
    probeCount--;
    c->BindReadFBO(targets[0], 0);
    glReadPixels(mouseX, windowH - mouseY - 1, 1, 1, GL_RGBA, GL_FLOAT, probeColor);
    probeLuminance = Luminance(probeColor[0], probeColor[1], probeColor[2]);
  }
  return luminance;
}
