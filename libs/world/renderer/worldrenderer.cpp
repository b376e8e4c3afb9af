/*
 * Creates, configures and tears down the renderer and keeps its OpenGL state known between frames;
 * the drawing passes are only declared in the header. SetPipe and LoadSettings both write
 * options_, a bit set that SetCamera and ResetState then read, so the order of those two calls
 * matters. Motion blur is owned here and supplies the pass count and current pass, which tie the
 * jitter table to the camera. SetPipe has to come before SetCamera, ResetTextureUnits and
 * ResetState, which use the pipe without checking it.
 */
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
#include "world/renderer/worldblocksort.h"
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

// The cube maps exist from construction, so GetSpecialMap can hand one out before any image is
// loaded into it. Their names run from "cubeMap0" to "cubeMap9".
WorldRenderer::WorldRenderer() : sorter_(std::make_unique<WorldBlockSorter>()) {
  motionBlur_ = new WorldMotionBlur(this);
  autoExposure_ = new WorldAutoExposure();
  for (int i = 0; i < cubeMapCount_; i++) {
    cubeMaps_[i] = new DCubeMap();
    cubeMaps_[i]->SetName(("cubeMap" + std::to_string(i)).c_str());
  }
}

// Matching is exact and case-sensitive, and two names can share a map: "$trackenvmap" and
// "$cubemap0" both give cube map 0. "$mirror" gives null until SetMirrorTexture has been called.
// The renderer keeps its hold on the cube maps, so a caller must not delete the result.
DTexture *WorldRenderer::GetSpecialMap(const char *map) const {
  if (!map) return nullptr;
  static const struct {
    const char *name;
    int cubeMap;
  } NAMES[] = {{"$cubemap0", 0},    {"$trackenvmap", 0}, {"$cubemap1", 1},
               {"$tracksunmap", 1}, {"$cubemap2", 2},    {"$normalizemap", 2}};
  for (const auto &n : NAMES)
    if (strcmp(map, n.name) == 0) return cubeMaps_[n.cubeMap];
  if (strcmp(map, "$mirror") == 0) return mirrorTexture_;
  return nullptr;
}

// A null scene only clears scene_; the global renderer pointer stays as it was.
void WorldRenderer::SetScene(WorldScene *s) {
  scene_ = s;
  DGlobal *g = kzmGetDGlobal();
  if (s && !g->renderer) g->renderer = this;
}

WorldRenderer::~WorldRenderer() {
  // Only the renderer that holds the global slot clears it, so destroying a second one leaves the
  // active one in place.
  if (kzmGetDGlobal()->renderer == this) kzmGetDGlobal()->renderer = nullptr;
  delete statistics_;
  // The shader manager is fetched only if one already exists, so teardown does not ask for it when
  // there is none.
  DGPUShaderManager *m = kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
  if (m) {
    m->Release(&velocityVertexShader_);
    m->Release(&velocityFragmentShader_);
    m->Release(&emptyFragmentShader_);
  }
  ReleaseFullscreenEffects();
  // Layers that named a cube map hold their own references.
  for (DCubeMap *&c : cubeMaps_) {
    // Deletes the map only when Detach returns true; otherwise a layer still holds a reference and
    // the object must outlive the renderer.
    if (c && c->Detach()) delete c;
    c = nullptr;
  }
  delete motionBlur_;
}

DDistorter *WorldRenderer::GetDistorter() const {
  return motionBlur_ ? motionBlur_->GetDistorter() : nullptr;
}

DMasker *WorldRenderer::GetMasker() const {
  return motionBlur_ ? motionBlur_->GetMasker() : nullptr;
}

void WorldRenderer::SetPipe(DPipe *p) {
  pipe_ = p;
  // Clears the bit before testing, so a single_pass setting lasts only if LoadSettings runs after
  // this call.
  options_ &= ~uint32_t(SINGLE_PASS);
  QGLContext *c = QGLContext::GetCurrent();
  // Without a current context the pipe is still stored, but nothing is tested and SINGLE_PASS
  // stays clear.
  if (!c) return;
  c->Select();
  bool warned = false;
  if (!c->IsSupported(QOpenGL::TEXTURE_ENV_COMBINE)) {
    qwarn("WorldRenderer: no ARB_texture_env_combine extension");
    warned = true;
  } else if (!c->IsSupported(QOpenGL::TEXTURE_ENV_DOT3)) {
    qwarn("WorldRenderer: no ARB_texture_env_dot3 extension");
    warned = true;
  } else if (pipe_->GetTextureUnitCount() <= 1) {
    qwarn("WorldRenderer: just 1 texture unit");
    warned = true;
  }
  if (warned) {
    qwarn("WorldRenderer: reverting back to single pass (no multitexture)");
    options_ |= SINGLE_PASS;
  }
}

