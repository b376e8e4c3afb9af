#include "world/renderer/worldrenderer.h"

#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/gl/dcubemap.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/render/dworld.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"
#include "world/renderer/worldautoexposure.h"
#include "world/renderer/worldmotionblur.h"
#include "world/renderer/worldshadowmapper.h"
#include "world/scene/worldscene.h"

#include <cstring>
#include <string>

namespace {
WorldSceneRenderer *MakeRenderer() { return new WorldRenderer(); }
} // namespace

void WorldRendererInstall() {
  kzmRenderInstall();
  WorldSceneSetRendererFactory(&MakeRenderer);
  WorldSceneSetShadowMapperFactory(&WorldShadowMapper::Make);
}

WorldRenderer::WorldRenderer() {
  motionBlur = new WorldMotionBlur(this);
  autoExposure = new WorldAutoExposure();
  for (int i = 0; i < cubeMapCount; i++) {
    cubeMaps[i] = new DCubeMap();
    cubeMaps[i]->SetName(("cubeMap" + std::to_string(i)).c_str());
  }
}

DTexture *WorldRenderer::GetSpecialMap(const char *map) const {
  if (!map) return nullptr;
  static const struct {
    const char *name;
    int cubeMap;
  } NAMES[] = {{"$cubemap0", 0}, {"$trackenvmap", 0}, {"$cubemap1", 1}, {"$tracksunmap", 1},
               {"$cubemap2", 2}, {"$normalizemap", 2}};
  for (const auto &n : NAMES)
    if (strcmp(map, n.name) == 0) return cubeMaps[n.cubeMap];
  if (strcmp(map, "$mirror") == 0) return mirrorTexture;
  return nullptr;
}

void WorldRenderer::SetScene(WorldScene *s) {
  scene = s;
  DGlobal *g = kzmGetDGlobal();
  if (s && !g->renderer) g->renderer = this;
}

WorldRenderer::~WorldRenderer() {
  if (kzmGetDGlobal()->renderer == this) kzmGetDGlobal()->renderer = nullptr;
  delete statistics;
  DGPUShaderManager *m = kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
  if (m) {
    m->Release(&velocityVertexShader);
    m->Release(&velocityFragmentShader);
    m->Release(&emptyFragmentShader);
  }
  ReleaseFullscreenEffects();
  // Layers that named a cube map hold their own references.
  for (DCubeMap *&c : cubeMaps) {
    if (c && c->Detach()) delete c;
    c = nullptr;
  }
  delete motionBlur;
}

DDistorter *WorldRenderer::GetDistorter() const { return motionBlur ? motionBlur->GetDistorter() : nullptr; }

DMasker *WorldRenderer::GetMasker() const { return motionBlur ? motionBlur->GetMasker() : nullptr; }

void WorldRenderer::SetPipe(DPipe *p) {
  pipe = p;
  options &= ~uint32_t(SINGLE_PASS);
  QGLContext *c = QGLContext::GetCurrent();
  if (!c) return;
  c->Select();
  bool warned = false;
  if (!c->IsSupported(QOpenGL::TEXTURE_ENV_COMBINE)) {
    qwarn("WorldRenderer: no ARB_texture_env_combine extension");
    warned = true;
  } else if (!c->IsSupported(QOpenGL::TEXTURE_ENV_DOT3)) {
    qwarn("WorldRenderer: no ARB_texture_env_dot3 extension");
    warned = true;
  } else if (pipe->GetTextureUnitCount() <= 1) {
    qwarn("WorldRenderer: just 1 texture unit");
    warned = true;
  }
  if (warned) {
    qwarn("WorldRenderer: reverting back to single pass (no multitexture)");
    options |= SINGLE_PASS;
  }
}

void WorldRenderer::CreateStatistics() {
  if (!statistics) statistics = new WorldRenderStats();
}

static void SetBit(uint32_t &options, uint32_t bit, bool on) {
  if (on)
    options |= bit;
  else
    options &= ~bit;
}

