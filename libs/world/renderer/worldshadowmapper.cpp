/*
 * Draws the scene's depth as seen along the light direction into one texture with a tile per
 * split, for the colour pass to test against. LoadSettings fills the profile slots and gives each
 * profile its map. Render then takes the profile the camera asks for, moves the split cameras,
 * redraws the splits that are due and stores a texture matrix for each of them. BindShadowMap and
 * GetSplitTextureMatrices hand the result to the colour pass, so they belong after Render. The
 * current profile's frame counter decides which splits are redrawn, and a profile without splits
 * due keeps its old depth.
 */
#include "world/renderer/worldshadowmapper.h"

#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qglcheck.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <string>

namespace {
// Null while the global holds no shader manager, so callers test the result before use.
DGPUShaderManager *Manager() {
  return kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
}
constexpr float RAD_TO_DEG = 57.29578f;
constexpr float PI = 3.14159265358979f;
} // namespace

WorldShadowMapProfile::~WorldShadowMapProfile() { delete map; }

// At counter 0 every split is due, which fills a new or long unused map at once. After that,
// period 3 with offset 1 is due at counters 2, 5, 8 and so on. The period must not be 0, as it is
// the divisor.
bool WorldShadowMapProfile::IsDue(int k) const {
  return frameCounter == 0 ||
         unsigned(renderOffsets[k] + frameCounter) % unsigned(renderPeriods[k]) == 0;
}

WorldShadowMapper::WorldShadowMapper(WorldScene *s, WorldRenderer *r) : renderer_(r), scene_(s) {}

// The cast gives null when the scene's renderer is of another type, which is why the methods test
// renderer_ before using it.
WorldSceneShadowMapper *WorldShadowMapper::Make(WorldScene *s) {
  return new WorldShadowMapper(s, dynamic_cast<WorldRenderer *>(s->GetRenderer()));
}

WorldShadowMapper::~WorldShadowMapper() {
  DeleteProfiles();
  if (DGPUShaderManager *m = Manager()) {
    m->Release(&debugFragmentShader_);
    m->Release(&debugVertexShader_);
  }
}

// The slots are nulled because LoadProfiles reuses a slot that is not null, and current_ is
// cleared because it points into them.
void WorldShadowMapper::DeleteProfiles() {
  for (WorldShadowMapProfile *&p : profiles_) {
    delete p;
    p = nullptr;
  }
  profileCount_ = 0;
  current_ = nullptr;
}

void WorldShadowMapper::LoadSettings(QInfo *info, const char *prefix) {
  LoadSettings(info, prefix, renderer_ ? renderer_->GetShaderFolder() : "");
}

void WorldShadowMapper::LoadSettings(QInfo *info, const char *prefix, const char *shaderFolder) {
  std::string p(prefix);
  if (info->GetBool((p + ".enable").c_str(), false))
    flags_ |= ENABLED;
  else
    flags_ &= ~uint32_t(ENABLED);
  if (info->GetBool((p + ".debug").c_str(), false))
    flags_ |= DEBUG;
  else
    flags_ &= ~uint32_t(DEBUG);
  debugSize_ = info->GetInt((p + ".dbgsize").c_str(), 128);
  slopeBias_ = info->GetFloat((p + ".slope_bias").c_str(), 2.0f);
  depthBias_ = info->GetFloat((p + ".depth_bias").c_str(), 4.0f);
  // Has to come before the test below, since it clears ENABLED when no profile is defined. The
  // test on debugFragmentShader_ then keeps a second reading of the settings from attaching the
  // programs again.
  LoadProfiles(info, prefix);
  // Like the renderer's own programs: no folder set, no programs (the
  // overlay then draws the map without one).
  if (!(flags_ & ENABLED) || debugFragmentShader_ || !shaderFolder || !*shaderFolder) return;
  if (DGPUShaderManager *m = Manager()) {
    std::string folder(shaderFolder);
    debugFragmentShader_ = m->AttachFragmentShader((folder + "/shadowmap_debug_f.cg").c_str());
    debugVertexShader_ = m->AttachVertexShader((folder + "/shadowmap_debug_v.cg").c_str());
  }
}

