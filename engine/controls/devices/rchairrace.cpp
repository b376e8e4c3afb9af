// The race's part of the chair outputs: the dash link's place, splits, lap
// times, pace note and track name, and the live-timing messages of output
// type 6. Both read the current race (RRace::GetCurrent) and its host's
// track and driver names; without a race the fields keep what the packet
// was cleared to and no standings go out.
//
// The live timing is the GPS display's datagram, written by its own writer
// (RTrackPosPacket): the cars in standings order, each with its driver
// ("???" without one), its laps, the gap to the leader and, as the row's
// highlight, whether it has crossed the line in the leader's lap.
#include "engine/controls/devices/rchaircontroller.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/controls/rdashlink.h"
#include "engine/core/rcontext.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"
#include "engine/track/race/rtrackpospacket.h"

#include <cstring>

namespace {

RTrack *ChairTrack() { return RRace::World().Track(); }

const char *ChairDriverName(RCar *car) {
  const char *name = RRace::World().DriverName(car);
  return name ? name : "???";
}

RCar *ChairCarByID(int objectID) {
  for (int i = 0; i < RCTX->GetCarCount(); i++) {
    RCar *car = RCTX->GetCar(i);
    if (car && car->objectID == objectID) return car;
  }
  return nullptr;
}

} // namespace

void RChairController::FillDashFromRace(RCar *car, RDashData *d) {
  if (RTrack *track = ChairTrack()) {
    strncpy(d->trackName, track->GetName(), sizeof d->trackName - 1);
    d->trackName[sizeof d->trackName - 1] = 0;
    if (RPacenotes *notes = track->GetPacenotes()) d->pacenote = notes->GetCurrentCode();
  }
  RRace *race = RRace::GetCurrent();
  if (!race) return;
  const RRaceStatus *status = race->GetRaceStatus();
  if (car->index >= 0 && car->index < RRace::MAX_CARS) {
    const int place = race->GetEntry(car->index).place;
    d->racePosition = place >= 0 ? place + 1 : 0;
  }
  d->lastSplit = status->GetLastSplitTime(car);
  d->lap = race->GetCurrentLap(car);
  d->lapTime = status->GetCurrentLapTime(car);
  d->bestLap = race->GetBestLapTime(car);
}

bool RChairController::BuildLiveTiming(bool raceStart) {
  if (raceStart) {
    RTrackPosPacket::WriteRaceStart(message_);
    return true;
  }
  RRace *race = RRace::GetCurrent();
  if (!race) return false;
  int n = RCTX->GetCarCount();
  if (n > RRace::MAX_CARS) n = RRace::MAX_CARS;
  if (n > RTrackPosPacket::MAX_CARS) n = RTrackPosPacket::MAX_CARS;
  // One copy read at once: the race changes its standings only under the
  // step lock, which the step that sends this holds.
  const RRace::Standings table = race->GetStandings();
  RTrackPosPacket &p = *standings_;
  for (int i = 0; i < n; i++) {
    // A place the standings have not filled yet: no message this time.
    if (table.ids[i] == 0) return false;
    RCar *car = ChairCarByID(table.ids[i]);
    if (!car || !car->body) return false;
    RTrackPosPacket::Car &c = p.car[i];
    c.carName = car->GetShortName();
    c.position[0] = car->body->position.x;
    c.position[1] = car->body->position.y;
    c.position[2] = car->body->position.z;
    c.driverName = ChairDriverName(car);
    c.bestLap = race->GetBestLapTime(car);
    c.currentLap = race->GetCurrentLap(car);
    c.lastLap = race->GetLastLapTime(car);
    c.gap = table.gaps[i];
    c.highlight = table.crossed[i];
  }
  RTrack *track = ChairTrack();
  p.trackName = track ? track->GetName() : "";
  // A full field may not fit one datagram: the cars that fit go, and the
  // count says how many, without a word from inside the step.
  p.carCount = n;
  p.carCount = RTrackPosPacket::CarsThatFit(p);
  RTrackPosPacket::Write(p, message_);
  return true;
}
