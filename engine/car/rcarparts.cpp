// Where the car meets its wheels, suspensions, steering and wings: their
// loading in the car's order, their turns in the step and the forces the
// body gathers from them.
#include "engine/car/rcar.h"

#include "engine/car/rbody.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwing.h"
#include "engine/core/rcontext.h"
#include "vaska/params/psystem.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

void RCar::LoadChassis(QInfo *info) {
  char prefix[32];
  for (int i = 0; i < wheelCount; i++) {
    snprintf(prefix, sizeof prefix, "susp%d", i);
    susp[i]->Load(info, prefix);
  }

  const int bars = info->GetInt("antirollbar.count", 0);
  for (int i = 0; i < bars; i++) {
    char key[64];
    snprintf(key, sizeof key, "antirollbar.arb%d.susp_left", i);
    const int left = info->GetInt(key, 0);
    snprintf(key, sizeof key, "antirollbar.arb%d.susp_right", i);
    const int right = info->GetInt(key, 0);
    snprintf(key, sizeof key, "antirollbar.arb%d.k", i);
    const float k = info->GetFloat(key, 0);
    // Checked against the wheels in use, not MAX_WHEELS: the suspensions beyond wheelCount exist
    // but were never loaded.
    if (left < 0 || left >= wheelCount) {
      qwarn("Out of range left suspension (%d) in antirollbar %d; arb ignored", left, i);
    } else if (right < 0 || right >= wheelCount) {
      qwarn("Out of range right suspension (%d) in antirollbar %d; arb ignored", right, i);
    } else {
      // The link runs both ways and both ends share one rate. A suspension has room for one
      // partner, so a later bar that names it replaces the earlier link.
      susp[left]->arbPartner = susp[right];
      susp[right]->arbPartner = susp[left];
      susp[left]->arbRate = susp[right]->arbRate = k;
    }
  }

  wingCount = info->GetInt("aero.wings", 0);
  if (wingCount > MAX_WINGS) {
    qwarn("RCar: too many wings defined (%d, max=%d)", wingCount, int(MAX_WINGS));
    wingCount = MAX_WINGS;
  }
  if (wingCount < 0) wingCount = 0;
  // Runs over every wing made, not just those in use, so that the parameters of the unused ones
  // are marked as not for export.
  for (int j = 0; j < MAX_WINGS; j++) {
    if (j < wingCount) {
      snprintf(prefix, sizeof prefix, "aero.wing%d", j);
      wing[j]->Load(info, prefix);
    } else if (wing[j]->system) {
      wing[j]->system->flags |= PSystem::NO_EXPORT;
    }
  }
}

void RCar::LoadWheels(QInfo *info) {
  char prefix[32];
  for (int i = 0; i < wheelCount; i++) {
    // The wheel gets its suspension before it loads; the link back is set once the wheel has
    // loaded.
    wheel[i]->suspension = susp[i];
    snprintf(prefix, sizeof prefix, "wheel%d", i);
    wheel[i]->Load(info, prefix);
    susp[i]->wheel = wheel[i];
  }
  // A loop of its own, so damping is worked out only when all wheels are loaded and linked.
  for (int i = 0; i < wheelCount; i++) wheel[i]->DetermineDamping();
  for (int i = wheelCount; i < MAX_WHEELS; i++) {
    if (wheel[i]->psystem) wheel[i]->psystem->flags |= PSystem::NO_EXPORT;
    if (susp[i]->system) susp[i]->system->flags |= PSystem::NO_EXPORT;
  }
  steer->Load(info, "steer");
}

// Finds how high the body's origin must be for the lowest wheel to just touch the ground. A length
// of 0.3, a mount at -0.2 and a radius of 0.3 give 0.8, and the largest such value wins. It also
// resets the suspensions, so it is not a mere query.
float RCar::GetWarpHeight() {
  float h = -10000;
  for (int i = 0; i < wheelCount; i++) {
    susp[i]->Reset();
    const float wh = susp[i]->length - susp[i]->position.y + wheel[i]->radius;
    if (wh > h) h = wh;
  }
  return h + (RCTX->info ? RCTX->info->GetFloat("car.warp_offset_y", 0) : 0);
}

void RCar::PrepareWheels() {
  // The wheels read their suspensions' last forces before these are cleared.
  RWheel::EvaluateTires(wheel, wheelCount, &tyreQuad_);
  for (int i = 0; i < wheelCount; i++) susp[i]->ClearForces();
}

void RCar::CalcWingForces() {
  for (int j = 0; j < wingCount; j++) wing[j]->CalcForces();
}

// Belongs after PrepareWheels in a step, since that clears the suspensions' forces.
void RCar::CalcSuspensionForces() {
  for (int i = 0; i < wheelCount; i++) susp[i]->CalcForces();
}

void RCar::PreIntegrateWheels() {
  for (int i = 0; i < wheelCount; i++) wheel[i]->PreIntegrate();
}

float RCar::GetWheelSurfaceDistance(int i) const { return wheel[i]->surfaceInfo.contact; }

DVector3 RCar::GetWheelCentre(int i) const { return wheel[i]->centre; }

// Needs a body, which a car made without a physics world does not have.
void RCar::ApplyWheelForcesToBody() {
  for (int i = 0; i < wheelCount; i++) {
    const RWheel *w = wheel[i];
    const RSuspension *s = susp[i];
    // Where the wheel meets the ground, in body axes; an AI car's lower.
    DVector3 p(s->position.x, w->centre.y - w->radius - w->surfaceInfo.contact, s->position.z);
    // Scales the height of the point for AI cars: -0.5 with a factor of 0.2 becomes -0.4, a
    // shorter arm for the tyre forces to roll and pitch the body.
    if (IsAI()) p.y *= 1 - cgFactorAI;
    // The ground directions are world vectors, so this goes in as a world force, while the
    // suspension's push below is along the body's own y axis. Mixing up the two calls would turn
    // the forces with the car.
    body->AddWorldForceAtBodyPos(w->forwardGround * w->force.z + w->lateralGround * w->force.x, p);
    body->AddBodyForceAtBodyPos(
        DVector3(0, s->bodyForce.y + s->antiPitchForce + s->rollJackingForce, 0), p);
    body->AddBodyForceAtBodyPos(w->viscousForce, p);
    body->AddWorldForceAtBodyPos(w->loadResidual, p);
  }
}

// Applies what the wings worked out in CalcWingForces, which therefore has to run first.
void RCar::ApplyWingForcesToBody() {
  for (int j = 0; j < wingCount; j++) wing[j]->ApplyForces();
}