// Reads profile0, profile1 and so on up to the first missing number, so profiles after a gap are
// not found. Slots from an earlier reading are refilled in place, which keeps current_ pointing at
// a live profile.
void WorldShadowMapper::LoadProfiles(QInfo *info, const char *prefix) {
  if (!(flags_ & ENABLED)) return;
  int count = 0;
  std::string path = std::string(prefix) + ".profile0";
  while (info->PathExists(path.c_str())) {
    if (count > MAX_PROFILES - 1) {
      qwarn("WorldShadowMapper::LoadProfiles() Maximum number of profiles reached (%d), skipping "
            "profiles.",
            count);
      break;
    }
    if (!profiles_[count]) profiles_[count] = new WorldShadowMapProfile();
    WorldShadowMapProfile *pr = profiles_[count];
    auto key = [&](const char *k, int n = -1) {
      return path + k + (n >= 0 ? std::to_string(n) : std::string());
    };
    info->GetString(path.c_str(), pr->name, "<empty_profile>");
    if (pr->name.IsEmpty()) pr->name = "<empty_profile>";
    pr->flags =
        info->GetBool(key(".debug").c_str(), false) ? uint32_t(WorldShadowMapProfile::DEBUG) : 0;
    int splits = info->GetInt(key(".splits").c_str(), 1);
    // Values outside 1 to 4 fall back to 1 and are not clamped: 5 splits become 1, not 4.
    pr->splits = uint16_t(splits <= 0 || splits > 4 ? 1 : splits);
    pr->mapSize = uint16_t(info->GetInt(key(".mapsize").c_str(), 1024));
    for (int k = 0; k < 4; k++) {
      pr->splitDistances[k] = float(info->GetInt(key(".splitdist", k).c_str(), 10 * k));
      pr->splitCorrections[k] = info->GetFloat(key(".splitcor", k).c_str(), 0.0001f);
      int offset = info->GetInt(key(".splitrenderoffset", k).c_str(), 0);
      pr->renderOffsets[k] = uint16_t(offset < 0 ? 0 : offset);
      int jump = info->GetInt(key(".splitrenderjump", k).c_str(), 1);
      // The setting counts the frames skipped between two redraws: 0 gives period 1, every frame,
      // and 2 gives period 3.
      pr->renderPeriods[k] = uint16_t(jump < 0 ? 1 : jump + 1);
      // Only splits in use count here. The flag makes Render clear tile by tile, so that a skipped
      // split keeps its depth.
      if (k < pr->splits && pr->renderPeriods[k] > 1)
        pr->flags |= WorldShadowMapProfile::PARTIAL_REFRESH;
    }
    pr->frameCounter = 0;
    for (int k = 0; k < 4; k++) {
      DCamera &c = pr->splitCameras[k];
      c.method = DCamera::METHOD_YPR;
      c.vx = c.vy = 0;
      c.vwid = c.vhgt = pr->mapSize;
      c.to.Set(0, 0, -10000);
      c.nearZ = 9700;
      c.farZ = 10200;
      // A tiny angle seen from 10000 units away makes the projection nearly parallel, as a
      // directional light needs. A split distance of 30 gives about 0.17 degrees. The near and far
      // planes leave a depth range of 500 units.
      c.fov = std::atan2(pr->splitDistances[k], 10000.0f) * RAD_TO_DEG;
      pr->splitFovs[k] = c.fov;
      c.yaw = 0;
      c.pitch = 45;
      c.roll = 90;
      c.distance = 0;
    }
    if (!current_) current_ = pr;
    profileCount_ = count + 1;
    GenerateBufferObjects(count);
    count++;
    path = std::string(prefix) + ".profile" + std::to_string(count);
  }
  profileCount_ = count;
  if (count < 1) {
    qwarn("WorldShadowMapper::LoadProfiles: No CSM profiles defined. Disabling CSM.");
    flags_ &= ~uint32_t(ENABLED);
  }
}

void WorldShadowMapper::GenerateBufferObjects(int index) {
  WorldShadowMapProfile *pr = GetProfile(index);
  if (!(flags_ & ENABLED) || !pr) return;
  DFBOTexture *map = new DFBOTexture(pr->MapWidth(), pr->MapHeight(), 0, 0);
  // Only the depth texture is read later, so a colour buffer is added just for the ATI option.
  if (renderer_ && (renderer_->GetOptions() & WorldRenderer::ATI)) {
    map->SetColorBufferCount(1);
    map->SetInternalFormat(0x8055);
  } else {
    map->SetColorBufferCount(0);
  }
  map->Create();
  QCheckGLErrors("WorldShadowMapper GenerateBufferObjects()");
  // Settings read again reuse the slot: the previous map goes with it.
  delete pr->map;
  pr->map = map;
}

