// The local driver's result at the end of a session: gathered into a result
// record, a penalty applied to distance or time, and handed to the
// statistics service; then the telemetry log that records the car finishes.
#include "engine/car/rcar.h"
#include "engine/car/rresultrecord.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

void RCar::OutRaceResult() {
  if (RCTX->GetLocalCar() != this || IsAI() || IsNetworkCar()) return;
  // A machine whose sessions a multiview or auto-join master runs reports
  // no result of its own.
  if (RCTX->multiviewSlave || RCTX->autoJoinSlave) return;
  RRaceCarResult race;
  if (!RCTX->GetCarResult(this, &race)) return;
  if (race.eventType == 2 && race.sessionType != 0) {
    RCTX->ConsolePrint("Not a racing session (in a real race); skipping database results\n");
    return;
  }
  QInfo *info = RCTX->info;
  const int rank =
      info ? info->GetInt(race.sessionType == 1 ? "race.qualify_ranking" : "race.ranking", 0) : 0;
  RResultRecord r;
  if (info) {
    info->GetString("race.cid", r.cid, "");
    info->GetString("race.competition_id", r.competition_id, "");
  }
  r.car = GetShortName();
  r.car.CutUnderscoredNumber();
  r.track = race.trackName ? race.trackName : "";
  r.distance = telemetry ? int(telemetry->longDistance) : 0;
  r.bestlap = race.bestLap;
  r.laps = race.currentLap;
  r.heat = info ? info->GetInt("race.heat", 0) : 0;
  r.level = level;
  r.rank_type = rank;
  r.time_driven = rank == RResultRecord::RANK_DISTANCE ? race.sessionTime : race.lapStartTime;
  r.penalty = penalty;
  if (r.penalty != 0) {
    if (rank == RResultRecord::RANK_DISTANCE) {
      qdbg("RCar:OutRaceResult: apply penalty (%d) to distance (%d).\n", r.penalty, r.distance);
      r.distance -= r.penalty;
    } else {
      qdbg("RCar:OutRaceResult: apply penalty (%d) to time (%d).\n", r.penalty, r.time_driven);
      r.time_driven += r.penalty;
    }
  }
  if (raceFlags & RACEFLAG_DISQUALIFIED) {
    RCTX->ConsolePrint("Car is disqualified; zero results.\n");
    qdbg("Car is disqualified; zero results.\n");
    r.distance = r.bestlap = r.time_driven = r.laps = r.penalty = 0;
  }
  if (r.distance < 0) r.distance = 0;
  RCTX->SendRaceResult(r);
  RCTX->LogRaceResult(this);
}
