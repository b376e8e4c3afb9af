// The car's small operations and its static properties.
#include "engine/car/rcar.h"

#include "engine/car/rbody.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/log.h"

#include <cmath>

void RCar::RequestPitStop() {
  // A request already made, or a car already in the pit, ends here, so the console message isn't
  // repeated.
  if (flags & (RCAR_PIT_REQUESTED | RCAR_IN_PIT)) return;
  flags |= RCAR_PIT_REQUESTED;
  RCTX->ConsolePrint("Car requests pitstop.\n");
}

// Replaces what out held and leaves it empty without problems; flags 1 and 4 together give
// "disqualified, wrongdir".
void RCar::GetProblemText(qstring &out) const {
  out.Clear();
  if (raceFlags & RACEFLAG_DISQUALIFIED) out += "disqualified";
  if (raceFlags & RACEFLAG_CAR_PROBLEM) {
    if (out.IsNotEmpty()) out += ", ";
    out += "carproblem";
  }
  if (raceFlags & RACEFLAG_WRONG_DIRECTION) {
    if (out.IsNotEmpty()) out += ", ";
    out += "wrongdir";
  }
}

void RCar::FireGenericEvents() {
  for (int n = 0; n < 6; n++) {
    // Relies on the six generic controls having consecutive indices; the first one runs
    // "ongeneric1".
    if (RCTX->controls.value[RCTL_GENERIC1 + n] == 0) continue;
    RCTX->RequireRelease(RCTL_GENERIC1 + n);
    char script[24];
    snprintf(script, sizeof script, "ongeneric%d", n + 1);
    RCTX->RunScript(script, true);
  }
}

void RCar::SetPosition(const DVector3 &p) {
  if (body) body->SetPosition(p);
}

void RCar::ConvertBodyToWorldDir(const DVector3 &in, DVector3 &out) const {
  // Without a body the input passes through unchanged, as in the three conversions below.
  out = body ? body->ConvertBodyToWorldDir(in) : in;
}

void RCar::ConvertBodyToWorldPos(const DVector3 &in, DVector3 &out) const {
  out = body ? body->ConvertBodyToWorldPos(in) : in;
}

void RCar::ConvertWorldToBodyDir(const DVector3 &in, DVector3 &out) const {
  out = body ? body->ConvertWorldToBodyDir(in) : in;
}

void RCar::ConvertWorldToBodyPos(const DVector3 &in, DVector3 &out) const {
  out = body ? body->ConvertWorldToBodyPos(in) : in;
}

void RCar::SyncMovables() {
  // The body's movable parts come with the body's layer.
}

void RCar::UpdateWheelEffects() {
  for (int i = 0; i < wheelCount; i++) wheel[i]->EmitEffects();
}

void RCar::ApplySteering() {
  // A lock near zero would make the ratio below useless as a divisor.
  if (!steer || steer->lock <= 0.00001f) return;
  for (int i = 0; i < wheelCount; i++) {
    RWheel *w = wheel[i];
    // Scales by the two locks: a steering wheel at 225 of 450 turns a wheel with a lock of 30 to
    // 225 / 15 = 15.
    if (w->flags & RWheel::STEERING) w->SetSteer(steer->angle / (steer->lock / w->lock));
  }
}

void RCar::RecordReplayFrame() { RCTX->RecordReplayCar(this); }

void RCar::SetScale(float) {
  // Models, body, wheels and suspensions scale with their own layers.
}

void RCar::SetCG(const DVector3 &v) {
  cg = v;
  // The axle distances are measured from cg, so the loads that follow from them are stale until
  // recomputed.
  CalcStaticProperties();
}

void RCar::ResetFuel() {
  if (fuel) fuel->Refill();
}

bool RCar::AreBrakeLightsOn() const { return GetBrakes() > 0.1f || brakeLightHold == 1; }

float RCar::GetSpeed() const { return body ? body->velocity.Length() : 0; }

DVector3 RCar::GetVelocity() const { return body ? body->velocity : DVector3(); }

void RCar::SetVelocity(const DVector3 &v) {
  if (!body) return;
  // GetSpeed and GetVelocity read this field.
  body->velocity = v;
  body->SetVelocity(v);
}

void RCar::CalcStaticProperties() {
  const float g = RCTX->env.gravity;
  // Comes before the wheel count test, so the body gets its mass even when the rest is skipped;
  // the inertia is passed back as it is.
  if (body) body->SetMass(GetTotalMass(), body->inertia.x, body->inertia.y, body->inertia.z);
  if (wheelCount == 6) {
    qdbg("6-wheel cars are a special case; make sure wheel2/3 are at the full rear");
  } else if (wheelCount != 4) {
    qwarn("Static properties of car (front/rear weight distr.) not supported for cars with "
          "less/more than 4 wheels");
    // Leaves the axle, load and grip values from before untouched.
    return;
  }
  // Suspension 0 stands for the front axle and 2 for the rear, also with six wheels.
  frontAxleDistance = fabsf(susp[0]->position.z - cg.z);
  rearAxleDistance = fabsf(susp[2]->position.z - cg.z);
  wheelBase = frontAxleDistance + rearAxleDistance;
  // Keeps the load divisions below from dividing by zero.
  if (wheelBase < 0.00001f) wheelBase = 0.00001f;
  trackWidth = fabsf(susp[0]->position.x - susp[1]->position.x);

  const float weight = GetBodyAndEngineMass() * g;
  // Each axle carries weight in proportion to the other's distance: 10000 N with 1.2 m front and
  // 1.8 m rear puts 6000 N in front and 4000 N behind.
  staticLoadFront = weight * rearAxleDistance / wheelBase;
  staticLoadRear = weight * frontAxleDistance / wheelBase;
  float muX = 0, muY = 0;
  for (int i = 0; i < wheelCount; i++) {
    // A wheel's own weight rests wholly on its axle, so it skips the lever split above.
    const RWheel *w = wheel[i];
    (w->IsFront() ? staticLoadFront : staticLoadRear) += w->mass * g;
    muX += w->tire.GetMuX();
    muY += w->tire.GetMuY();
  }
  // The mean tyre friction, cut to 80 percent: with g 9.81 and a mean of 1.5 this is about 11.8.
  // wheelCount is 4 or 6 here, never zero.
  gripAccLong = g * (muX / float(wheelCount)) * 0.8f;
  gripAccLat = g * (muY / float(wheelCount)) * 0.8f;
}
