// The manager's smaller services: loading a track, the AI lines, ghost laps,
// the strict-mode exit, the file search path, re-reading the settings, the
// mirror mode and the stability trace. Where one of them leaves something
// out (the network on re-reading the settings, the profiler's and the
// replay's lines of the trace) a comment at that place says so.
#include "engine/manager/rmanager.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/rscriptmanager.h"

#include "engine/car/rcar.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rwheel.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rtracklook.h"
#include "engine/track/rbestline.h"
#include "engine/track/rdrawsplineedge.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrackvrml.h"
#include "engine/track/replay/rreplay.h"
#include "kzm/gl/dglobal.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/core/log.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/qinfo.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// The 3D library's flag of strict mode (dev.strict), set by the host.
constexpr uint32_t DGLOBAL_STRICT = 0x10;
const char *const LAST_ERRORS_FILE = "QLOG_LAST.txt";

} // namespace

bool RManager::LoadTrack(const char *name, LoadProgress progress) {
  if (!name) name = "";
  const char *current = track_ ? track_->GetName() : nullptr;
  if (current && strcmp(current, name) == 0) {
    if (IsStrict()) CheckStrictExit();
    return true;
  }
  const bool loaded = ReplaceTrack(name, progress);
  if (!loaded) {
    std::string text = std::string("Can't load track '") + name + "'";
    qerr("%s", text.c_str());
    RCTX->ConsolePrint("%s\n", text.c_str());
    if (!serverSettings || !serverSettings->GetBool("global.enable", false))
      QMessageBox("Error", text.c_str(), 1);
  }
  if (IsStrict()) CheckStrictExit();
  return loaded;
}

bool RManager::ReplaceTrack(const char *name, LoadProgress progress) {
  if (!name) name = "";
  if (QCanvas *canvas = GetMainCanvas()) canvas->Select();
  bool loaded;
  {
    // The steps query the track and collide with its body: none runs while
    // one track goes and the next is built, and none finds a wheel still
    // holding a surface of the old one.
    RStepLock lock;
    auto next = std::make_unique<RTrackVRML>();
    next->SetName(name);
    PutTrack(std::move(next));
    loaded = LoadTrackObject(progress);
  }
  if (loaded) FinishTrackLoad();
  return loaded;
}

bool RManager::LoadCurrentTrack(LoadProgress progress) {
  if (QCanvas *canvas = GetMainCanvas()) canvas->Select();
  bool loaded;
  {
    RStepLock lock;
    loaded = LoadTrackObject(progress);
  }
  if (loaded) FinishTrackLoad();
  return loaded;
}

void RManager::SetTrack(std::unique_ptr<RTrack> next) {
  RStepLock lock;
  PutTrack(std::move(next));
  // Neither the race nor a wheel keeps anything of the track that went.
  ResetCarSurfaces();
  if (race) race->GetRaceStatus()->SetTrack(track_.get());
}

void RManager::PutTrack(std::unique_ptr<RTrack> next) {
  // What scripts hold of the old track reads null from now on.
  if (scriptManager && track_) scriptManager->GetHandles()->ForgetOwner(track_.get());
  track_ = std::move(next);
}

bool RManager::LoadTrackObject(LoadProgress progress) {
  auto *next = dynamic_cast<RTrackVRML *>(track_.get());
  if (!next) return false;
  next->SetScene(worldScene, shaderPath.GetCString());
  next->loadProgress = progress;
  // The materials first: the track's shaders and faces take their groups.
  if (materialManager) {
    materialManager->LoadMaterials(next->GetTrackDir());
    next->materialLookup = [](const char *material) {
      return RMGR && RMGR->materialManager ? RMGR->materialManager->FindMaterial(material) : 0;
    };
  }
  RCTX->carsLoaded = 0;
  const bool loaded = next->Load();
  if (!loaded) PutTrack(nullptr);
  ResetCarSurfaces();
  // The race counts its timelines on the new track at once, not at its
  // next frame, and never on the one just deleted.
  if (race) race->GetRaceStatus()->SetTrack(track_.get());
  return loaded;
}

void RManager::FinishTrackLoad() {
  RTrack *track = track_.get();
  track->loadProgress = nullptr;
  if (replay) replay->SetTrackName(track->GetName());
  {
    // The weather it sets is the steps' own.
    RStepLock lock;
    vkApplyTrackLook(track);
  }
  // Its sound sources play through the audio manager from now on.
  track->OpenSoundOutputs();
  // A running engine steps on the new track at once; a paused one when it
  // is unpaused.
  if (time && time->IsRunning()) physics->Start();
  // The track's scripts (the track sits below the manager and can't load
  // them itself), once there is a script manager to take them.
  if (scriptManager && info->GetBool("scripts.auto_load", true)) LoadTrackScripts(false);
}

void RManager::ResetCarSurfaces() {
  if (!scene) return;
  for (int i = 0; i < scene->GetCarCount(); i++)
    if (RCar *car = scene->GetCar(i))
      for (int w = 0; w < car->wheelCount; w++) car->wheel[w]->surfaceInfo.Reset();
}

