// The scene's work in a 1 ms step (StepCars, StepAI, StepReplay: nothing
// allocated, written or logged), once a frame (PostStepCars, Update) and on
// the race's events (timeline crossings, the race reset, saving results).
#include "engine/manager/rscene.h"

#include "engine/car/raudioset.h"
#include "engine/car/rcar.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rmanager.h"
#include "engine/network/rlog.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rprofile.h"
#include "engine/track/race/rlaporder.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/race/rrace.h"
#include "engine/track/rtrack.h"
#include "engine/track/replay/rreplay.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/log.h"

#include <atomic>

static_assert(int(RLapOrder::MAX_CARS) >= int(RScene::MAX_CARS),
              "the lap order holds the whole field");

namespace {

// The race's track distance from car to other; without the race, the same
// measure from the cars' lap distances, wrapped once around the lap.
float TrackDistance(RCar *car, RCar *other) {
  float d;
  if (RCTX->GetTrackDistance(car, other, &d)) return d;
  if (!car->telemetry || !other->telemetry) return 0;
  return RLapOrder::Distance(car->telemetry->longDistanceLap, other->telemetry->longDistanceLap,
                             car->telemetry->lapLength);
}

float FuelLitres(const RCar *car) {
  if (!car->fuel || car->fuel->density <= 0) return 0;
  return float(car->fuel->fuel * 1000.0 / car->fuel->density);
}

RDriverProfile *ProfileOf(const RCar *car) {
  RManager *m = RMGR;
  if (!m) return nullptr;
  for (RDriverProfile *profile : m->driverProfiles)
    if (profile && profile->car == car) return profile;
  return nullptr;
}

// The console is the main thread's; a step only counts what it reports.
std::atomic<int> pendingContacts{0};

} // namespace

void RScene::FindCarsAround(RCar *car) {
  RCar *ahead = nullptr, *following = nullptr;
  float nearestAhead = 9999, nearestFollowing = -9999;
  for (int i = 0; i < carCount; i++) {
    RCar *other = cars[i];
    if (i == car->index || other->IsHidden()) continue;
    const float d = TrackDistance(car, other);
    if (d > 0 && d < NEAR_CAR_DISTANCE && d < nearestAhead) {
      nearestAhead = d;
      ahead = other;
    } else if (d < 0 && d > -NEAR_CAR_DISTANCE && d > nearestFollowing) {
      nearestFollowing = d;
      following = other;
    }
  }
  car->carAhead = ahead;
  car->carFollowing = following;
}

// The race's distance is the cars' lap distances' difference: the field is
// put in its lap order once, not measured pair by pair.
void RScene::FindCarsAroundAll() {
  RLapOrder order;
  for (int i = 0; i < carCount; i++) {
    const RTelemetry *t = cars[i]->telemetry;
    order.Add(t != nullptr, !cars[i]->IsHidden(), t ? t->longDistanceLap : 0, t ? t->lapLength : 0);
  }
  order.Sort();
  for (int i = 0; i < carCount; i++) {
    int ahead, following;
    order.FindAround(i, NEAR_CAR_DISTANCE, &ahead, &following);
    cars[i]->carAhead = ahead >= 0 ? cars[ahead] : nullptr;
    cars[i]->carFollowing = following >= 0 ? cars[following] : nullptr;
  }
}

void RScene::StepCars(int mode) {
  PNewtonWorld *world = RCTX->newtonWorld;
  if (mode & STEP_CARS_ONLY) {
    for (int i = 0; i < carCount; i++) cars[i]->Step();
    for (int i = 0; i < carCount; i++) cars[i]->PostIntegrate();
    return;
  }
  FindCarsAroundAll();
  for (int i = 0; i < carCount; i++) cars[i]->Step();
  if (ghostCar) StepGhost();
  if (world) {
    world->Update(0.001f);
    if ((RCTX->debugSwitches & RDBG_REPORT_TRACK_HITS) && world->GetContacts() > 0) {
      collisionReports++;
      pendingContacts = world->GetContacts();
    }
  }
  // The trigger lines see each car's move over the step: its first wheel's
  // centre before and after.
  RManager *m = &manager_;
  RTrack *track = m->GetTrack();
  for (int i = 0; i < carCount; i++) {
    RCar *car = cars[i];
    car->PostIntegrate();
    if (track && car->wheelCount > 0 && track->GetTriggerLineCount() > 0)
      track->CheckTriggerLines(car->prevWheelPos, car->wheelPos);
    if (m->race) m->race->CheckTimeLine(car);
  }
  RCar *focus = RCTX->GetFocusCar();
  if (focus && track && track->GetPacenotes() && focus->telemetry)
    track->GetPacenotes()->Update(focus->telemetry->longDistanceLap);
}

