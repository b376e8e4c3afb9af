// Pausing and unpausing (the clock, the physics runner and the sound kept in
// step), breaking off a game, resetting the race and putting a car back on
// the track, with the race, the scene, the cars and the command scripts
// told in turn.
#include "engine/manager/rmanager.h"
#include "engine/scripting/rscriptfile.h"
#include "engine/manager/vkloadingimage.h"

#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/car/rnetphysics.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rresetplace.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "world/nodes/worldforegroundnode.h"
#include "engine/core/raudio.h"
#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/network/rmultiview.h"
#include "engine/track/race/rrace.h"
#include "platform/sound/soundsystem.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"

namespace {

// While paused nothing should be heard where the cars are.
void MoveListenerAway() {
  psnd::System *sound = QSampleGetSystem();
  if (!sound) return;
  psnd::Vector position{0, 10000, 0}, velocity{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
  sound->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
  sound->update();
}

} // namespace

bool RManager::Pause(bool pause) {
  bool wasRunning = time->IsRunning();
  if (pause && wasRunning) {
    physics->Stop();
    time->Stop();
    vkResetMotionTimers(controllerEngine);
    if (scene) scene->SaveResults();
    vkSetMasterVolume(0);
    // The sets fade to silence, so unpausing doesn't burst in at full load.
    if (scene)
      for (int i = 0; i < scene->GetCarCount(); i++)
        if (RCar *car = scene->GetCar(i)) car->ResetAudio();
    MoveListenerAway();
  } else if (!pause && wasRunning) {
    // The clock may run before any track (it starts with the engine): the
    // runner still has to start once a track is there.
    if (track_) physics->Start();
  } else if (!pause && !wasRunning) {
    if (track_) physics->Start();
    time->Start();
    // The motion platforms fade their cues in again. The sound comes back
    // only once every expected car and client is there; without a race
    // nobody is waited for.
    vkResetMotionTimers(controllerEngine);
    if (audio && (!race || race->AreAllClientsReady())) vkSetMasterVolume(audio->GetMasterVolume());
  }
  return wasRunning;
}

bool RManager::IsPaused() const { return !time || !time->IsRunning(); }

void RManager::BreakGame() {
  RStepLock lock;
  qmsg("RM:BreakGame\n");
  breakFlags |= BREAK_GAME;
  if (race) race->StartFadeOut();
  qmsg("RM:BreakGame RET\n");
}

void RManager::BreakGameHard() {
  qmsg("RM:BreakGameHard\n");
  if (!time->IsRunning()) Pause(false);
  if (multiview && !IsMultiviewSlave()) {
    qmsg("Stop MV slaves\n");
    multiview->SendBreak();
  }
  hardBreak = true;
  time->Stop();
  CheckStrictExit();
  qmsg("RM:BreakGameHard RET\n");
}

void RManager::ResetRace(bool showBlack) {
  RScriptFile("onreset", true);
  if (showBlack) vkShowImage("data/images/black.tga", false, 0, 1.0f);
  {
    // The cars go back to the grid: no step moves them meanwhile.
    RStepLock lock;
    if (scene) scene->ResetRace();
    if (race) race->StartSession();
    if (physicsBridge) physicsBridge->ResetRace();
  }
  RScriptFile("postreset", true);
}

void RManager::StartRaceEvent() {
  RStepLock lock;
  RCTX->ConsolePrint("Reset race event\n");
  if (race) race->StartEvent();
}

void RManager::ResetCar(RCar *car, float distance, bool keepPlace) {
  if (!scene) return;
  // The other cars' places are read as well as the car's own changed.
  RStepLock lock;
  if (!car) car = scene->GetFocusCar();
  RTrack *track = track_.get();
  if (!car || !track) return;
  RSplineRep *rep = track->GetSplineRep();
  const int lines = rep->GetLineCount();
  float carDistance = 0, segment = 0;
  if (lines > 0) {
    const RSplineLine *line = rep->GetLine(car->GetTrackNode() % lines);
    carDistance = line->distance;
    segment = line->segment;
  }
  // The other cars' track distances, in the scene's order.
  float others[RScene::MAX_CARS];
  int otherCount = 0;
  for (int i = 0; i < scene->GetCarCount(); i++) {
    RCar *other = scene->GetCar(i);
    if (!other || other == car) continue;
    others[otherCount++] = lines > 0 ? rep->GetLine(other->GetTrackNode() % lines)->distance : 0;
  }
  const float separation = RResetPlace::Separation();
  const float d = RResetPlace::Find(carDistance, segment, distance, keepPlace,
                                    track->GetTrackLength(), others, otherCount, separation);
  RCarPlace place;
  if (!track->GetSplinePosition(d, &place.from, &place.to, 0.5f)) return;
  car->controls.Clear();
  car->Warp(place, true);
  if (car == scene->GetFocusCar() && foregroundNode) {
    foregroundNode->SetAlpha(1);
    foregroundNode->FadeOut();
  }
}
