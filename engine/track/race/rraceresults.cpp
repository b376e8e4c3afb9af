// The session results (a ranked snapshot of every car), the next grid after
// qualifying, the local result, and the lap times the race status keeps per
// car.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/vkreport.h"
#include "engine/track/race/rracestatus.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

#include <cstdlib>

// The session type picks both the result that is filled and the setting that gives its ranking
// mode. The mode is set before MakeSnapshot, which reads it to choose what distance and time mean.
void RRace::SnapshotResults() {
  RSessionResut *result = sessionType_ == SESSION_QUALIFY ? &qualifyResult_ : &raceResult_;
  const char *key = sessionType_ == SESSION_QUALIFY ? "race.qualify_ranking" : "race.ranking";
  result->mode = RCTX->info ? RCTX->info->GetInt(key, 0) : 0;
  MakeSnapshot(result);
}

void RRace::MakeSnapshot(RSessionResut *result) {
  int n = RCTX->GetCarCount();
  if (n > RSessionResut::MAX_CARS) n = RSessionResut::MAX_CARS;
  result->count = n;
  const bool fake = RCTX->info && RCTX->info->GetInt("dev.fake_laptime", 0) != 0;
  for (int i = 0; i < n; i++) {
    RSessionResut::Entry &e = result->entry[i];
    RCar *car = RCTX->GetCar(i);
    e.car = i;
    e.gridPos = FindGridPosition(car);
    e.penalty = car ? car->penalty : 0;
    e.lap = GetCurrentLap(car);
    e.distance = e.time = 0;
    // A car that has not crossed the start keeps time and distance 0. The lap test comes first
    // because GetLapStartTime reports a negative lap as an error.
    if (car && e.lap >= 0 && raceStatus_->GetLapStartTime(car, 0) > 0) {
      if (result->mode == RSessionResut::RANK_LAPS) {
        e.distance = int(raceStatus_->GetTimeLineDistance(car));
        RCTX->ConsolePrint("RSessionResut:MakeSnapshot; lastLapDistance of car %d (%s) = %d\n",
                           car->objectID, car->GetShortName(), e.distance);
      } else {
        e.distance = car->telemetry ? int(car->telemetry->longDistance) : 0;
      }
      e.time = result->mode == RSessionResut::RANK_DISTANCE
                   ? GetSessionTime()
                   : raceStatus_->GetLapStartTime(car, e.lap);
      // A penalty counts against the ranked value: it shortens the distance or lengthens the time.
      // A time of 90000 with penalty 5000 becomes 95000, while a distance of 300 with penalty 500
      // gives -200 and is raised to 0 below.
      if (result->mode == RSessionResut::RANK_DISTANCE)
        e.distance -= e.penalty;
      else
        e.time += e.penalty;
    }
    e.bestLap = GetBestLapTime(car);
    if (fake) {
      RCTX->ConsolePrint("dev.fake_laptime=1, faking time/dist\n");
      e.distance = 1000 + QRandom() % 5000;
      e.bestLap = 60000 + QRandom() % 20000;
    }
    if (e.distance < 0) e.distance = 0;
  }
  result->Sort();
}

void RRace::OutRaceResults() {
  RCTX->ConsolePrint("RRace:OutRaceResults\n");
  const bool force = RCTX->info && RCTX->info->GetInt("dev.force_out_race_results", 0);
  if (Session().IsGameBroken() && !force) {
    RCTX->ConsolePrint("  Forced exit; no database write\n");
    return;
  }
  // The local car's result goes to the statistics service and finishes the
  // telemetry log.
  if (RCar *local = RCTX->GetLocalCar()) local->OutRaceResult();
}

// Row i of the ranking becomes place i of the grid. Cars ranked 2, 0, 1 give the objectIDs of
// those three cars, followed by zeros for the empty places.
void RRace::SendNextGridFromQualifying() {
  int next[MAX_CARS] = {};
  const int n = RCTX->GetCarCount() < MAX_CARS ? RCTX->GetCarCount() : MAX_CARS;
  for (int i = 0; i < n && i < qualifyResult_.count; i++) {
    RCar *car = RCTX->GetCar(qualifyResult_.entry[i].car);
    next[i] = car ? car->objectID : 0;
  }
  for (int i = 0; i < MAX_CARS; i++) nextGrid_[i] = next[i];
  if (HasServerLink())
    Link().SendNextGrid(next, MAX_CARS);
  else
    flags_ |= NEXT_GRID_KNOWN; // no network link: this machine is every client
}

int RRace::GetBestLapTime(RCar *car) const {
  const RRaceStatusCar *slot = car ? raceStatus_->FindCar(car) : nullptr;
  return slot ? slot->bestLapTime : 0;
}

// The answer is -1 for a null car, for a car without a slot and for a slot that has not crossed
// the start yet.
int RRace::GetCurrentLap(RCar *car) const {
  const RRaceStatusCar *slot = car ? raceStatus_->FindCar(car) : nullptr;
  return slot ? int(slot->lap) : -1;
}

// While lap 3 is being driven it has no end time, so lap 2 is answered. When the listener is told
// of a finish, the slot still stands on the completed lap, whose time is already there.
int RRace::GetLastLapTime(RCar *car) const {
  const int lap = GetCurrentLap(car);
  const int t = raceStatus_->GetLapTime(car, lap);
  return t != 0 || lap < 1 ? t : raceStatus_->GetLapTime(car, lap - 1);
}

void RRace::BumpLap() {
  RCar *car = RCTX->GetLocalCar();
  if (!car) {
    vkWarning("RRace:BumpLap can't find local car");
    return;
  }
  raceStatus_->BumpLap(car);
}
