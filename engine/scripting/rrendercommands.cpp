/*
 * Runs the console's rendering commands, many of them by reaching through RCTX->scene to the
 * renderer and on to motion blur, the distorter and the masker. Any of these links may be null;
 * the helpers pass that on and the command then changes nothing. Map, particle definition and view
 * requests go to the scripting world instead.
 */
#include "engine/scripting/rrendercommands.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rscriptingworld.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/display/ddistorter.h"
#include "kzm/display/dedgeblend.h"
#include "kzm/display/dmasker.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"
#include "world/nodes/worldbillboardnode.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/renderer/worldmotionblur.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <cstring>
#include <string>

namespace {

constexpr int BLUR_METHOD = 18, BLUR_ALPHA = 22, SPAWN_ARGS = 16;

// Null without a scene, and also when the scene's renderer is of another class, since the pointer
// cast then fails quietly.
WorldRenderer *Renderer() {
  return RCTX->scene ? dynamic_cast<WorldRenderer *>(RCTX->scene->GetRenderer()) : nullptr;
}

WorldMotionBlur *MotionBlur() {
  WorldRenderer *r = Renderer();
  return r ? r->GetMotionBlur() : nullptr;
}

bool SetRendererOption(unsigned bit, bool on) {
  // Reading the options and writing them back keeps the other bits: turning triangles off leaves
  // wireframe painting as it was.
  if (WorldRenderer *r = Renderer())
    r->SetOptions(on ? r->GetOptions() | bit : r->GetOptions() & ~bit);
  return true;
}

bool SetPhysicsWireframe(bool on) {
  RCTX->debugSwitches = on ? RCTX->debugSwitches | RDBG_WIRE_PHYSICS
                           : RCTX->debugSwitches & ~uint32_t(RDBG_WIRE_PHYSICS);
  return true;
}

// The distortion grid's editor or the mask's; one editor at a time takes
// the mouse, so neither starts while the other edits.
bool StartEditor(bool grid) {
  // A tool that is missing counts as not editing, so it cannot block the other one. A request
  // refused here gives no message.
  WorldMotionBlur *blur = MotionBlur();
  DDistorter *distorter = blur ? blur->GetDistorter() : nullptr;
  DMasker *masker = blur ? blur->GetMasker() : nullptr;
  if (grid && distorter && !(masker && (masker->GetFlags() & DMasker::EDIT)))
    distorter->EnterEdit();
  if (!grid && masker && !(distorter && (distorter->GetFlags() & DDistorter::EDIT)))
    masker->EnterEdit();
  return true;
}

// A real after the next blank from p, and p past it; false when the text
// ends first.
bool NextReal(const char *&p, float *out) {
  // The search starts at p itself. In "smoke 1 2 3" the first call skips the name and leaves p on
  // the 1; the next finds the blank behind it and reads 2. On failure p becomes null, so no
  // further call may follow.
  p = strchr(p, ' ');
  if (!p) return false;
  *out = vkCommandFloat(++p, 0);
  return true;
}

// The engine is held still while the programs and shader files are read
// again, then left as it was.
bool ReloadShaders(bool all) {
  RScriptingSession &session = vkScriptingSession();
  // Remembered so that a session that was already paused stays paused after the reload.
  const bool wasPaused = session.IsPaused();
  session.Pause(true);
  if (DGPUShaderManager *programs = kzmGetGPUShaderManager()) programs->ReloadAll();
  if (all) {
    // Track and cars follow the programs and are touched only by a full reload. The cast gives
    // null for no track or for a track of another kind, and null cars are skipped.
    RTrack *track = vkGetTrack();
    if (auto *vrml = dynamic_cast<RTrackVRML *>(track)) vrml->LoadShaderFile();
    for (int i = 0; i < RCTX->GetCarCount(); i++)
      if (RCar *car = RCTX->GetCar(i)) car->LoadShaders();
  }
  session.Pause(wasPaused);
  RCTX->ConsolePrint(all ? "All shaders/gpushaders reloaded.\n" : "All gpushaders reloaded.\n");
  return true;
}

} // namespace

bool CmdRenderOff(const char *) { return SetRendererOption(WorldRenderer::PAINT_TRIANGLES, false); }

