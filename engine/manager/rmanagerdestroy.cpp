// RManager::Destroy: the engine torn down in a fixed order. Every pointer is
// cleared once its object is gone, and nothing that was not created is
// touched, so Destroy after a partial Init (or twice) is safe.
#include "engine/network/rlog.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rloadingindicator.h"
#include "engine/manager/rmanagercommands.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/rsmalllogs.h"

#include "engine/car/raudioset.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/car/rtyreanalysis.h"
#include "engine/car/rnetphysics.h"
#include "engine/core/rplugin.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/analyser/panalyzer.h"
#include "engine/controls/dashboards/pmoltix.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/controls/dashboards/rliveview.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/core/rtime.h"
#include "engine/core/raudio.h"
#include "engine/core/raudioproducer.h"
#include "engine/manager/rdspcounter.h"
#include "engine/manager/renv.h"
#include "engine/manager/rmusicmanager.h"
#include "engine/manager/rsun.h"
#include "engine/manager/rtod.h"
#include "engine/manager/rlevels.h"
#include "engine/manager/rmanagerrace.h"
#include "engine/manager/rmanagerscenehost.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/manager/vkloadingimage.h"
#include "engine/network/rlaplog.h"
#include "engine/network/rstatsclient.h"
#include "engine/scripting/rconsole.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/track/rtrack.h"
#include "engine/track/replay/rreplay.h"
#include "kzm/camera/dcamera.h"
#include "kzm/display/dframelock.h"
#include "kzm/display/dnvidia.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/render/dworld.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vaska/params/psystem.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qfont.h"
#include "vendax/core/language.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qthread.h"
#include "world/nodes/worldcallbacknode.h"
#include "world/nodes/worldforegroundnode.h"
#include "world/nodes/worldrainnode.h"
#include "world/nodes/worldskidmarknode.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

namespace {

template <class T> void Delete(T *&p) {
  delete p;
  p = nullptr;
}

// Gives back one reference; the texture goes with the last one.
void Release(DTexture *&texture) {
  if (texture && texture->Detach()) delete texture;
  texture = nullptr;
}

template <class T> void Release(T *&texture) {
  DTexture *t = texture;
  texture = nullptr;
  Release(t);
}

// A texture that shows a frame buffer's colour buffer: the frame buffer owns
// the GL texture, so the wrapper forgets it before it goes.
void ReleaseWrapper(DTexture *&texture, const char *name) {
  if (!texture) return;
  texture->SetTextureID(0);
  if (texture->Detach())
    delete texture;
  else
    qerr("RManager: bug deleting %s - detach should return true!?", name);
  texture = nullptr;
}

void ReleaseRef(int32_t &ref) {
  DGlobal *g = kzmGetDGlobal();
  if (ref && g->textureManager) g->textureManager->Release(&ref);
  ref = 0;
}

} // namespace

void RManager::Destroy() {
  if (!registered_) return;
  DestroySimulation();
  DestroyTrackAndSounds();
  DestroyPanelsAndFonts();
  DestroyLogsAndConsole();
  DestroyReplayAndTextures();
  DeleteAutoJoin();
  DestroyWorldScene();
  DestroyTablesAndWorld();
  UnhookEverything();
  initialised_ = false;
}

void RManager::DestroySimulation() {
  if (scriptManager) scriptManager->RemoveAllScripts();
  if (physics) physics->Stop();
  if (physics && RCTX->stepLock == physics->GetMutex()) RCTX->stepLock = nullptr;
  Delete(physics);
  // The network; the scene (with its cars), then its environment.
  DestroyNetwork();
  Delete(scene);
  vkDestroyRace(this);
  Delete(environment_);
  if (RCTX->physicsBridge == physicsBridge) RCTX->physicsBridge = nullptr;
  Delete(physicsBridge);
  Delete(levels);
  Delete(controllerEngine);
  delete[] controllerScratch;
  controllerScratch = nullptr;
  if (RCTX->time == time) RCTX->time = nullptr;
  Delete(time);
}

void RManager::DestroyTrackAndSounds() {
  // A track's skid marks are not saved into "data/tracks/<name>": they
  // last one session.
  PutTrack(nullptr);
  if (RCTX->skidmarks == skidmarkNode) RCTX->skidmarks = nullptr;
  if (skidmarkNode) Delete(skidmarkNode);
  // The materials' sounds go before the audio manager.
  if (RCTX->materials == materialManager) RCTX->materials = nullptr;
  Delete(materialManager);
  Delete(sun);
  for (int i = 0; i < SURFACE_SOUNDS; i++) {
    if (RCTX->surfaceSounds[i] == surfaceSounds[i]) RCTX->surfaceSounds[i] = nullptr;
    Delete(surfaceSounds[i]);
  }
  for (RAudioProducer *&impact : heavyImpacts) Delete(impact);
}

