// The race's answers to what the lower parts (cars, the scene's crossings
// and removals, the network's grid) ask of it (its RRaceView), the crossings
// found in the car's step, and what the race status tells the race.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rtime.h"
#include "engine/track/race/revent.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"
#include "vaska/toolkit/pcrossingline.h"

namespace {

// The race that answers the hooks. RaceView uses it without a null check, so the view may be
// installed only while this is set.
RRace *current = nullptr;

// Holds no state of its own: each call goes to the current race, so the one static object serves
// whichever race installed it last.
class RaceView final : public RRaceView {
public:
  int CurrentLap(RCar *car) override { return current->GetCurrentLap(car); }
  float DistanceToOtherCars(RCar *car, int flags) override {
    return current->GetNearestCarDistance(car, flags);
  }
  void ProblemFade() override { current->ProblemFade(); }
  void RemoveCar(RCar *car) override { current->SendRemoveCar(car); }
  RRaceStatusCar *AddCar(int id) override { return current->GetRaceStatus()->AddCar(id); }
  int GridPosition(RCar *car) override { return current->FindGridPosition(car); }
  RCar *GridCar(int slot) override { return current->GetCarAtGridPosition(slot); }
  int GridSlotOfObject(int objectID) override {
    return current->FindGridPositionByObjectID(objectID);
  }
  int FindEmptyGridPosition(int wanted) override { return current->FindEmptyGridPosition(wanted); }
  void SetGridSlot(int slot, int carIndex, int objectID) override {
    current->SetGridPosition(slot, carIndex, objectID);
  }
  int GridSlotsOfClient(int clientID) override {
    return current->NoofPositionsUsedForClient(clientID, false);
  }
  void FreeGridPosition(int position) override { current->FreeGridPosition(position); }
  bool TrackDistance(RCar *car, RCar *other, float *out) override {
    *out = current->GetTrackDistance(car, other);
    return true;
  }
  bool CarsWithin(RCar *car, float behind, float ahead, float perWidth, uint64_t *cars) override {
    return current->FindCarsWithin(car, behind, ahead, perWidth, cars);
  }
  // Gives false and leaves the outputs untouched when the race status has no slot for the car.
  bool TimeLineState(RCar *car, int *lap, int *next) override {
    const RRaceStatusCar *slot = current->GetRaceStatus()->FindCar(car);
    if (!slot) return false;
    *lap = slot->lap;
    *next = slot->nextTimeLine;
    return true;
  }
  int LapTime(RCar *car, int lap) override {
    return current->GetRaceStatus()->GetLapTime(car, lap);
  }
  void StartLineCrossed(RCar *car, int lap, int time) override {
    current->OnStartLineCrossed(car, lap, time);
  }
  void ResultsAtFinish(RCar *car, int time) override { current->UpdateResultsOnSF(car, time); }
  void LapDone(RCar *car, int lap) override { current->OnLap(car, lap); }
  void TimeLineSplit(RCar *car, int timeLine, int time) override {
    current->OnTimeLineSplit(car, timeLine, time);
  }
  void CarRemoved(RCar *car) override { current->OnCarRemoved(car); }
  void CarsChanged() override { current->GetRaceStatus()->UpdateFastest(); }
  void Paint() override { current->Paint(); }
  // The entry is looked up by scene index, matching how SortPositions stores place; it is not the
  // grid position. A null car or an index outside the table gives -1.
  int CarPlace(RCar *car) override {
    return car && car->index >= 0 && car->index < RRace::MAX_CARS
               ? current->GetEntry(car->index).place
               : -1;
  }
  bool CarResult(RCar *car, RRaceCarResult *out) override {
    RTrack *track = RRace::World().Track();
    out->eventType = current->GetEventType();
    out->sessionType = current->GetSessionType();
    out->bestLap = current->GetBestLapTime(car);
    out->currentLap = current->GetCurrentLap(car);
    out->sessionTime = current->GetSessionTime();
    // A negative current lap has no start time to ask for, so 0 is reported.
    out->lapStartTime =
        out->currentLap >= 0 ? current->GetRaceStatus()->GetLapStartTime(car, out->currentLap) : 0;
    out->trackName = track ? track->GetName() : "";
    return true;
  }
};

RaceView raceView;

} // namespace

