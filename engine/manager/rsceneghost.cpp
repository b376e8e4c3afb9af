// The ghost car: posed every step from the playback ghost at the local car's
// lap time, while the local car's lap is recorded into the recording ghost.
#include "engine/manager/rscene.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rmanager.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "vendax/core/log.h"

void RScene::StepGhost() {
  RCar *local = nullptr;
  for (int i = 0; i < carCount && !local; i++)
    if (!cars[i]->IsNetworkCar()) local = cars[i];
  RRace *race = manager_.race;
  const int t = local && race ? race->GetRaceStatus()->GetCurrentLapTime(local) : 0;

  const RGhost *play = playbackGhost;
  if (ghostCar->IsNetworkCar()) {
    // Another machine poses it; here it is only shown or hidden.
    if (play && play->GetLapTime() > 0 && play->IsEnabled())
      ghostCar->Show();
    else
      ghostCar->Hide();
    return;
  }
  if (play && t > 0 && play->GetKeyCount() > 0 && play->IsEnabled()) {
    ghostCar->Show();
    RGhostKey key;
    playbackGhost->GetKeyAt(t, key);
    playbackGhost->ApplyKey(key, ghostCar);
  } else {
    ghostCar->Hide();
  }
  if (recordGhost && local && recordGhost->IsKeyTime(t)) {
    RGhostKey key;
    recordGhost->MakeKey(local, key);
    recordGhost->Record(t, key);
  }
}

void RScene::KeepRecordingAsBest() {
  if (!bestOfHeatGhost || !recordGhost) return;
  RStepLock lock; // the step records into it
  if (bestOfHeatGhost->GetKeyCount() == 0 && recordGhost->GetKeyCount() > 0)
    bestOfHeatGhost->CopyFrom(*recordGhost);
}

RCar *RScene::MakeGhostCar(const char *carName) {
  RCar *car = new RCar(carName, RCAR_GHOST);
  if (!car->Load()) {
    qdbg("Can't load ghost car '%s'; ghost recording won't work\n", carName);
    delete car;
    return nullptr;
  }
  car->Hide(); // until there is a lap to drive
  RCar *old;
  {
    // Swapped between steps: the step poses the ghost car.
    RStepLock lock;
    old = ghostCar;
    ghostCar = car;
    if (!playbackGhost) playbackGhost = new RGhost;
    if (!recordGhost) recordGhost = new RGhost;
    if (!bestOfHeatGhost) bestOfHeatGhost = new RGhost;
  }
  delete old;
  return car;
}
