// The race's part of the chair outputs: the dash link's place, splits, lap
// times, pace note and track name, and the live-timing messages of output
// type 6. Both read the current race (RRace::GetCurrent) and its host's
// track and driver names; without a race the fields keep what the packet
// was cleared to and no standings go out.
//
// Live-timing message (the network message encoding: host order, strings
// with an int16 length, a time word that nobody stamps):
//   race start  int32 0, int32 124
//   standings   int32 0, int32 123, string track, int32 n, then n cars in
//               standings order: string car, 3 x float position, string
//               driver ("???" without one), int32 best lap, current lap,
//               last lap, gap to the leader, crossed flag
#include "engine/controls/rchaircontroller.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/controls/rdashlink.h"
#include "engine/core/rcontext.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/rrace.h"
#include "engine/track/rracestatus.h"
#include "engine/track/rtrack.h"
#include "ulmo/qnmessage.h"

#include <cstring>

namespace {

enum { LIVE_TIMING_START = 124, LIVE_TIMING_STANDINGS = 123 };

RTrack *ChairTrack() { return RRace::Host().Track(); }

const char *ChairDriverName(RCar *car) {
  const char *name = RRace::Host().DriverName(car);
  return name ? name : "???";
}

RCar *ChairCarByID(int objectID) {
  for (int i = 0; i < RCTX->GetCarCount(); i++) {
    RCar *car = RCTX->GetCar(i);
    if (car && car->objectID == objectID) return car;
  }
  return nullptr;
}

// Bytes a string takes in the message, with the margin the message's own
// check asks of every string.
int StringBytes(const char *s) { return 4 + int(strlen(s)); }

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

bool RChairController::BuildLiveTiming(QNMessage *msg, bool raceStart) {
  msg->Clear(true);
  if (raceStart) {
    msg->AddInt(LIVE_TIMING_START);
    return true;
  }
  RRace *race = RRace::GetCurrent();
  if (!race) return false;
  int n = RCTX->GetCarCount();
  if (n > RRace::MAX_CARS) n = RRace::MAX_CARS;
  // One copy read at once: the race changes its standings only under the
  // step lock, which the step that sends this holds.
  const RRace::Standings table = race->GetStandings();
  RCar *cars[RRace::MAX_CARS];
  for (int i = 0; i < n; i++) {
    // A place the standings have not filled yet: no message this time.
    if (table.ids[i] == 0) return false;
    cars[i] = ChairCarByID(table.ids[i]);
    if (!cars[i] || !cars[i]->body) return false;
  }
  RTrack *track = ChairTrack();
  const char *trackName = track ? track->GetName() : "";
  // A full field does not fit one datagram: as many cars as fit are sent,
  // and the count says how many, so the receiver never reads past the end.
  int room = QNMessage::MAX_SIZE - msg->GetLength() - 4 - StringBytes(trackName) - 4;
  int fit = 0;
  for (; fit < n; fit++) {
    const int bytes =
        StringBytes(cars[fit]->GetShortName()) + 12 + StringBytes(ChairDriverName(cars[fit])) + 20;
    if (bytes > room) break;
    room -= bytes;
  }
  msg->AddInt(LIVE_TIMING_STANDINGS);
  msg->AddString(trackName);
  msg->AddInt(fit);
  for (int i = 0; i < fit; i++) {
    RCar *car = cars[i];
    msg->AddString(car->GetShortName());
    msg->AddFloat(car->body->position.x);
    msg->AddFloat(car->body->position.y);
    msg->AddFloat(car->body->position.z);
    msg->AddString(ChairDriverName(car));
    msg->AddInt(race->GetBestLapTime(car));
    msg->AddInt(race->GetCurrentLap(car));
    msg->AddInt(race->GetLastLapTime(car));
    msg->AddInt(table.gaps[i]);
    msg->AddInt(table.crossed[i]);
  }
  return true;
}