bool WorldRenderer::LoadSettings(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + k; };
  SetBit(options, PAINT_WIREFRAME, info->GetBool(key(".paint.wireframe").c_str(), false));
  SetBit(options, PAINT_NORMALS, info->GetBool(key(".paint.normals").c_str(), false));
  SetBit(options, PAINT_TRIANGLES, info->GetBool(key(".paint.triangles").c_str(), true));
  SetBit(options, ARRAY_ELEMENTS, info->GetBool(key(".use_array_elements").c_str(), false));
  if (info->GetInt(key(".single_pass").c_str(), 0)) options |= SINGLE_PASS;
  SetBit(options, FOG_OFF, info->GetInt(key(".fog").c_str(), 0) == 0);
  SetBit(options, ENVMAPS, info->GetInt(key(".use_envmaps").c_str(), 1) != 0);
  if (info->GetInt(key(".use_vbo").c_str(), 0)) {
    QGLContext *c = QGLContext::GetCurrent();
    if (c && c->IsSupported(QOpenGL::VBO)) {
      options |= VBO;
    } else {
      qwarn("use_vbo=1 but ARB_vertex_buffer_object extension is not present; not using VBO");
      options &= ~uint32_t(VBO);
    }
  } else {
    options &= ~uint32_t(VBO);
  }
  options |= GPU_SHADERS;
  SetBit(options, PROJECTED_LIGHTS, info->GetBool(key(".projected_lights").c_str(), true));
  if (info->GetInt(key(".stencil_shadows").c_str(), 0))
    qerr("%s is 1, but stencil shadows are not supported anymore.", key(".stencil_shadows").c_str());
  SetBit(options, SIMPLE_STENCIL, info->GetInt(key(".stencil_shadows.simple").c_str(), 0) != 0);
  options |= AUTO_EXPOSURE;
  if (info->GetBool(key(".bloom.enable").c_str(), false)) options |= BLOOM;
  bloomWidth = info->GetInt(key(".bloom.width").c_str(), 512);
  bloomHeight = info->GetInt(key(".bloom.height").c_str(), 512);
  motionBlur->LoadSettings(info, key(".motion_blur").c_str());
  LoadAutoExposure(info, key(".auto_exposure").c_str());
  if (!emptyFragmentShader && !shaderFolder.IsEmpty()) {
    std::string f = std::string(shaderFolder.GetCString()) + "/empty_f.cg";
    emptyFragmentShader = kzmGetGPUShaderManager()->AttachFragmentShader(f.c_str());
  }
  int passes = motionBlur->GetPasses();
  if (info->GetBool(key(".depth_of_field").c_str(), false)) {
    if (passes >= 2) {
      options |= DEPTH_OF_FIELD;
    } else {
      qwarn("Renderer.depth_of_field is on, but %s.motionBlurPasses is only %d; use motion_blur_passes above 2",
            prefix, passes);
      options &= ~uint32_t(DEPTH_OF_FIELD);
    }
  } else {
    options &= ~uint32_t(DEPTH_OF_FIELD);
  }
  SetBit(options, ATI, info->GetBool(key(".ati").c_str(), false));
  const char *vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
  if (vendor && strstr(vendor, "ATI")) {
    qdbg("WorldRenderer: you have an ATI graphics card (%s). Working around some long-term bugs.", vendor);
    options |= ATI;
  }
  // The table holds the passes and the accumulation's extra render; the
  // entries past the passes stay 0.
  if (passes > MAX_JITTER_PASSES) passes = MAX_JITTER_PASSES;
  for (int i = 0; i < passes; i++) jitter[i] = float(QRandom() % 1000) * 0.0001f - 0.00005f;
  return true;
}

void WorldRenderer::SetInitState() {
  if (!pipe) {
    qwarn("WorldRenderer:SetInitState(); no pipe yet");
    return;
  }
  pipe->Disable(DPipe::LIGHTING);
}

void WorldRenderer::ResetStatistics() {
  if (!statistics) return;
  statistics->indices = 0;
  statistics->drawCalls = 0;
  statistics->shaderSetups = 0;
}

void WorldRenderer::CountFrame() {
  if (statistics) statistics->frame++;
}

void WorldRenderer::SetCamera(DCamera *cam) {
  camera = cam;
  if (options & DEPTH_OF_FIELD) {
    float j = GetJitter(motionBlur->GetCurrentPass());
    cam->from.Set(cam->from.x + j, cam->from.y + j, cam->from.z + j);
  }
  int w = cam->vwid, h = cam->vhgt;
  int x = 0, y = 0;
  if (scene && !scene->GetCameraManager()->viewports.empty()) {
    x = scene->GetCameraManager()->viewports[0]->rect.x;
    y = scene->GetCameraManager()->viewports[0]->rect.y;
  }
  motionBlur->SetRect(x, y, w, h);
  cam->Apply(pipe);
  cam->vwid = w;
  cam->vhgt = h;
}

void WorldRenderer::ResetTextureUnits() {
  for (int i = 0; i < pipe->GetTextureUnitCount(); i++) {
    pipe->SetTexUnit(i);
    DPipe::TexUnit &u = pipe->CurrentUnit();
    u.DisableTexture2D();
    u.DisableTexCoordArray();
    u.DisableCubeMap();
    for (int c = 0; c < 4; c++) u.Disable(c);
    pipe->SetTexEnvMode(GL_MODULATE);
  }
  pipe->SetTexUnit(0);
}

void WorldRenderer::StorePreviousMatrices() {
  glGetFloatv(GL_MODELVIEW_MATRIX, previousModelView.m);
  glGetFloatv(GL_PROJECTION_MATRIX, previousProjection.m);
}

void WorldRenderer::ResetState() {
  ResetTextureUnits();
  pipe->SetTexEnvMode(GL_MODULATE);
  pipe->DisableClientState(DPipe::VERTEX_ARRAY);
  pipe->DisableClientState(DPipe::NORMAL_ARRAY);
  pipe->DisableClientState(DPipe::COLOR_ARRAY);
  pipe->DisableClientState(DPipe::TANGENT_ARRAY);
  pipe->Enable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->Disable(DPipe::DEPTH_TEST);
  if (options & PREVIOUS_MATRICES) StorePreviousMatrices();
}

bool WorldRenderer::AccumulateFrame() { return motionBlur->IsFrameComplete(); }
