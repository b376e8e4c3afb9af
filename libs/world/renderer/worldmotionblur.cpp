#include "world/renderer/worldmotionblur.h"

#include "kzm/display/ddistorter.h"
#include "kzm/display/dedgeblend.h"
#include "kzm/display/dmasker.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"
#include "vendax/image/qbitmap.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/stat.h>

namespace {

DGPUShaderManager *Manager() {
  return kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
}

int LargestPowerOfTwoAtMost(int n) {
  int p = 1;
  while (p * 2 <= n) p *= 2;
  return n > 0 ? p : 0;
}

bool FileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the screen quad over r puts a w x h texture texel for pixel on the
// current viewport: then every fragment samples a texel centre, where
// nearest filtering returns what linear filtering does from one fetch
// instead of four. An odd size's quad sits half a pixel off.
bool TexelForPixel(const QRect &r, int w, int h) {
  if (r.width != w || r.height != h || w % 2 || h % 2) return false;
  GLfloat p[16], m[16];
  GLint vp[4];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glGetIntegerv(GL_VIEWPORT, vp);
  double t[16]; // p * m, column-major
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      t[c * 4 + row] = 0;
      for (int k = 0; k < 4; k++) t[c * 4 + row] += double(p[k * 4 + row]) * m[c * 4 + k];
    }
  // Affine, and x and y stay on their own axes (a flip is fine).
  if (t[3] != 0 || t[7] != 0 || t[1] != 0 || t[4] != 0 || t[15] <= 0) return false;
  auto onPixelEdge = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
  auto window = [&](int axis, double v) {
    double ndc = (t[axis * 5] * v + t[12 + axis]) / t[15];
    return vp[axis] + (ndc + 1) * 0.5 * vp[axis + 2];
  };
  double x0 = window(0, r.x), x1 = window(0, r.x + w), y0 = window(1, r.y), y1 = window(1, r.y + h);
  return onPixelEdge(x0) && onPixelEdge(y0) && std::abs(std::abs(x1 - x0) - w) < 1e-3 &&
         std::abs(std::abs(y1 - y0) - h) < 1e-3;
}

void SetFiltering(GLuint texture, GLint filter) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

} // namespace

WorldMotionBlur::WorldMotionBlur(WorldRenderer *r) : renderer(r) {}

WorldMotionBlur::~WorldMotionBlur() {
  if (DGPUShaderManager *m = Manager()) {
    m->Release(&firstFilter);
    m->Release(&secondFilter);
  }
  delete distorter;
  delete masker;
  if (copyTexture && copyTexture->Detach()) delete copyTexture;
  delete mergeBitmaps[0];
  delete mergeBitmaps[1];
  delete sceneTarget;
  delete filterTarget;
  delete velocityTarget;
}

void WorldMotionBlur::SetPasses(int p) {
  if (p > MAX_PASSES) {
    qwarn("WorldMotionBlur: %d passes; using %d", p, int(MAX_PASSES));
    p = MAX_PASSES;
  }
  passes = p;
  if (currentPass > passes) currentPass = 0;
}

DFBOTexture *WorldMotionBlur::MakeTarget(int format) const {
  DFBOTexture *t = new DFBOTexture(targetWidth, targetHeight, samples, coverageSamples);
  t->SetInternalFormat(format);
  return t;
}

void WorldMotionBlur::LoadSettings(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + k; };
  int m = info->GetInt(key(".method").c_str(), 0);
  SetPasses(info->GetInt(key(".passes").c_str(), 0));
  blurAlpha = configuredBlurAlpha = info->GetFloat(key(".blur_alpha").c_str(), 0.5f);
  info->GetString(key(".fs_filter1").c_str(), firstFilterName, "");
  info->GetString(key(".fs_filter2").c_str(), secondFilterName, "");
  samples = info->GetInt(key(".samples").c_str(), 0);
  coverageSamples = info->GetInt(key(".coverage_samples").c_str(), 16);
  stencil = info->GetBool(key(".stencil").c_str(), false);
  targetWidth = info->GetInt(key(".fbo_width").c_str(), 0);
  targetHeight = info->GetInt(key(".fbo_height").c_str(), 0);
  WorldSceneHost *host = renderer && renderer->GetScene() ? renderer->GetScene()->GetHost() : nullptr;
  if (targetWidth == 0) targetWidth = host ? host->GetOutputWidth() : 640;
  if (targetHeight == 0) targetHeight = host ? host->GetOutputHeight() : 480;
  bool velocityMap = info->GetBool(key(".velocity_map").c_str(), false);
  viewWidthScale = info->GetFloat(key(".view_width_scale").c_str(), 1.0f);
  accumFactor = info->GetFloat(key(".accum_factor").c_str(), 1.0f);
  if (velocityMap && m == RENDER_TARGET && !velocityTarget) {
    velocityTarget = new DFBOTexture(targetWidth, targetHeight, 0, 16);
    velocityTarget->SetInternalFormat(0x8058);
    velocityTarget->Create();
  }
  SetMethod(m);
  if (!distorter) distorter = new DDistorter();
  distorter->LoadSettings(info, key(".distorter").c_str());
  if (distorter->IsEnabled()) distorter->Generate();
  if (!masker) masker = new DMasker();
  masker->LoadSettings(info, key(".masker").c_str());
  masker->LoadImage();
}

