// The control record and the overrides the race and the driving aids put on
// it before the car's step reads it.
#include "engine/car/rcarcontrols.h"

#include "engine/car/rcar.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vendax/core/qinfo.h"

#include <cstring>

// Clearing by bytes requires the record to stay plain data.
void RCarControls::Clear() { memset(this, 0, sizeof *this); }

// Slots count from 1, so slot 2 is the second float; slot 1 and anything past 36 give 0. The
// record must hold at least 36 floats, or the copy would read beyond it.
float RCarControls::Slot(int slot) const {
  if (slot < 2 || slot > 36) return 0;
  float values[36];
  memcpy(values, this, sizeof values);
  return values[slot - 1];
}

namespace {

bool HasContact(const RCar *car) {
  return car->wheel[0] && (car->wheel[0]->surfaceInfo.flags & RSurfaceInfo::SPLINE_HIT);
}

float LongDistance(const RCar *car) { return car->telemetry ? car->telemetry->longDistance : 0; }

// A leading pace car waits for the field; one that the field has passed
// leaves the race.
void PaceCarHold(RCar *car, RCarControls &c) {
  const float ownSpeed = car->GetSpeed();
  // best becomes the smallest lead over another car, negative once one is ahead; ratio is the time
  // that car needs to close it. A lead of 50 closed at 10 gives 5.
  float best = 99999, ratio = 0;
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    if (i == car->index) continue;
    const RCar *other = RCTX->GetCar(i);
    if (!other) continue;
    if (!HasContact(other)) {
      // A car without a spline hit counts as a lead of 0, so from then on only a car ahead can
      // replace it.
      best = 0;
      continue;
    }
    const float diff = LongDistance(car) - LongDistance(other);
    if (diff < best) {
      best = diff;
      const float closing = other->GetSpeed() - ownSpeed;
      ratio = closing > 0.00001f ? diff / closing : 99999;
    }
  }
  const RRuleValues &rules = RCTX->rules;
  if (car->IsPaceCarLeading()) {
    if (best > rules.paceCar[RRuleValues::PACE_MAX_DISTANCE] &&
        ratio > rules.paceCar[RRuleValues::PACE_MIN_DISTANCE_TIME]) {
      c.brakes = 0.8f;
      c.throttle = 0;
    }
  } else if (best < rules.paceCar[RRuleValues::PACE_DISAPPEAR_DISTANCE]) {
    RCTX->RemoveCarFromRace(car);
  }
}

// A car behind a leading pace car slows down to keep its distance.
void FollowPaceCar(RCar *car, const RCar *pace, RCarControls &c) {
  const RRuleValues &rules = RCTX->rules;
  float gap = LongDistance(pace) - LongDistance(car);
  // Brings the gap back across the lap line: pace car at 100, this car at 4900 on a track of 5000
  // gives -4800, then 200.
  if (gap < 0) gap += RCTX->GetTrackLength();
  const float closing = car->GetSpeed() - pace->GetSpeed();
  const float ratio = closing > 0.00001f ? gap / closing : 99999;
  if (ratio < 1 || gap < 10) {
    car->SetVelocity(car->GetVelocity() * 0.99f);
    c.throttle = 0;
  }
  const float minDistance = rules.paceCar[RRuleValues::PACE_MIN_DISTANCE];
  if (ratio < rules.paceCar[RRuleValues::PACE_MIN_DISTANCE_TIME] || gap < minDistance) {
    // The ramp runs from 0 at the minimum distance to 1 at 10 m; a minimum
    // of 10 m or less has no ramp: full brakes at 10 m and closer.
    float w;
    // With a minimum of 30, a gap of 20 gives 1 - 10 / 20 = 0.5.
    if (minDistance - 10 > 0.00001f)
      w = 1 - (gap - 10) / (minDistance - 10);
    else
      w = gap <= 10 ? 1.0f : 0.0f;
    // On the ramp, w is negative when the gap exceeds the minimum and just the closing time was
    // too short; the throttle is then left alone.
    if (w < 0)
      w = 0;
    else
      c.throttle = 0;
    // Raises the brakes to the ramp's level but does not weaken stronger braking.
    if (car->GetBrakes() < w) c.brakes = w;
  }
}

} // namespace