void RScene::StepAI() {
  const int now = RSimNow();
  if (now >= nextEffectsTime) {
    nextEffectsTime += effectsInterval;
    for (int i = 0; i < carCount; i++) cars[i]->UpdateWheelEffects();
  }
  RTime *t = RCTX->time;
  if (t && now >= t->GetNextAIUpdate()) {
    RManager *m = &manager_;
    RProfile *profiler = m->profiler;
    if (profiler) profiler->Push(RProfile::AI);
    t->SetNextAIUpdate(t->GetNextAIUpdate() + t->GetAIUpdateInterval());
    // Only a car's step moves its lap distance: one lap order serves every
    // driver's look.
    RRace *race = m->race;
    if (race) race->HoldLapOrder(true);
    for (int i = 0; i < carCount; i++) {
      RRobotBase *robot = cars[i]->robot;
      if (!robot) continue;
      if (robot->learning) robot->Learn();
      if (!cars[i]->IsAI()) continue;
      robot->Update();
      robot->Output();
      robot->PostOutput();
    }
    if (race) race->HoldLapOrder(false);
    if (profiler) profiler->Pop();
  }
  for (int i = 0; i < carCount; i++)
    if (cars[i]->IsAI() && cars[i]->robot) cars[i]->robot->FilterSteering();
}

void RScene::StepReplay() {
  // The cars were integrated in this step: their state is that of the next
  // millisecond, and the frame is labelled so.
  const int stateTime = RSimNow() + 1;
  if (stateTime < nextReplayTime) return;
  nextReplayTime += replayInterval;
  RManager *m = &manager_;
  if (m->replay) m->replay->SetFrameTime(stateTime);
  for (int i = 0; i < carCount; i++) cars[i]->RecordReplayFrame();
  if (m->replay) {
    m->replay->SetInterval(replayInterval);
    m->replay->NextInstant(nextReplayTime);
  }
}

void RScene::PostStepCars() {
  const int n = carCount;
  for (int i = 0; i < n; i++) cars[i]->PostStep();
}

void RScene::Update() {
  if (const int contacts = pendingContacts.exchange(0))
    RCTX->ConsolePrint("[%d] Car-trk collision (%d contacts)", collisionReports, contacts);
  RManager *m = &manager_;
  if (m->race) m->race->Update();
  // The signal graphs and the leader's focus are not updated here yet; the
  // sun, the environment and the listener are, in the frame
  // (vkUpdateWeatherAndSound).
  if (m->GetTrack() && m->GetTrack()->GetTrackAudioCount() > 0) {
    DVector3 origin(0, 0, 0);
    GetCameraOrigin(origin);
    m->GetTrack()->UpdateTrackAudio(origin);
  }
  // The surface sets follow the car that fed them last.
  for (RAudioset *s : RCTX->surfaceSounds)
    if (s) s->Update3D();
}

void RScene::OnTimeLineCrossed(RCar *car, int time) {
  if (RCTX->multiviewSlave || !car) return;
  int lap = -1, next = 0;
  if (!RCTX->GetTimeLineState(car, &lap, &next)) return;
  RManager *m = &manager_;
  RTrack *track = m->GetTrack();
  if (!track || track->GetTimeLineCount() <= 0) return;
  if (time == -1) time = RSimNow();
  const int tl = next;
  qmsg("Timeline crossed (tl %d)\n", tl);
  // On a circuit timeline 0 is also the finish: both run in one crossing.
  // The telemetry log marks the focus car's sectors at the crossing's time.
  if (car == focusCar && m->telemetryLog) m->telemetryLog->OnSector(car, time);
  if (tl == 0) RCTX->OnStartLineCrossed(car, lap + 1, time);
  if (tl == track->GetFinishLine()) {
    qmsg("FINISH passed, sc->lap=%d, nextTL=%d\n", lap, next);
    RCTX->UpdateResultsAtFinish(car, time);
    if (lap >= 0) {
      const int lapTime = RCTX->GetLapTime(car, lap);
      qmsg("RScene:OnTimeLineCrossed(); laptime of %d ms (lap %d)\n", lapTime, lap);
      const char *name = car->carName.GetCString(), *id = car->carId.GetCString();
      if (RDriverProfile *profile = ProfileOf(car)) profile->bestLaps.AddLap(lapTime, name, id);
      track->GetBestLaps()->AddLap(lapTime, name, id);
      // The ghost records the local car's laps only: another car's lap
      // time must not close the local car's recording.
      if (car == GetLocalCar()) m->GhostStartFinish(lapTime);
    }
    RCTX->OnLapDone(car, lap + 1);
    if (car->index >= 0 && car->index < carCount) lapStartFuel[car->index] = FuelLitres(car);
  }
  RCTX->OnTimeLineSplit(car, tl, time);
}

void RScene::ResetRace() {
  for (int i = 0; i < carCount; i++) cars[i]->WarpToRacePositionGrid();
  RManager *m = &manager_;
  if (m->GetTrack()) m->GetTrack()->ResetObjects();
  ResetLapStartFuel();
}

void RScene::SaveResults() {
  RManager *m = &manager_;
  if (m->GetTrack()) m->GetTrack()->SaveBestLaps();
  for (int i = 0; i < carCount; i++)
    if (RDriverProfile *profile = ProfileOf(cars[i])) profile->Save();
}