void WorldMotionBlur::SetMethod(int m) {
  if (m > MAX_METHOD || m < 0) {
    qwarn("WorldMotionBlur:SetMethod(%d) out of range 0..%d", m, int(MAX_METHOD));
    return;
  }
  method = m;
  if (method != RENDER_TARGET) return;
  QGLContext *c = QGLContext::GetCurrent();
  if (!c || !c->IsSupported(QOpenGL::FBO)) {
    qwarn("WorldMotionBlur: method FBO (%d) not supported; no OpenGL EXT_framebuffer_object extension", m);
    method = OFF;
    return;
  }
  if (samples > 0 && !c->IsSupported(QOpenGL::FBO_MULTISAMPLE)) {
    qwarn("WorldMotionBlur: FBO multisampling not supported; no OpenGL EXT_framebuffer_multisample "
          "extension; set motion_blur.samples to 0");
    samples = 0;
  }
  if (sceneTarget) return;
  bool hdr = renderer && (renderer->GetOptions() & WorldRenderer::AUTO_EXPOSURE);
  sceneTarget = MakeTarget(hdr ? 0x881A : GL_RGBA8);
  sceneTarget->EnableStencilBuffer(stencil);
  sceneTarget->Create();
  qmsg("FBO Texture ID %d, AA ID %d, texID %d\n", int(sceneTarget->fbo), int(sceneTarget->fboMultisample),
       int(sceneTarget->GetColorTexture(0)));
  DGPUShaderManager *manager = Manager();
  const char *folder = renderer ? renderer->GetFullscreenShaderFolder() : "";
  for (int i = 0; i < 2; i++) {
    const qstring &name = i == 0 ? firstFilterName : secondFilterName;
    if (name.IsEmpty()) continue;
    std::string path = std::string(folder) + "/" + name.GetCString();
    if (FileExists(path) && manager) {
      (i == 0 ? firstFilter : secondFilter) = manager->AttachFragmentShader(path.c_str());
    } else {
      qwarn("WorldMotionBlur: requested full-screen dev filter (%s) but not found", path.c_str());
    }
    if (i == 1 && !filterTarget) {
      // Only the scene target holds float colour; the filter target keeps
      // the targets' default bytes, which also halves what both filter
      // passes read and blend.
      filterTarget = MakeTarget(GL_RGBA8);
      filterTarget->Create();
    }
  }
}

void WorldMotionBlur::SetViewport(const QRect &view) {
  viewRect = view;
  if (method == COPY_TEXTURE)
    renderRect = QRect(0, 0, LargestPowerOfTwoAtMost(view.width), LargestPowerOfTwoAtMost(view.height));
  else
    renderRect = view;
  if (method == FRAME_MERGE && !mergeBitmaps[0] && view.width == MERGE_WIDTH && view.height > 0) {
    mergeBitmaps[0] = new QBitMap(32, view.width, view.height);
    mergeBitmaps[1] = new QBitMap(32, view.width, view.height);
  }
}

void WorldMotionBlur::BeginFrame() {
  if (method != RENDER_TARGET || !sceneTarget) return;
  if (QGLContext *c = QGLContext::GetCurrent()) c->BindFBO(sceneTarget, 0);
}

void WorldMotionBlur::EndFrame() {
  if (method == COPY_TEXTURE) {
    CompositeCopy();
  } else if (method == RENDER_TARGET && sceneTarget) {
    if (QGLContext *c = QGLContext::GetCurrent()) c->BindFBO(nullptr, 0);
    CompositeTarget();
  }
}

void WorldMotionBlur::AdaptBlurAlpha(float fps) {
  blurAlpha = std::min(configuredBlurAlpha, std::min(configuredBlurAlpha * fps * 0.01f, 0.99f));
}

void WorldMotionBlur::MergeBytes(uint8_t *dst, const uint8_t *src, int count) {
  for (int i = 0; i < count; i++) dst[i] = uint8_t(std::min(255, dst[i] + src[i] / 4));
}

