// The assists that put a stuck or off-road focus car back on the track after
// a warning, the return to the start on point-to-point tracks, and the end
// of a car problem's mute.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "engine/track/rtrack.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldforegroundnode.h"

#include <cstdio>

namespace {

int Elapsed(const RSimStopwatch &w) { return (w.flags & RSimStopwatch::RUNNING) ? w.Elapsed() : 0; }

} // namespace

void RRace::CheckAssists() {
  RCar *car = RCTX->GetFocusCar();
  if (problemMuted_) {
    // The mute of a car problem lasts as long as the problem.
    RCar *local = RCTX->GetLocalCar();
    if (!local || !(local->raceFlags & RACEFLAG_CAR_PROBLEM) || state_ != RRACE_RUNNING) {
      problemMuted_ = false;
      Fades().SetMasterVolume(Fades().AudioVolume());
      if (WorldForegroundNode *fg = Fades().Foreground()) fg->FadeTo(0);
    }
  }
  if (!car || (car->flags & RCAR_TRAFFIC)) return;
  const RRuleValues &rules = RCTX->rules;
  // The order of the checks: no wheel, off road, no velocity.
  struct Check {
    RSimStopwatch *watch;
    int allowed;
    const char *text;
  } checks[] = {
      {&car->airborneTimer, rules.resetAssist[1], "racing.wheel_warn"},
      {&car->offTrackTimer, rules.resetAssist[0], "racing.offroad_warn"},
      {&car->stationaryTimer, rules.resetAssist[2], "racing.velocity_warn"},
  };
  for (Check &c : checks) {
    const int elapsed = Elapsed(*c.watch);
    if (c.allowed <= 0 || elapsed <= c.allowed / 2) continue;
    if (GetNearestCarDistance(car, 0) < float(rules.resetDistance)) {
      // Another car is too close to put this one back now.
      c.watch->flags &= ~RSimStopwatch::RUNNING;
      c.watch->startTime = c.watch->stopTime = RSimNow();
    } else if (elapsed > c.allowed) {
      World().ResetCar(car, -1.0f, true);
    } else {
      ShowCountdown(c.text, c.allowed - elapsed);
      flags_ |= ASSIST_WARNING;
    }
    return;
  }
  if (flags_ & ASSIST_WARNING) {
    RCTX->SetInfoText("");
    flags_ &= ~ASSIST_WARNING;
  }
}

void RRace::PrepareToReturnToStart() {
  if (!IsPointToPointTrack()) {
    vkError("RRace:PrepareToReturnToStart() called for non-AB track! Ignoring");
    return;
  }
  qmsg("Prepare to return to start\n");
  RCTX->ConsolePrint("Prepare to return to start\n");
  SetState(RRACE_RETURNING);
  const int delay = RCTX->info ? RCTX->info->GetInt("race.auto_return_time", 0) : 0;
  if (delay == 0) return;
  const int now = RSimNow();
  if (stopTime_ == 0 || now < stopTime_)
    autoReturnTime_ = now + delay;
  else
    RCTX->ConsolePrint("Time up; don't autoreturn\n");
}

void RRace::CheckAutoReturn() {
  if (autoReturnTime_ == 0) return;
  const int remaining = autoReturnTime_ - RSimNow();
  if (remaining > 0) {
    if (!RCTX->multiviewSlave) ShowCountdown("racing.auto_return_prepare", remaining);
    return;
  }
  RCTX->RunScript("onrestart", true);
  if (RCar *car = RCTX->GetFocusCar()) car->WarpToGridOrPit(0, FindGridPosition(car));
  RCTX->SetInfoText("");
  if (state_ == RRACE_RETURNING) SetState(RRACE_RUNNING);
  autoReturnTime_ = 0;
}