void RManager::DestroyPanelsAndFonts() {
  for (RSignalGraph *&graph : signalGraphs) Delete(graph);
  Delete(infoText);
  Delete(liveView);
  vkFreeConsoleSounds();
  if (RCTX->audio == audio) RCTX->audio = nullptr;
  Delete(audio);
  Delete(profiler);
  if (RCTX->textFont == defaultFont) RCTX->textFont = nullptr;
  Delete(defaultFont);
  Delete(largeFont);
  Delete(smallFont);
  Delete(defaultSmallFont);
  Delete(timeOfDay);
  if (envMapTexture && kzmGetDGlobal()->defaultEnvMap == envMapTexture)
    kzmGetDGlobal()->SetDefaultEnvMap(nullptr);
  Release(envMapTexture);
  Delete(performanceCounters);
  Delete(onScreenCounter); // stores its value into the settings, still open
  Delete(frameLock);
}

void RManager::DestroyLogsAndConsole() {
  // An engage still running would reach into a manager that is gone.
  if (engageThread && !engaged) WaitForEngage();
  Delete(engageThread);
  // The telemetry log finishes while the settings and the session's state
  // still say whether its run is to be saved.
  RStatsClient::SetRunLog(nullptr);
  Delete(telemetryLog);
  RLog::SetHost(nullptr);
  CloseInis();
  Delete(statisticsClient);
  vkSetLapLogHost(nullptr);
  Delete(quickLog);
  // The console is unhooked before it goes: its teardown must not print on
  // itself.
  Delete(musicManager);
  Delete(consoleEcho);
  if (RConsole *c = console) {
    console = nullptr;
    delete c;
  }
}

void RManager::DestroyReplayAndTextures() {
  ReleaseRef(rainTextureRef);
  ReleaseRef(secondTextureRef);
  Release(fadeOutTexture);
  delete loadingIndicator;
  loadingIndicator = nullptr;
  Release(replayButtonsTexture);
  // The replay's recorder goes before the replay, so that no car records
  // into it as it goes; then the real-time telemetry and the statistics lines.
  RCTX->Install(static_cast<RReplayRecorder *>(nullptr));
  Delete(replay);
  Delete(telemetryRT);
  Delete(statisticsLines);
  for (RDriverProfile *&profile : driverProfiles) Delete(profile);
}

void RManager::DestroyWorldScene() {
  Delete(camera);
  Delete(secondCamera);
  Delete(world);
  Delete(rainNode);
  Delete(foregroundNode);
  Delete(dialsNode);
  Delete(particleManager);
  if (worldScene &&
      kzmGetDGlobal()->renderer == static_cast<WorldRenderer *>(worldScene->GetRenderer()))
    kzmGetDGlobal()->renderer = nullptr;
  if (RCTX->scene == worldScene) RCTX->scene = nullptr;
  Delete(worldScene);
  Delete(sceneHost_);
  if (liveEnvMapTexture && kzmGetDGlobal()->liveEnvMap == liveEnvMapTexture)
    kzmGetDGlobal()->liveEnvMap = nullptr;
  ReleaseWrapper(liveEnvMapTexture, "liveEnvMap");
  Delete(liveEnvMap);
  ReleaseWrapper(mirrorFBOTexture, "fboMirrorTexture");
  Delete(mirrorFBO);
  Release(mirrorBitmapTexture);
}

void RManager::DestroyTablesAndWorld() {
  // The script language's tables; no network panel was made.
  Delete(scriptManager);
  Delete(curveSet);
  Delete(analyzer);
  Delete(stabilityAnalysis);
  Delete(motionPlugins);
  if (RCTX->language == language) RCTX->language = nullptr;
  Delete(language);
  Delete(fallbackLanguage);
  Delete(texts);
  if (RCTX->newtonWorld == newtonWorld) RCTX->newtonWorld = nullptr;
  Delete(newtonWorld);
  DestroyLinks();
  if (RCTX->parameterRoot == parameterRoot) RCTX->parameterRoot = nullptr;
  Delete(parameterRoot);
}

void RManager::UnhookEverything() {
  if (DGPUShaderManager *programs = kzmGetGPUShaderManager()) programs->ClearOptions();
  RDebugStatsExit();
  RDebugStatsSetHost(nullptr);
  vkSetScriptingHooks(nullptr);
  if (app && initialised_) app->RemoveKeyboardHandler(&RTOD::EditorKeyEvent);
  if (app && initialised_) app->RemoveKeyboardHandler(&vkAnalyzerEvent);
  if (app && initialised_) app->RemoveKeyboardHandler(&RKeyboardController::TrackKeyEvent);
  if (app && initialised_) app->RemoveKeyboardHandler(&RDebugStatsKeyEvent);
  RKeyboardController::ClearKeys();
  if (&RCTX->ControlsHost() == controlsHost_.get())
    RCTX->Install(static_cast<RControlsHost *>(nullptr));
  controlsHost_.reset();
  vkFreeShownImage();
}