// Overrides go onto a copy of the given record, and later ones win. Race state comes first, then
// the pace car, then the speed limiter, and the anti-lock step after them can still release the
// brakes they set.
void RCar::SetControls(const RCarControls &c) {
  controls = c;
  const int state = RCTX->race.state;
  if (state != RRACE_RUNNING && state != RRACE_FINISH_FLAG) {
    controls.clutch = 1;
    controls.brakes = 1;
    if (controls.throttle > RCTX->rules.maxStartThrottle)
      controls.throttle = RCTX->rules.maxStartThrottle;
  }
  if (!RCTX->race.IsActive() || IsFinished()) controls.throttle = 0;

  if (IsPaceCar()) {
    PaceCarHold(this, controls);
  } else {
    const RCar *pace = RCTX->GetPaceCar();
    if (pace && pace->IsPaceCarLeading()) FollowPaceCar(this, pace, controls);
  }

  if (engine) engine->ApplyThrottle(controls.throttle);

  if (flags & RCAR_ASL) {
    if (RCTX->GetTrackLineCount() == 0) return;
    const int lines = robot ? robot->GetLineCount() : 0;
    // The count is tested first because it is the divisor of the remainder that keeps trackNode in
    // range.
    if (lines > 0 && HasContact(this) && GetSpeed() > robot->GetLineVelocity(trackNode % lines)) {
      controls.brakes = 1;
      aslBraking = 1;
    } else {
      aslBraking = 0;
    }
  } else {
    aslBraking = 0;
  }

  if (flags & (RCAR_AI | RCAR_ABS)) {
    const float speed = GetSpeed();
    if (speed * speed > absMinVelocity * absMinVelocity && controls.brakes > 0) {
      // The fallback makes a stopped front axle return the upper limit plus 1, which counts as
      // locked and releases the brakes.
      const float r = GetWheelSpeedRatio(absMaxVelocityRatio);
      // Two limits keep the brakes from flickering. With 1.5 and 1.1, a ratio of 1.6 releases
      // them, 1.3 keeps them released and 1.1 applies them again.
      if (brakeLightHold == 1) {
        if (r <= absMinVelocityRatio) brakeLightHold = 0;
      } else if (r > absMaxVelocityRatio) {
        brakeLightHold = 1;
      }
      if (brakeLightHold == 1) controls.brakes = 0;
    } else {
      brakeLightHold = 0;
    }
  }

  if ((RCTX->debugSwitches & RDBG_NO_CONTROLS_UPDATE) && RCTX->info) {
    // The settings are whole thousandths, so 500 means 0.5; steer is taken unscaled.
    controls.throttle = float(RCTX->info->GetInt("dbg_controls.throttle", 0)) * 0.001f;
    controls.brakes = float(RCTX->info->GetInt("dbg_controls.brakes", 0)) * 0.001f;
    controls.clutch = float(RCTX->info->GetInt("dbg_controls.clutch", 0)) * 0.001f;
    controls.steer = float(RCTX->info->GetInt("dbg_controls.steer", 0));
  }
  if (driveLine) driveLine->SetInput(controls.clutch, controls.handbrake);
  if (steer) steer->SetInput(controls.steer);
}

float RCar::GetBrakes() const {
  if (IsAI()) {
    // The anti-lock brakes let an AI car's brakes go as they do a driver's:
    // a locked front wheel does not steer.
    if (brakeLightHold == 1) return 0;
    const float out = robot ? robot->throttleBrake : 0;
    // The robot's one signed output covers both pedals: -0.4 means brakes 0.4, and a positive
    // value means throttle, so 0 here.
    return out > 0 ? 0 : -out;
  }
  return controls.brakes;
}

float RCar::GetSteeringTorque() const {
  float sum = 0;
  for (int i = 0; i < wheelCount; i++)
    if (wheel[i]->flags & RWheel::STEERING) sum += wheel[i]->steerTorque;
  return sum;
}

// Divides the summed rear wheel speeds by the summed front ones: 15 + 15 over 10 + 10 gives 1.5. A
// front sum near 0 would make the division meaningless, so the result is then a value above the
// caller's fallback.
float RCar::GetWheelSpeedRatio(float fallback) const {
  float front = 0, rear = 0;
  for (int i = 0; i < wheelCount; i++) (wheel[i]->IsFront() ? front : rear) += wheel[i]->rotV;
  if (!(front > 0.00001f || front < -0.00001f)) return fallback + 1;
  return rear / front;
}