bool CmdRenderOn(const char *) { return SetRendererOption(WorldRenderer::PAINT_TRIANGLES, true); }

bool CmdWireframeOn(const char *) {
  return SetRendererOption(WorldRenderer::PAINT_WIREFRAME, true);
}

bool CmdWireframeOff(const char *) {
  return SetRendererOption(WorldRenderer::PAINT_WIREFRAME, false);
}

bool CmdWireframePhysOn(const char *) { return SetPhysicsWireframe(true); }

bool CmdWireframePhysOff(const char *) { return SetPhysicsWireframe(false); }

bool CmdMotionBlurMethod(const char *line) {
  if (WorldMotionBlur *blur = MotionBlur()) blur->SetMethod(vkCommandInt(line, BLUR_METHOD));
  return true;
}

bool CmdMotionBlurAlpha(const char *line) {
  if (WorldMotionBlur *blur = MotionBlur()) blur->SetBlurAlpha(vkCommandFloat(line, BLUR_ALPHA));
  return true;
}

bool CmdDistortEdit(const char *) { return StartEditor(true); }

bool CmdDistortSave(const char *) {
  WorldMotionBlur *blur = MotionBlur();
  DDistorter *grid = blur ? blur->GetDistorter() : nullptr;
  // Nothing is written or announced unless both the grid and the main settings exist.
  if (!grid || !RCTX->info) return true;
  RCTX->ConsolePrint("Saving distortion settings.");
  grid->SaveSettings(RCTX->info, "renderer.motion_blur.distorter");
  return true;
}

bool CmdMaskEdit(const char *) { return StartEditor(false); }

bool CmdEdgeTestOn(const char *) {
  if (DEdgeBlend *edge = RCTX->scene ? RCTX->scene->GetEdgeBlend() : nullptr)
    edge->EnableTestPattern();
  return true;
}

bool CmdEdgeTestOff(const char *) {
  if (DEdgeBlend *edge = RCTX->scene ? RCTX->scene->GetEdgeBlend() : nullptr)
    edge->DisableTestPattern();
  return true;
}

bool CmdEnvMapRender(const char *) {
  if (vkGetScriptingWorld().RerenderEnvMap())
    RCTX->ConsolePrint("Rerendering envmap\n");
  else
    RCTX->ConsolePrint("** Envmap render_once is not on!\n");
  return true;
}

bool CmdTrackMapSave(const char *) {
  vkGetScriptingWorld().SaveTrackMap();
  RCTX->ConsolePrint("Envmap will be saved in data/dump/track*.tga on next render.\n");
  return true;
}

bool CmdWorldPrint(const char *) {
  if (RCar *car = RCTX->GetFocusCar()) {
    // The node may be null: it is then printed as a null pointer with visible 0. The scene's tree
    // is dumped even without a focus car.
    const WorldNode *node = car->groupNode;
    qmsg("Car group node: %p (visible %d)\n", static_cast<const void *>(node),
         node && node->IsVisible() ? 1 : 0);
  }
  if (RCTX->scene) RCTX->scene->DumpTree("world");
  return true;
}

bool CmdParticlesSpawn(const char *line) {
  const char *args = vkCommandRest(line, SPAWN_ARGS);
  const char *blank = strchr(args, ' ');
  if (!blank) return true;
  // The name is copied out because the lookup takes a terminated string, while args runs on into
  // the coordinates.
  const std::string id(args, size_t(blank - args));
  WorldParticleEmitter *system = RCTX->FindParticleSystem(id.c_str());
  if (!system) return true;
  DVector3 at;
  const char *p = args;
  // The || chain reads x, y and z in order and stops at the first missing one, so an incomplete
  // position spawns nothing.
  if (!NextReal(p, &at.x) || !NextReal(p, &at.y) || !NextReal(p, &at.z)) return true;
  system->Spawn(at, nullptr, nullptr, -1);
  return true;
}

bool CmdReloadShaders(const char *) { return ReloadShaders(true); }

bool CmdReloadGPUShaders(const char *) { return ReloadShaders(false); }

bool CmdReloadParticles(const char *) {
  vkGetScriptingWorld().ReloadParticles();
  return true;
}

bool CmdReloadGlobalViews(const char *) {
  vkGetScriptingWorld().LoadGlobalViews();
  return true;
}
