/*
 * Samples one car into a flat row of numbers. The row is zeroed first, then the control values go
 * in, then, if there is a car, whatever its parts hold; each part is tested on its own, so a
 * missing one simply leaves its zeros. Nothing is kept between calls, and the row holds copies
 * rather than pointers into the car.
 */
#include "engine/network/rlogrow.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"

#include <cstring>

namespace {

void Copy3(float out[3], const DVector3 &v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

} // namespace

void RLogCaptureRow(RCar *car, int time, RLogRow *r) {
  memset(r, 0, sizeof *r);
  r->time = time;
  r->lap = -1;
  // The controls belong to the context, not to the car, so a row taken without a car still has
  // them.
  const float *controls = RCTX->controls.value;
  r->steerLeft = controls[RCTL_STEERLEFT];
  r->steerRight = controls[RCTL_STEERRIGHT];
  r->throttle = controls[RCTL_THROTTLE];
  r->brakes = controls[RCTL_BRAKES];
  r->clutch = controls[RCTL_CLUTCH];
  if (!car) return;
  r->lap = RCTX->GetCurrentLap(car);
  // Capped at the row's arrays: a car with 10 wheels gives 8.
  r->wheels = car->wheelCount < RLogRow::WHEELS ? car->wheelCount : RLogRow::WHEELS;
  for (int i = 0; i < r->wheels; i++) {
    if (const RSuspension *s = car->susp[i]) {
      r->suspLength[i] = s->length;
      r->arbForce[i] = s->arbForce;
    }
    // Tested after the suspension, so a missing wheel costs only the wheel's own values.
    const RWheel *w = car->wheel[i];
    if (!w) continue;
    r->slipAngle[i] = w->slipAngle;
    r->slipRatio[i] = w->slipRatio;
    Copy3(r->force[i], w->force);
    r->steer[i] = w->steer;
    Copy3(r->surface[i], w->surfaceInfo.position);
  }
  r->steerTorque = car->GetSteeringTorque();
  if (const RBody *b = car->body) {
    memcpy(r->m, b->rotation.m, sizeof r->m);
    r->q[0] = b->orientation.w;
    r->q[1] = b->orientation.x;
    r->q[2] = b->orientation.y;
    r->q[3] = b->orientation.z;
    Copy3(r->position, b->position);
    Copy3(r->velocity, b->velocity);
    Copy3(r->omega, b->omega);
  }
  if (const RTelemetry *t = car->telemetry) {
    memcpy(r->acc, t->acc, sizeof r->acc);
    r->lapDistance = t->longDistanceLap;
    r->distance = t->longDistance;
    r->u = t->lateral;
  }
  if (const REngine *e = car->engine) {
    r->rotationV = e->rotationV;
    r->torque = e->torque;
  }
  if (car->gearbox) r->gear = car->gearbox->GetGearNumber();
  r->odometer = car->odometer;
  r->aiDelta = car->GetAILineDelta();
}