RRace *RRace::GetCurrent() { return current; }

// current is set before the view is installed, so that a hook called right afterwards finds a
// race. raceStatus_ must exist by now.
void RRace::InstallHooks() {
  current = this;
  RCTX->Install(&raceView);
  raceStatus_->SetListener(this);
}

// The reverse order of InstallHooks: the view goes first, so no hook can reach a null current.
void RRace::RemoveHooks() {
  RCTX->Install(static_cast<RRaceView *>(nullptr));
  current = nullptr;
}

// Tests only the line the car is due to cross next, so lines count in track order and crossing
// another one has no effect. The crossing is found from the wheel positions before and after the
// step.
void RRace::CheckTimeLine(RCar *car) {
  RTrack *track = World().Track();
  if (!car || !track || car->wheelCount <= 0) return;
  const int n = track->GetTimeLineCount();
  const int next = raceStatus_->GetTimeLineIndex(car);
  if (next < 0 || next >= n) return;
  PCrossingLine *line = track->GetTimeLine(next);
  if (line && line->IsCrossed(car->prevWheelPos, car->wheelPos)) OnCarCrossedTimeLine(car);
}

// Only the race server reports crossings. Everything about the crossing is captured here, at the
// step in which it happened, because the event may be sent later, when the car has moved on.
void RRace::OnCarCrossedTimeLine(RCar *car) {
  if (!Link().IsRaceServer()) return;
  RRaceStatusCar *slot = raceStatus_->AddCar(car->objectID);
  if (!slot) return;
  // Numbered per car, starting one above the slot's former value.
  const int serial = ++slot->serialOut;
  // Packing stamps the clock of this step over the time.
  const int now = RSimNow();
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
  // The queue has one writer, this step, and one reader, SendPendingCrossings. Both counters only
  // run upwards and their unsigned difference is the fill level: with room for 16, head 21 and
  // tail 5 mean full. PENDING_EVENTS must be a power of two for the slots to stay in sequence when
  // the counters wrap.
  const uint32_t head = pendingHead_.load(std::memory_order_relaxed);
  if (head - pendingTail_.load(std::memory_order_acquire) >= PENDING_EVENTS)
    return; // the frame is far behind
  pending_[head % PENDING_EVENTS] = c;
  // Stored after the record is written; the release pairs with the reader's acquire, so the frame
  // never sees a slot before its content.
  pendingHead_.store(head + 1, std::memory_order_release);
}

// Used both directly and for queued crossings, so it reads nothing from the car and works from the
// captured values alone.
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
    // The local path bypasses the packing that would put the clock into the time, so it is done by
    // hand before the race status gets the event.
    e.time = c.clock;
    raceStatus_->OnEvent(&e);
  }
}

// Sends in the order of crossing, up to the head read at the start; later arrivals wait for the
// next call. The tail moves on only after the last send, since that is what lets the step reuse
// the slots.
void RRace::SendPendingCrossings() {
  uint32_t tail = pendingTail_.load(std::memory_order_relaxed);
  const uint32_t head = pendingHead_.load(std::memory_order_acquire);
  for (; tail != head; tail++) SendCrossing(pending_[tail % PENDING_EVENTS]);
  pendingTail_.store(tail, std::memory_order_release);
}

// The time is passed on unchanged; what a crossing means is left to the kind of session that is
// running.
void RRace::TimeLineCrossed(RCar *car, int time) { Session().TimeLineCrossed(car, time); }

void RRace::FinishFlag() { WaveFinishFlag(); }

void RRace::CarFinished(RCar *car) { AddOneFinishedCar(car); }
