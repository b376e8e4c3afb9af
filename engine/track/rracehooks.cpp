// The race's answers to what the lower parts (cars, the scene's crossings
// and removals, the network's grid) ask through RCTX->hooks, the crossings
// found in the car's step, and what the race status tells the race.
#include "engine/track/rrace.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rtime.h"
#include "engine/track/revent.h"
#include "engine/track/rracestatus.h"
#include "engine/track/rtrack.h"
#include "vaska/toolkit/pcrossingline.h"

namespace {

// The race the hooks below speak for. They use it without a null test, relying on InstallHooks
// setting it before it fills the table and RemoveHooks clearing it after the table is emptied.
RRace *current = nullptr;

float HookTrackDistance(RCar *car, RCar *other) { return current->GetTrackDistance(car, other); }
bool HookTimeLineState(RCar *car, int *lap, int *next) {
  const RRaceStatusCar *slot = current->GetRaceStatus()->FindCar(car);
  // For a car without a status slot the outputs are left untouched.
  if (!slot) return false;
  *lap = slot->lap;
  *next = slot->nextTimeLine;
  return true;
}
int HookLapTime(RCar *car, int lap) { return current->GetRaceStatus()->GetLapTime(car, lap); }
void HookStartLineCrossed(RCar *car, int lap, int time) {
  current->OnStartLineCrossed(car, lap, time);
}
void HookResultsAtFinish(RCar *car, int time) { current->UpdateResultsOnSF(car, time); }
void HookLapDone(RCar *car, int lap) { current->OnLap(car, lap); }
bool HookCarResult(RCar *car, RRaceCarResult *out) {
  RTrack *track = RRace::Host().Track();
  out->eventType = current->GetEventType();
  out->sessionType = current->GetSessionType();
  out->bestLap = current->GetBestLapTime(car);
  out->currentLap = current->GetCurrentLap(car);
  out->sessionTime = current->GetSessionTime();
  // Before its first lap the car has a negative lap number, which has no start time to look up, so
  // 0 is reported.
  out->lapStartTime =
      out->currentLap >= 0 ? current->GetRaceStatus()->GetLapStartTime(car, out->currentLap) : 0;
  out->trackName = track ? track->GetName() : "";
  return true;
}
void HookTimeLineSplit(RCar *car, int timeLine, int time) {
  current->OnTimeLineSplit(car, timeLine, time);
}
void HookFreeGridPosition(int position) { current->FreeGridPosition(position); }
void HookCarRemoved(RCar *car) { current->OnCarRemoved(car); }
void HookCarsChanged() { current->GetRaceStatus()->UpdateFastest(); }
RCar *HookGridCar(int slot) { return current->GetCarAtGridPosition(slot); }
int HookGridSlotOfObject(int objectID) { return current->FindGridPositionByObjectID(objectID); }
int HookFindEmptyGridPosition(int wanted) { return current->FindEmptyGridPosition(wanted); }
void HookSetGridSlot(int slot, int carIndex, int objectID) {
  current->SetGridPosition(slot, carIndex, objectID);
}
int HookGridSlotsOfClient(int clientID) {
  return current->NoofPositionsUsedForClient(clientID, false);
}
int HookCurrentLap(RCar *car) { return current->GetCurrentLap(car); }
float HookDistanceToOtherCars(RCar *car, int flags) {
  return current->GetNearestCarDistance(car, flags);
}
void HookProblemFade() { current->ProblemFade(); }
void HookRemoveCar(RCar *car) { current->SendRemoveCar(car); }
RRaceStatusCar *HookAddCar(int id) { return current->GetRaceStatus()->AddCar(id); }
int HookGridPosition(RCar *car) { return current->FindGridPosition(car); }
void HookPaint() { current->Paint(); }
// The car's index selects the race entry, so a null car or an index outside the entry table gives
// -1.
int HookCarPlace(RCar *car) {
  return car && car->index >= 0 && car->index < RRace::MAX_CARS
             ? current->GetEntry(car->index).place
             : -1;
}

} // namespace

RRace *RRace::GetCurrent() { return current; }

// Makes this race the one behind the hook table. The race status must exist already, since the
// last step registers this race as its listener.
void RRace::InstallHooks() {
  current = this;
  RContextHooks &h = RCTX->hooks;
  h.raceTrackDistance = &HookTrackDistance;
  h.raceTimeLineState = &HookTimeLineState;
  h.raceLapTime = &HookLapTime;
  h.raceStartLineCrossed = &HookStartLineCrossed;
  h.raceResultsAtFinish = &HookResultsAtFinish;
  h.raceLapDone = &HookLapDone;
  h.raceCarResult = &HookCarResult;
  h.raceTimeLineSplit = &HookTimeLineSplit;
  h.raceFreeGridPosition = &HookFreeGridPosition;
  h.raceCarRemoved = &HookCarRemoved;
  h.raceCarsChanged = &HookCarsChanged;
  h.raceGridCar = &HookGridCar;
  h.raceGridSlotOfObject = &HookGridSlotOfObject;
  h.raceFindEmptyGridPosition = &HookFindEmptyGridPosition;
  h.raceSetGridSlot = &HookSetGridSlot;
  h.raceGridSlotsOfClient = &HookGridSlotsOfClient;
  h.raceCurrentLap = &HookCurrentLap;
  h.raceDistanceToOtherCars = &HookDistanceToOtherCars;
  h.raceProblemFade = &HookProblemFade;
  h.raceRemoveCar = &HookRemoveCar;
  h.raceAddCar = &HookAddCar;
  h.raceGridPosition = &HookGridPosition;
  h.racePaint = &HookPaint;
  h.raceCarPlace = &HookCarPlace;
  raceStatus_->SetListener(this);
}

