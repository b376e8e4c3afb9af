// The telemetry block and the car's attitude and mass queries.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vendax/core/log.h"

#include <cmath>
#include <cstring>

// Gathers a car's accelerations, wheel loads and track position into its telemetry block, and
// derives angles, slip balance and masses on demand from the body, wheels and road contacts. The
// update carries state from call to call: the previous values and the furthest accepted distance,
// which Reset seeds. The queries change nothing, and those that need the body return 0 or leave
// out its share when there is none.
void RTelemetry::Reset() {
  // Clearing the raw bytes is valid only while RTelemetry holds plain data, with no virtual
  // methods or owning members.
  memset(static_cast<void *>(this), 0, sizeof *this);
  if (!(RCTX->flags & RMF_STARTED)) {
    qerr("RTelemetry:Reset(); no RMGR yet; using 0 for longDistanceMaxMeasured");
    return;
  }
  // This puts the upper limit in UpdateTelemetry at exactly 10. With a minimum of 1000 and a lap
  // of 5000, a car waiting at 4800 exceeds 10 and reads -200, that is, 200 before the line.
  longDistanceMaxMeasured = 10 - float(RCTX->rules.minTrackLength);
}

void RCar::UpdateTelemetry() {
  RTelemetry &t = *telemetry;
  // The old values must be saved before anything below overwrites them.
  for (int i = 0; i < 3; i++) t.prevAcc[i] = t.acc[i];
  t.prevSpeed = t.speed;
  t.prevFfForce = t.ffForce;
  t.ffForce = RCTX->controls.ffForce;

  // With a physics plug-in its bridge fills the accelerations; network
  // physics keeps them.
  if (!physicsPlugin && physicsType != PHYSICS_NETWORK && body) {
    const float mass = GetTotalMass();
    // The force is turned into the car's axes before the division; a mass of zero gives zero
    // acceleration.
    const DVector3 a = body->ConvertWorldToBodyDir(body->forceSum) * (mass > 0 ? 1 / mass : 0);
    t.acc[0] = a.x, t.acc[1] = a.y, t.acc[2] = a.z;
    t.angAcc[0] = body->angularAcceleration.x;
    t.angAcc[1] = body->angularAcceleration.y;
    t.angAcc[2] = body->angularAcceleration.z;
  } else if (physicsPlugin && extPhysics && body) {
    // The plug-in's rotational acceleration, already in the car's axes.
    const float *a = extPhysics->output.rotAcc;
    for (int i = 0; i < 3; i++) t.angAcc[i] = a[i];
    // Copied back to the body too, so that code reading the body sees the same value as the
    // telemetry.
    body->angularAcceleration.Set(a[0], a[1], a[2]);
  }

  t.loadFront = t.loadRear = t.wheelTorqueFront = t.wheelTorqueRear = 0;
  t.loadLeft = t.loadRight = 0;
  float height = 0;
  for (int i = 0; i < wheelCount; i++) {
    const RWheel *w = wheel[i];
    const RSuspension *s = susp[i];
    if (w->IsFront()) {
      t.loadFront += w->load;
      t.wheelTorqueFront += fabsf(w->wheelTorque);
    } else {
      t.loadRear += w->load;
      t.wheelTorqueRear += fabsf(w->wheelTorque);
    }
    (s->basePosition.x > 0 ? t.loadLeft : t.loadRight) += w->load;
    height += w->radius + s->length + w->surfaceInfo.contact - s->position.y + cg.y;
  }
  // A car with no wheel in use has no height above the road to measure.
  t.cgHeight = wheelCount > 0 ? height / float(wheelCount) : 0;

  const RSurfaceInfo *contact = wheel[0] ? &wheel[0]->surfaceInfo : nullptr;
  t.lateral = contact ? contact->u : 0;
  t.lapLength = RCTX->GetTrackLength();
  t.longDistanceLap = 0;
  RTrackLine line;
  if (contact && contact->triangleIndex >= 0 &&
      RCTX->GetTrackLine(contact->triangleIndex / 2, &line)) {
    t.longDistanceLap = line.distance + line.length * contact->v;
    if (t.longDistanceLap > t.lapLength) t.longDistanceLap = 0;
  }

  int lap = RCTX->GetCurrentLap(this);
  if (lap < 0 && t.longDistanceLap < 0.01f) lap = 0;
  const float v = t.lapLength * float(lap) + t.longDistanceLap;
  const float m = float(RCTX->rules.minTrackLength);
  // Lap count and track position may wrap at different moments. With a lap of 5000, a minimum of
  // 1000 and a maximum of 4990, a v of 5 is below 3990 and becomes 5005. A v of 9995 is above 5990
  // and becomes 4995. The maximum moves only when v lies inside the window.
  if (v < t.longDistanceMaxMeasured - m) {
    t.longDistance = v + t.lapLength;
  } else if (v > t.longDistanceMaxMeasured + m) {
    t.longDistance = v - t.lapLength;
  } else {
    t.longDistanceMaxMeasured = v;
    t.longDistance = v;
  }
  t.speed = GetSpeed();
}