bool WorldMotionBlur::IsFrameComplete() {
  if (method == ACCUMULATION) {
    if (passes <= 1) return true;
    if (currentPass >= passes) {
      glAccum(GL_RETURN, 1.0f);
      currentPass = 0;
      return true;
    }
    glAccum(currentPass == 0 ? GL_LOAD : GL_ACCUM, accumFactor / float(passes));
    currentPass++;
    return false;
  }
  if (method != FRAME_MERGE) return true;
  if (viewRect.width != MERGE_WIDTH || !mergeBitmaps[0] || !mergeBitmaps[1]) return true;
  qmsg("AFBM: viewRect %dx%d\n", int(MERGE_WIDTH), int(viewRect.height));
  QBitMap *into = mergeFrame == 0 ? mergeBitmaps[0] : mergeBitmaps[1];
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, viewRect.width, viewRect.height, GL_RGBA, GL_UNSIGNED_BYTE, into->GetPixelPointer(0, 0));
  if (mergeFrame > 0)
    MergeBytes(mergeBitmaps[0]->GetPixelPointer(0, 0), mergeBitmaps[1]->GetPixelPointer(0, 0), mergeBitmaps[0]->GetByteSize());
  if (++mergeFrame < 3) return false;
  mergeFrame = 0;
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, viewRect.width, viewRect.height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, viewRect.width, 0, viewRect.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRasterPos2i(0, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(viewRect.width, viewRect.height, GL_RGBA, GL_UNSIGNED_BYTE, mergeBitmaps[0]->GetPixelPointer(0, 0));
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return true;
}