void RManager::ReloadAILines() {
  if (!scene) return;
  ResetCarSurfaces();
  for (int i = 0; i < scene->GetCarCount(); i++)
    if (RCar *car = scene->GetCar(i); car && car->robot) car->robot->InitAILines();
  // The best line and the road edges are built again from the new lines on
  // their next paint.
  if (track_) {
    track_->GetBestLine()->Free();
    track_->GetSplineEdge()->Free();
  }
}

void RManager::GhostStartFinish(int lapTime) {
  qmsg("GhostStartFinish(laptime %d)\n", lapTime);
  RGhost *record = scene ? scene->recordGhost : nullptr;
  if (!record || (scene->ghostFlags & 1)) return;
  RGhost *play = scene->playbackGhost, *best = scene->bestOfHeatGhost;
  // With the steps on their thread the crossing comes here from the frame,
  // while a step may be posing the ghost car from the playback keys.
  RStepLock lock;
  qmsg("Ghost laptime: %d, current car lapTime %d, best of heat lapTime: %d", lapTime,
       play ? play->GetLapTime() : 0, best ? best->GetLapTime() : 0);
  if (best && (best->GetLapTime() == 0 || best->GetLapTime() > lapTime)) {
    qmsg("GhostBestOfHeat: best lap sofar; use as ghost lap for saving.\n");
    record->SetLapTime(lapTime);
    best->CopyFrom(*record);
  }
  if (play && (play->GetLapTime() == 0 || play->GetLapTime() > lapTime)) {
    qmsg("GhostPlayBack: best lap sofar; use as ghost lap for playback.\n");
    record->SetLapTime(lapTime);
    play->CopyFrom(*record);
  }
  record->ResetRecording();
}

bool RManager::IsStrict() const { return kzmGetDGlobal()->flags & DGLOBAL_STRICT; }

void RManager::CheckStrictExit() {
  bool strict = IsStrict();
  if (!strict && !(info && info->GetBool("dev.log_last", false))) return;
  if (!qlog_last_written()) return;
  if (strict)
    QMessageBox("Strict mode",
                "Errors and/or warnings occurred, program will exit and display problems.\n"
                "This is due to strict mode; see dev.strict in velkor.ini.",
                1);
  else
    QMessageBox("Errors",
                "Errors and/or warnings occurred, program will exit and display problems.\n"
                "See also dev.log_last in velkor.ini.",
                1);
  qlog_last_close();
  // Nobody is there to read it in a run without a person.
  if (!PIsHeadless()) QNotePad(LAST_ERRORS_FILE);
  if (app) app->Exit(0);
  QExit(0);
}

void RManager::SetSearchPath(const char *folder) {
  QPath &path = kzmGetDGlobal()->texturePath;
  path.Clear();
  path.Add(folder);
  path.Add(shaderPath.GetCString());
}

void RManager::ResetSearchPath() { kzmGetDGlobal()->texturePath.Clear(); }

void RManager::ForceIni() {
  qmsg("RManager:ForceIni()\n");
  CloseInis();
  OpenInis();
  qmsg("- expectedCars is now %d\n", info->GetInt("race.expected_cars", 0));
  // The network is not made again here: a changed network setting takes
  // effect at the next start.
  for (RDriverProfile *profile : driverProfiles)
    if (profile) profile->Load();
  LoadAssists();
}

void RManager::CycleMirror() {
  const uint32_t both = RMF_SIMPLE_MIRROR | RMF_TEXTURE_MIRROR;
  const char *mode;
  if (RCTX->flags & RMF_SIMPLE_MIRROR) {
    RCTX->flags &= ~both;
    // The scene clears its mirror texture here (RScene::RenderMirrorTexture).
    mode = "OFF";
  } else if (RCTX->flags & RMF_TEXTURE_MIRROR) {
    RCTX->flags |= both;
    mode = "FULL";
  } else {
    RCTX->flags |= RMF_TEXTURE_MIRROR;
    mode = "TEXTURE ONLY";
  }
  RCTX->ConsolePrint("Mirror set to %s\n", mode);
}

int RManager::StabilityTrace() {
  if (nextStabilityTrace == 0) return 0;
  int now = time->GetSimTime();
  if (now < nextStabilityTrace) return nextStabilityTrace;
  // The profiler's share of section 0 and the focus car's lap are not read
  // yet: both print as 0.
  float physicsShare = 0;
  int laps = 0;
  qdbg("Stability: simTime=%d.%02d:%02d.%03d, CPU_Phy=%.2f%%, laps=%d", now / 3600000,
       now / 60000 % 60, now / 1000 % 60, now % 1000, double(physicsShare), laps);
  // A recording replay's line ("Replay: firstOff=%d, curOff=%d, memUsg=%dKb,
  // firstFrTm=%d") is not printed yet.
  int interval = info->GetInt("stability.trace_interval", 0);
  nextStabilityTrace += interval;
  return interval;
}