float RCar::GetSlipBalance() const {
  float front = 0, rear = 0;
  int nFront = 0, nRear = 0;
  for (int i = 0; i < wheelCount; i++) {
    if (wheel[i]->IsFront()) {
      front += wheel[i]->slipVelocity.x;
      nFront++;
    } else {
      rear += wheel[i]->slipVelocity.x;
      nRear++;
    }
  }
  const float f = nFront ? front / float(nFront) : 0;
  const float r = nRear ? rear / float(nRear) : 0;
  // When both axles slide the same way, the larger slip picks the divisor: front 1 and rear 2 give
  // 1 / aiOversteerCorrect.
  if ((f > 0 && r > 0) || (f < 0 && r < 0)) {
    if (fabsf(f) > fabsf(r)) return -fabsf(f + r) / aiUndersteerCorrect;
    return fabsf(f - r) / aiOversteerCorrect;
  }
  return (fabsf(r) - fabsf(f)) / aiOversteerCorrect;
}

float RCar::GetRoll() const {
  if (!body) return 0;
  const float r = body->rotation.m[3];
  // Beyond about 86 degrees either way the roll reads 0.
  return r > 0.998f || r < -0.998f ? 0 : asinf(r);
}

float RCar::GetPitch() const { return body ? asinf(body->rotation.m[5]) : 0; }

namespace {

// The angle between the road under the wheels (kerbs left out) and a body
// axis, given as a column of the body's rotation.
float SurfaceAngle(const RCar *car, int column) {
  if (!car->body) return 0;
  DVector3 sum;
  bool any = false;
  for (int i = 0; i < car->wheelCount; i++) {
    const RWheel *w = car->wheel[i];
    const RSurfaceType *type = w->surfaceInfo.surface;
    if (!(w->contactFlags & RWheel::CONTACT) || !type || type->type == RSurfaceType::KERB) continue;
    sum += w->surfaceInfo.normal;
    any = true;
  }
  if (!any) return 0;
  // The normals were summed, so normalizing gives their mean direction; the clamp below keeps
  // rounding from pushing acosf out of its domain.
  sum.Normalize();
  const float *m = car->body->rotation.m;
  const DVector3 axis(m[column], m[3 + column], m[6 + column]);
  const float d = std::fmax(-1.0f, std::fmin(1.0f, sum.Dot(axis)));
  return 1.5707963267948966f - acosf(d);
}

} // namespace

float RCar::GetSurfaceRoll() const { return SurfaceAngle(this, 0); }

float RCar::GetSurfacePitch() const { return SurfaceAngle(this, 2); }

float RCar::GetHeading() const {
  return body ? -atan2f(body->rotation.m[6], body->rotation.m[8]) : 0;
}

float RCar::GetBodySlipAngle() const {
  // Below a speed of 0.1 the direction means little, and at zero the division would fail.
  if (!body || body->velocity.LengthSquared() < 0.01f) return 0;
  DVector3 d = body->velocity * (1 / body->velocity.Length());
  d = body->ConvertWorldToBodyDir(d);
  const float a = acosf(std::fmax(-1.0f, std::fmin(1.0f, d.z)));
  return d.x < 0 ? -a : a;
}

float RCar::GetAILineDelta() const {
  if (!wheel[0] || !wheel[1]) return 0;
  const float u = (wheel[0]->surfaceInfo.u + wheel[1]->surfaceInfo.u) * 0.5f;
  const int k = wheel[0]->surfaceInfo.triangleIndex;
  // Without a robot line for this triangle, the offset is taken from the middle, 0.5.
  if (robot && k >= 0 && k / 2 < robot->GetLineCount()) return u - robot->GetLineU(k / 2);
  return u - 0.5f;
}

float RCar::GetTotalMass() const {
  float m = GetBodyAndEngineMass();
  for (int i = 0; i < wheelCount; i++) m += wheel[i]->mass;
  return m;
}

float RCar::GetBodyAndEngineMass() const { return (body ? body->mass : 0) + GetEngineMass(); }

int RCar::GetRemoteFlags() const { return (IsAI() ? 1 : 0) | (IsNetworkCar() ? 2 : 0); }