// An entry added to InstallHooks needs its line here as well, or the table would still lead to a
// hook that uses a null race.
void RRace::RemoveHooks() {
  RContextHooks &h = RCTX->hooks;
  h.raceTrackDistance = nullptr;
  h.raceTimeLineState = nullptr;
  h.raceLapTime = nullptr;
  h.raceStartLineCrossed = nullptr;
  h.raceResultsAtFinish = nullptr;
  h.raceLapDone = nullptr;
  h.raceCarResult = nullptr;
  h.raceTimeLineSplit = nullptr;
  h.raceFreeGridPosition = nullptr;
  h.raceCarRemoved = nullptr;
  h.raceCarsChanged = nullptr;
  h.raceGridCar = nullptr;
  h.raceGridSlotOfObject = nullptr;
  h.raceFindEmptyGridPosition = nullptr;
  h.raceSetGridSlot = nullptr;
  h.raceGridSlotsOfClient = nullptr;
  h.raceCurrentLap = nullptr;
  h.raceDistanceToOtherCars = nullptr;
  h.raceProblemFade = nullptr;
  h.raceRemoveCar = nullptr;
  h.raceAddCar = nullptr;
  h.raceGridPosition = nullptr;
  h.racePaint = nullptr;
  h.raceCarPlace = nullptr;
  current = nullptr;
}

// Tests only the timeline the car is due to cross next, so driving over another line has no effect
// and one call reports at most one crossing. The wheels' previous and present positions give the
// path tested against the line.
void RRace::CheckTimeLine(RCar *car) {
  RTrack *track = Host().Track();
  if (!car || !track || car->wheelCount <= 0) return;
  const int n = track->GetTimeLineCount();
  const int next = raceStatus_->GetTimeLineIndex(car);
  if (next < 0 || next >= n) return;
  PCrossingLine *line = track->GetTimeLine(next);
  if (line && line->IsCrossed(car->prevWheelPos, car->wheelPos)) OnCarCrossedTimeLine(car);
}

// Only the race server records crossings. It gathers everything about the crossing now, while the
// car's state still belongs to this step, then sends it directly or queues it for
// SendPendingCrossings.
void RRace::OnCarCrossedTimeLine(RCar *car) {
  if (!Host().IsRaceServer()) return;
  RRaceStatusCar *slot = raceStatus_->AddCar(car->objectID);
  if (!slot) return;
  // Serials count per car and rise by one with each crossing.
  const int serial = ++slot->serialOut;
  // Packing stamps the clock of this step over the time.
  const int now = RSimNow();
  // Holds the moment twice, relative to the session and as the plain clock. With a session started
  // at 60000 and a clock of 72500, time is 12500 and clock is 72500.
  const PendingCrossing c = {car->objectID,
                             raceStatus_->GetTimeLineIndex(car),
                             serial,
                             now - sessionStartTime_,
                             now,
                             car->GetVelocity().Length(),
                             car->telemetry ? car->telemetry->longDistance : 0};
  // On the "Physics" thread the network is not ours to use: the frame
  // sends it, stamped with the clock of this step all the same.
  if (!RCTX->stepLock) {
    SendCrossing(c);
    return;
  }
  // The queue is a ring with one writer and one reader. Only this side changes the head, so a
  // relaxed load is enough for it; the acquire on the tail makes sure the reader has finished with
  // a slot before it is filled again.
  const uint32_t head = pendingHead_.load(std::memory_order_relaxed);
  // Both counters run freely and the unsigned difference survives their wrap: head 2 and tail
  // 4294967294 still give 4 waiting entries. The slot index carries on evenly across the wrap only
  // if PENDING_EVENTS is a power of two.
  if (head - pendingTail_.load(std::memory_order_acquire) >= PENDING_EVENTS)
    return; // the frame is far behind
  pending_[head % PENDING_EVENTS] = c;
  // The release comes after the entry is written, so a reader that sees the new head also sees the
  // whole entry.
  pendingHead_.store(head + 1, std::memory_order_release);
}

// Used both directly from the step and from the queue, so it takes all it needs from the record
// and does not look at the car, which may have changed since.
void RRace::SendCrossing(const PendingCrossing &c) {
  REvent e;
  e.kind = REvent::CROSS_TIMELINE;
  e.time = c.time;
  e.objectID = c.objectID;
  e.timeLine = c.timeLine;
  e.speed = c.speed;
  e.raceDistance = c.distance;
  e.serial = c.serial;
  e.stepClock = c.clock;
  // Without a network link this machine is every client.
  if (HasServerLink()) {
    RCTX->SendRaceEvent(&e);
  } else {
    // An event handled here is not packed, so the clock is put in by hand. In the example above
    // the status gets 72500, not 12500.
    e.time = c.clock;
    raceStatus_->OnEvent(&e);
  }
}

// The reading side of the ring. Crossings queued after the head is read wait for the next call.
void RRace::SendPendingCrossings() {
  uint32_t tail = pendingTail_.load(std::memory_order_relaxed);
  const uint32_t head = pendingHead_.load(std::memory_order_acquire);
  for (; tail != head; tail++) SendCrossing(pending_[tail % PENDING_EVENTS]);
  // Stored only after the loop, so the writer cannot reuse a slot that is still being sent.
  pendingTail_.store(tail, std::memory_order_release);
}

// The crossing goes out through the host, so the scene's handler sees it before the lap logic
// runs.
void RRace::TimeLineCrossed(RCar *car, int time) { Host().TimeLineCrossed(car, time); }

void RRace::FinishFlag() { WaveFinishFlag(); }

void RRace::CarFinished(RCar *car) { AddOneFinishedCar(car); }