// Asking for the current profile again changes nothing, so Render can call this each time without
// disturbing the redraw periods. A real switch resets the counter, because the other profile's map
// may hold old depth.
void WorldShadowMapper::EnableProfile(int index) {
  if (index < 0 || index >= profileCount_) {
    qwarn("WorldShadowMapper::EnableProfile: Profile %d does not exist.", index);
    return;
  }
  if (current_ == profiles_[index]) return;
  current_ = profiles_[index];
  current_->frameCounter = 0;
}

int WorldShadowMapper::FindProfile(const char *name) const {
  for (int i = 0; i < profileCount_; i++)
    if (profiles_[i]->name == name) return i;
  return -1;
}

// Angles in radians; only the ratios of the components matter, so the direction need not have unit
// length. For (1, 1, 0) the heading is 2 PI - PI / 2, about 4.71, and the elevation PI / 4.
void WorldShadowMapper::LightAngles(const float *d, float &heading, float &elevation) {
  heading = 2 * PI - std::atan2(d[0], d[2]);
  elevation = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
}

// Puts each split's camera a little ahead of the focus and rounds its position to whole shadow
// texels in light space. Without the rounding, shadow edges would crawl as the camera moves. Focus
// values other than 0 and 1 leave the focus at the origin.
void WorldShadowMapper::UpdateSplitCameras() {
  if (!camera_ || !current_) return;
  DVector3 f(0, 0, 0);
  if (camera_->focus == 0)
    camera_->GetFrom(f);
  else if (camera_->focus == 1)
    camera_->GetTo(f);
  float heading, elevation;
  LightAngles(scene_->GetEnvironment()->shadowLightDirection, heading, elevation);
  camera_->InstallState();
  DMatrix4 v = camera_->view;
  // Eye-space offsets to world space around the focus.
  for (int r = 0; r < 3; r++)
    for (int c = r + 1; c < 3; c++) std::swap(v.m[c * 4 + r], v.m[r * 4 + c]);
  v.m[12] = f.x, v.m[13] = f.y, v.m[14] = f.z;
  float a = std::fabs(std::sin(elevation));
  DMatrix4 l, inverse;
  l.FromEuler(heading, elevation, PI / 2);
  l.GetRigidInverse(inverse);
  for (int k = 0; k < current_->splits; k++) {
    DVector3 c, lc;
    // A quarter of the split distance ahead: 40 gives 10 units. The height is then set back to
    // that of the focus, so looking up or down does not lift the shadowed area.
    v.TransformPoint(DVector3(0, 0, -current_->splitDistances[k] / 4), c);
    c.y = f.y;
    l.TransformPoint(c, lc);
    // World size of one texel: distance 40 over 1024 texels is about 0.039, and a light-space y of
    // 1.0 becomes about 0.977. The x step shrinks by the same factor that is used as the aspect
    // below. A zero step (split distance 0, or a light on the horizon) is skipped, because fmod by
    // zero gives NaN.
    float t = current_->splitDistances[k] / float(current_->mapSize);
    if (t * a != 0) lc.x -= std::fmod(lc.x, t * a);
    if (t != 0) {
      lc.y -= std::fmod(lc.y, t);
      lc.z -= std::fmod(lc.z, t);
    }
    inverse.TransformPoint(lc, c);
    DCamera &s = current_->splitCameras[k];
    s.from = c;
    s.roll = 90;
    s.yaw = heading * RAD_TO_DEG;
    s.pitch = elevation * RAD_TO_DEG;
    s.aspect = a;
  }
}