void WorldMotionBlur::CompositeCopy() {
  if (renderRect.width <= 0 || renderRect.height <= 0) return;
  DPipe *pipe = renderer ? renderer->GetPipe() : nullptr;
  if (!pipe) return;
  if (!copyTexture) {
    copyTexture = new DTexture;
    copyTexture->SetSize(renderRect.width, renderRect.height);
    copyTexture->DisableCompression();
    copyTexture->EnableMipmap(false);
    copyTexture->CreateTexture();
    copyWidth = renderRect.width;
    copyHeight = renderRect.height;
  }
  auto drawQuad = [](float w, float h) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(0, 0);
    glVertex2f(0, h);
    glTexCoord2f(1, 0);
    glVertex2f(w, h);
    glTexCoord2f(1, 1);
    glVertex2f(w, 0);
    glEnd();
  };
  auto ortho = [](float w, float h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  };
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glViewport(0, 0, copyWidth, copyHeight);
  ortho(float(copyWidth), float(copyHeight));
  pipe->SetTexUnit(0);
  glBindTexture(GL_TEXTURE_2D, copyTexture->GetTextureID());
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, blurAlpha);
  pipe->Disable(DPipe::LIGHTING);
  pipe->Enable(DPipe::TEXTURE_2D);
  pipe->SetTexEnvMode(GL_MODULATE);
  drawQuad(float(copyWidth), float(copyHeight));
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::BLEND);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, copyWidth, copyHeight, 0);
  glViewport(viewRect.x, viewRect.y, viewRect.width, viewRect.height);
  ortho(float(viewRect.width), float(viewRect.height));
  glColor4f(1, 1, 1, 1);
  pipe->Disable(DPipe::DEPTH_TEST);
  drawQuad(float(viewRect.width), float(viewRect.height));
  pipe->Enable(DPipe::DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void WorldMotionBlur::BindUnit(int unit, unsigned target, unsigned texture, bool forProgram) {
  if (unit >= MAX_COMPOSITE_UNITS) return;
  boundUnits[unit] = texture;
  DPipe *pipe = renderer->GetPipe();
  if (unit < DPipe::MAX_UNITS && unit < pipe->GetTextureUnitCount()) {
    pipe->SetTexUnit(unit);
    glBindTexture(target, texture);
    // Drawn without a program, an enabled unit would multiply the frame by
    // one texel of its input (the quad gives it no coordinates).
    if (target == GL_TEXTURE_2D && forProgram) {
      pipe->CurrentUnit().EnableTexture2D();
    } else {
      pipe->CurrentUnit().DisableTexture2D();
    }
    return;
  }
  // Past the cache's eight units: programs sample them, so only the binding
  // is needed, and the cache's idea of the active unit is put back.
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(target, texture);
  glActiveTexture(GLenum(GL_TEXTURE0 + (&pipe->CurrentUnit() - pipe->units)));
}

void WorldMotionBlur::BindInputs(bool forProgram) {
  std::fill(std::begin(boundUnits), std::end(boundUnits), 0u);
  GLint maxUnits = 8;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
  int limit = std::min<int>(maxUnits, MAX_COMPOSITE_UNITS);
  auto bind = [&](int unit, unsigned target, unsigned texture) {
    if (unit < limit) BindUnit(unit, target, texture, forProgram);
  };
  if (velocityTarget) bind(1, GL_TEXTURE_2D, velocityTarget->GetColorTexture(0));
  int unit = 2;
  for (int i = 0; i < MAX_BLOOM_SLOTS && bloomSlots[i] && unit <= 11; i++, unit++)
    bind(unit, GL_TEXTURE_2D, bloomSlots[i]->GetColorTexture(0));
  auto textureId = [](DTexture *t) { return t ? t->GetTextureID() : 0u; };
  if (distorter && distorter->IsEnabled()) bind(unit++, GL_TEXTURE_2D, textureId(distorter->GetTexture()));
  if (masker && masker->IsEnabled()) bind(unit++, GL_TEXTURE_2D, textureId(masker->GetTexture()));
  if (sceneTarget->GetDepthTexture()) bind(unit++, GL_TEXTURE_2D, sceneTarget->GetDepthTexture());
  if (sceneTarget->GetColorTexture(1)) bind(unit++, GL_TEXTURE_2D, sceneTarget->GetColorTexture(1));
  if (texture3D) bind(unit++, GL_TEXTURE_3D, texture3D);
  renderer->GetPipe()->SetTexUnit(0);
}

void WorldMotionBlur::CompositeTarget() {
  if (!sceneTarget || !renderer || !renderer->GetPipe()) return;
  DPipe *pipe = renderer->GetPipe();
  DGPUShaderManager *manager = Manager();
  QRect rect(viewRect.x, viewRect.y, int(float(viewRect.width) * viewWidthScale), viewRect.height);
  float alpha = 1 - blurAlpha;
  if (firstFilter && manager) {
    manager->Bind(firstFilter);
    if (DGPUShader *p = manager->GetGPUShader(firstFilter)) {
      WorldEnvironment *env = renderer->GetScene() ? renderer->GetScene()->GetEnvironment() : nullptr;
      if (DGPUUniform *u = p->GetUniform(DGPUShader::EXPOSURE); u && env)
        u->Set1f(env->exposure * env->exposureFactor);
      if (DGPUUniform *u = p->GetUniform(DGPUShader::ALPHA)) u->Set1f(alpha);
      if (DEdgeBlend *e = renderer->GetScene() ? renderer->GetScene()->GetEdgeBlend() : nullptr) {
        if (DGPUUniform *u = p->GetUniform(DGPUShader::EDGE_BLEND_P)) u->Set1f(e->GetP());
        if (DGPUUniform *u = p->GetUniform(DGPUShader::EDGE_BLEND_GAMMA)) u->Set1f(e->GetGamma());
      }
    }
  }
  QGLContext *c = QGLContext::GetCurrent();
  if (secondFilter && filterTarget && c) c->BindFBO(filterTarget, 0);
  // The first filter needs its inputs whether or not a second one follows.
  bool program = firstFilter && manager;
  BindInputs(program);
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::DEPTH_WRITE);
  // Without a filter the texture is drawn as it is; a filter program may
  // sample anywhere (a warp, a blur) and keeps linear filtering.
  bool exact = !program && TexelForPixel(rect, sceneTarget->GetWidth(), sceneTarget->GetHeight());
  GLuint scene = sceneTarget->GetColorTexture(0);
  if (exact) SetFiltering(scene, GL_NEAREST);
  sceneTarget->Paint(rect, alpha, nullptr, false);
  // Linear again, as made: bloom and exposure scale the scene down.
  if (exact) SetFiltering(scene, GL_LINEAR);
  if (secondFilter && filterTarget && manager) {
    if (c) c->BindFBO(nullptr, 0);
    manager->Unbind();
    manager->Bind(secondFilter);
    filterTarget->Paint(rect, alpha, sceneTarget, true);
    manager->Unbind();
  } else if (program) {
    manager->Unbind();
  }
  // The inputs are for the filters: what is drawn after the composite
  // without a program must not be textured by them.
  int cached = std::min<int>(DPipe::MAX_UNITS, pipe->GetTextureUnitCount());
  for (int unit = 1; unit < cached; unit++) {
    if (!boundUnits[unit]) continue;
    pipe->SetTexUnit(unit);
    pipe->CurrentUnit().DisableTexture2D();
  }
  pipe->SetTexUnit(0);
}