void WorldRenderer::CreateStatistics() {
  if (!statistics_) statistics_ = new WorldRenderStats();
}

static void SetBit(uint32_t &options, uint32_t bit, bool on) {
  if (on)
    options |= bit;
  else
    options &= ~bit;
}

// Each key is the prefix plus a suffix that starts with a dot, so the prefix "renderer" reads
// "renderer.fog".
bool WorldRenderer::LoadSettings(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + k; };
  SetBit(options_, PAINT_WIREFRAME, info->GetBool(key(".paint.wireframe").c_str(), false));
  SetBit(options_, PAINT_NORMALS, info->GetBool(key(".paint.normals").c_str(), false));
  SetBit(options_, PAINT_TRIANGLES, info->GetBool(key(".paint.triangles").c_str(), true));
  SetBit(options_, ARRAY_ELEMENTS, info->GetBool(key(".use_array_elements").c_str(), false));
  // Only ever sets the bit: a setting of 0 must not undo the fallback SetPipe chose for hardware
  // without multitexturing.
  if (info->GetInt(key(".single_pass").c_str(), 0)) options_ |= SINGLE_PASS;
  // The bit is the inverse of the setting: a missing key reads as 0 and so turns FOG_OFF on.
  SetBit(options_, FOG_OFF, info->GetInt(key(".fog").c_str(), 0) == 0);
  SetBit(options_, ENVMAPS, info->GetInt(key(".use_envmaps").c_str(), 1) != 0);
  // The constructor's default has VBO on, but a missing key turns it off here. Turning it on needs
  // a current context as well as the extension.
  if (info->GetInt(key(".use_vbo").c_str(), 0)) {
    QGLContext *c = QGLContext::GetCurrent();
    if (c && c->IsSupported(QOpenGL::VBO)) {
      options_ |= VBO;
    } else {
      qwarn("use_vbo=1 but ARB_vertex_buffer_object extension is not present; not using VBO");
      options_ &= ~uint32_t(VBO);
    }
  } else {
    options_ &= ~uint32_t(VBO);
  }
  options_ |= GPU_SHADERS;
  SetBit(options_, PROJECTED_LIGHTS, info->GetBool(key(".projected_lights").c_str(), true));
  if (info->GetInt(key(".stencil_shadows").c_str(), 0))
    qerr("%s is 1, but stencil shadows are not supported anymore.",
         key(".stencil_shadows").c_str());
  SetBit(options_, SIMPLE_STENCIL, info->GetInt(key(".stencil_shadows.simple").c_str(), 0) != 0);
  options_ |= AUTO_EXPOSURE;
  if (info->GetBool(key(".bloom.enable").c_str(), false)) options_ |= BLOOM;
  bloomWidth_ = info->GetInt(key(".bloom.width").c_str(), 512);
  bloomHeight_ = info->GetInt(key(".bloom.height").c_str(), 512);
  // Must run before GetPasses is read below, since the depth of field check and the jitter table
  // both depend on the loaded pass count.
  motionBlur_->LoadSettings(info, key(".motion_blur").c_str());
  LoadAutoExposure(info, key(".auto_exposure").c_str());
  // Attached once, so loading settings again does not take a second reference. The shader folder
  // has to be set beforehand, or the program is left out.
  if (!emptyFragmentShader_ && !shaderFolder_.IsEmpty()) {
    std::string f = std::string(shaderFolder_.GetCString()) + "/empty_f.cg";
    emptyFragmentShader_ = kzmGetGPUShaderManager()->AttachFragmentShader(f.c_str());
  }
  int passes = motionBlur_->GetPasses();
  // The effect comes from combining renders whose camera positions differ, which SetCamera
  // produces from the jitter of each pass, so a single pass could not show it.
  if (info->GetBool(key(".depth_of_field").c_str(), false)) {
    if (passes >= 2) {
      options_ |= DEPTH_OF_FIELD;
    } else {
      qwarn("Renderer.depth_of_field is on, but %s.motionBlurPasses is only %d; use "
            "motion_blur_passes above 2",
            prefix, passes);
      options_ &= ~uint32_t(DEPTH_OF_FIELD);
    }
  } else {
    options_ &= ~uint32_t(DEPTH_OF_FIELD);
  }
  SetBit(options_, ATI, info->GetBool(key(".ati").c_str(), false));
  const char *vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
  // A match turns the option on even when the setting is false. glGetString gives null without a
  // current context, hence the null check.
  if (vendor && strstr(vendor, "ATI")) {
    qdbg("WorldRenderer: you have an ATI graphics card (%s). Working around some long-term bugs.",
         vendor);
    options_ |= ATI;
  }
  // The table holds the passes and the accumulation's extra render; the
  // entries past the passes stay 0.
  if (passes > MAX_JITTER_PASSES) passes = MAX_JITTER_PASSES;
  for (int i = 0; i < passes; i++) jitter_[i] = float(QRandom() % 1000) * 0.0001f - 0.00005f;
  return true;
}