void WorldShadowMapper::Render() {
  if (!(flags_ & ENABLED) || !camera_) return;
  int wanted = camera_->sm_profile;
  // A missing profile only causes a warning; the current one stays in use.
  if (wanted < 0 || wanted >= profileCount_)
    qwarn("WorldShadowMapper::EnableProfile: Profile %d does not exist.", wanted);
  else
    EnableProfile(wanted);
  if (!current_ || !current_->map) return;
  QGLContext *context = QGLContext::GetCurrent();
  DPipe *pipe = scene_->GetPipe();
  if (!context || !pipe) return;
  QFBOTarget *draw = context->GetDrawFBO(), *read = context->GetReadFBO();
  context->BindFBO(current_->map, 0);
  if (!(current_->flags & WorldShadowMapProfile::PARTIAL_REFRESH)) {
    // glClear obeys the depth write mask, so writing has to be on first.
    pipe->Enable(DPipe::DEPTH_WRITE);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  UpdateSplitCameras();
  pipe->CurrentUnit().DisableTexture2D();
  pipe->Disable(DPipe::LIGHTING);
  scene_->ResetRenderCounts();
  // Column by column, this maps clip coordinates from -1..1 to 0..1: -1 * 0.5 + 0.5 is 0. The
  // stored matrices therefore give a position within the split's own tile, not within the whole
  // map.
  static const float BIAS[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
  DMatrix4 bias;
  for (int i = 0; i < 16; i++) bias.m[i] = BIAS[i];
  int ms = current_->mapSize;
  // Every depth written is pushed back by the bias (the shadow pass turns
  // the offset on for every block); the values are put back afterwards for
  // the colour pass's offset blocks.
  float offset[2];
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset[0]);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset[1]);
  glPolygonOffset(slopeBias_, depthBias_);
  for (int k = 0; k < current_->splits; k++) {
    // A skipped split also keeps its old texture matrix. It must, since UpdateSplitCameras has
    // already moved the camera while the tile still shows the earlier view.
    if (!current_->IsDue(k)) continue;
    if (current_->flags & WorldShadowMapProfile::PARTIAL_REFRESH) {
      pipe->Enable(DPipe::DEPTH_WRITE);
      // glClear ignores the viewport; without the scissor it would wipe the other splits' tiles
      // too.
      glEnable(GL_SCISSOR_TEST);
      glScissor(current_->TileX(k), current_->TileY(k), ms, ms);
      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }
    DCamera &c = current_->splitCameras[k];
    scene_->Collect(&c);
    glViewport(current_->TileX(k), current_->TileY(k), ms, ms);
    DMatrix4 pv;
    pv.SetProduct(c.projection, c.view);
    current_->textureMatrices[k].SetProduct(bias, pv);
    if (renderer_) renderer_->RenderShadowDepth();
    scene_->ResetRenderCounts();
  }
  // Counted after the loop, so that all splits see the same value, and 0 on the first pass.
  current_->frameCounter++;
  glPolygonOffset(offset[0], offset[1]);
  glBindTexture(GL_TEXTURE_2D, 0);
  pipe->CurrentUnit().EnableTexture2D();
  pipe->Enable(DPipe::LIGHTING);
  context->BindDrawFBO(draw, 0);
  context->BindReadFBO(read, 0);
}

// A disabled mapper binds no map, so the programs must not look one up.
int WorldShadowMapper::GetSplitCount() const {
  return (flags_ & ENABLED) && current_ && current_->map ? current_->splits : 0;
}

// Not tied to ENABLED, unlike GetSplitCount; that count tells how many entries are in use.
const DMatrix4 *WorldShadowMapper::GetSplitTextureMatrices() const {
  return current_ ? current_->textureMatrices : nullptr;
}

void WorldShadowMapper::BindShadowMap() {
  if (!(flags_ & ENABLED) || !current_ || !current_->map) return;
  DPipe *pipe = scene_->GetPipe();
  pipe->SetTexUnit(7);
  glBindTexture(GL_TEXTURE_2D, current_->map->GetDepthTexture());
  // With comparison on, a lookup returns the result of the depth test instead of the depth. These
  // parameters stay with the texture object, not with unit 7.
  if (!renderer_ || !(renderer_->GetOptions() & WorldRenderer::ATI)) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  pipe->SetTexUnit(0);
}

// Draws the whole map, all tiles together, as a square of debugSize_ units from the origin of the
// projection in force.
void WorldShadowMapper::PaintDebug() {
  if ((flags_ & (ENABLED | DEBUG)) != (ENABLED | DEBUG) || !current_ || !current_->map) return;
  DPipe *pipe = scene_->GetPipe();
  DGPUShaderManager *m = Manager();
  pipe->SetTexUnit(0);
  glBindTexture(GL_TEXTURE_2D, current_->map->GetDepthTexture());
  // The colour pass left it comparing; read plainly, that gives no depth.
  // BindShadowMap sets the comparison again.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  if (m) {
    m->Unbind();
    if (debugFragmentShader_) m->Bind(debugFragmentShader_);
  }
  pipe->Enable(DPipe::TEXTURE_2D);
  pipe->Disable(DPipe::BLEND);
  glColor3f(1, 1, 1);
  float s = float(debugSize_);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(s, 0);
  glTexCoord2f(1, 1);
  glVertex2f(s, s);
  glTexCoord2f(0, 1);
  glVertex2f(0, s);
  glEnd();
  if (m) m->Unbind();
  pipe->SetTexUnit(0);
}
