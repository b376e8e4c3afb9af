// Where the car meets its wheels, suspensions, steering and wings: their
// loading in the car's order and the forces the body gathers from them.
#include "engine/car/rcar.h"

#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

void RCar::LoadChassis(QInfo *info) {
  const int bars = info->GetInt("antirollbar.count", 0);
  for (int i = 0; i < bars; i++) {
    char key[64];
    snprintf(key, sizeof key, "antirollbar.arb%d.susp_left", i);
    const int left = info->GetInt(key, 0);
    snprintf(key, sizeof key, "antirollbar.arb%d.susp_right", i);
    const int right = info->GetInt(key, 0);
    if (left < 0 || left >= wheelCount)
      qwarn("Out of range left suspension (%d) in antirollbar %d; arb ignored", left, i);
    else if (right < 0 || right >= wheelCount)
      qwarn("Out of range right suspension (%d) in antirollbar %d; arb ignored", right, i);
  }

  wingCount = info->GetInt("aero.wings", 0);
  if (wingCount > MAX_WINGS) {
    qwarn("RCar: too many wings defined (%d, max=%d)", wingCount, int(MAX_WINGS));
    wingCount = MAX_WINGS;
  }
  if (wingCount < 0) wingCount = 0;
}

void RCar::LoadWheels(QInfo *) {}

float RCar::GetWarpHeight() {
  float h = -10000;
  for (int i = 0; i < wheelCount; i++) {
    const float wh = susp[i]->length - susp[i]->position.y + wheel[i]->radius;
    if (wh > h) h = wh;
  }
  return h + (RCTX->info ? RCTX->info->GetFloat("car.warp_offset_y", 0) : 0);
}

void RCar::ApplySteering() {}
void RCar::PrepareWheels() {}
void RCar::CalcWingForces() {}
void RCar::CalcSuspensionForces() {}
void RCar::PreIntegrateWheels() {}
float RCar::GetWheelSurfaceDistance(int) const { return 0; }
DVector3 RCar::GetWheelCentre(int i) const { return susp[i]->position; }

void RCar::ApplyWheelForcesToBody() {}

void RCar::ApplyWingForcesToBody() {}