void WorldRenderer::SetInitState() {
  if (!pipe_) {
    qwarn("WorldRenderer:SetInitState(); no pipe yet");
    return;
  }
  pipe_->Disable(DPipe::LIGHTING);
}

void WorldRenderer::ResetStatistics() {
  if (!statistics_) return;
  statistics_->indices = 0;
  statistics_->drawCalls = 0;
  statistics_->shaderSetups = 0;
}

void WorldRenderer::CountFrame() {
  if (statistics_) statistics_->frame++;
}

// Changes the caller's camera: with depth of field on, the same offset is added to x, y and z of
// its position, and it is not taken back afterwards. The caller has to set the position afresh for
// each pass, or the offsets add up.
void WorldRenderer::SetCamera(DCamera *cam) {
  camera_ = cam;
  if (options_ & DEPTH_OF_FIELD) {
    float j = GetJitter(motionBlur_->GetCurrentPass());
    cam->from.Set(cam->from.x + j, cam->from.y + j, cam->from.z + j);
  }
  // The size is saved before Apply and written back after it, so the camera leaves with the size
  // it came with.
  int w = cam->vwid, h = cam->vhgt;
  int x = 0, y = 0;
  if (scene_ && !scene_->GetCameraManager()->viewports.empty()) {
    x = scene_->GetCameraManager()->viewports[0]->rect.x;
    y = scene_->GetCameraManager()->viewports[0]->rect.y;
  }
  motionBlur_->SetRect(x, y, w, h);
  cam->Apply(pipe_);
  cam->vwid = w;
  cam->vhgt = h;
}

void WorldRenderer::ResetTextureUnits() {
  for (int i = 0; i < pipe_->GetTextureUnitCount(); i++) {
    // CurrentUnit refers to the selected unit, so the selection has to come first. The loop leaves
    // the last unit selected, which is why unit 0 is chosen again at the end.
    pipe_->SetTexUnit(i);
    DPipe::TexUnit &u = pipe_->CurrentUnit();
    u.DisableTexture2D();
    u.DisableTexCoordArray();
    u.DisableCubeMap();
    for (int c = 0; c < 4; c++) u.Disable(c);
    pipe_->SetTexEnvMode(GL_MODULATE);
  }
  pipe_->SetTexUnit(0);
}

// Reads back whatever matrices OpenGL holds now, so it must run while the finished frame's camera
// is still loaded.
void WorldRenderer::StorePreviousMatrices() {
  glGetFloatv(GL_MODELVIEW_MATRIX, previousModelView_.m);
  glGetFloatv(GL_PROJECTION_MATRIX, previousProjection_.m);
}

void WorldRenderer::ResetState() {
  ResetTextureUnits();
  pipe_->SetTexEnvMode(GL_MODULATE);
  pipe_->DisableClientState(DPipe::VERTEX_ARRAY);
  pipe_->DisableClientState(DPipe::NORMAL_ARRAY);
  pipe_->DisableClientState(DPipe::COLOR_ARRAY);
  pipe_->DisableClientState(DPipe::TANGENT_ARRAY);
  pipe_->Enable(DPipe::DEPTH_WRITE);
  pipe_->Disable(DPipe::LIGHTING);
  pipe_->Disable(DPipe::FOG);
  pipe_->SetDepthFunc(GL_LEQUAL);
  pipe_->Disable(DPipe::BLEND);
  // Set even though blending was just disabled, so code that later enables it starts from ordinary
  // alpha blending.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe_->Disable(DPipe::DEPTH_TEST);
  if (options_ & PREVIOUS_MATRICES) StorePreviousMatrices();
}

// False means more renders are needed before the picture may be shown.
bool WorldRenderer::AccumulateFrame() { return motionBlur_->IsFrameComplete(); }
