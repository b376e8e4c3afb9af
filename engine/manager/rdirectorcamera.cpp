/*
 * Films a car from moving viewpoints. A step picks the car, computes eye, target and zoom for the
 * current variation, and passes the two points to springs that the base camera then integrates.
 * Switch fixes what holds for a whole shot: its length, time curve, random bits and starting track
 * distance. Variations 0 to 4 place the eye by distance along the track's splines, 5 to 7 circle
 * the car body.
 */
#include "engine/manager/rdirectorcamera.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rsmd.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/rtrack.h"
#include "vendax/core/log.h"
#include "vendax/core/qrandom.h"

#include <cmath>

namespace {

void AsFloats(const DVector3 &v, float out[3]) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

DVector3 Raised(DVector3 p, float h) {
  p.y += h;
  return p;
}

DVector3 Normalized(float x, float y, float z) {
  DVector3 v(x, y, z);
  v.Normalize();
  return v;
}

// A point on the track's splines at a distance and a lateral fraction, and
// the point 1 m back from it; both zero off the splines or without a track.
struct SplinePoint {
  DVector3 point, back;
};

SplinePoint QuerySpline(float distance, float lateral) {
  SplinePoint s;
  RTrack *track = RMGR ? RMGR->GetTrack() : nullptr;
  if (!track || !track->GetSplinePosition(distance, &s.point, &s.back, lateral)) {
    s.point.Set(0, 0, 0);
    s.back.Set(0, 0, 0);
  }
  return s;
}

float TrackDistance(const RCar *car) {
  return car->telemetry ? car->telemetry->longDistanceLap : 0;
}

// Across the road where the car's AI driver drives; a car without a driver
// (no driver hook) where the car is.
float AILateral(const RCar *car) {
  // The cast gives null both without a driver and for a driver of another kind, so either falls
  // through to the telemetry.
  if (const auto *robot = dynamic_cast<const RRobot *>(car->robot)) return robot->GetUsedU();
  return car->telemetry ? car->telemetry->lateral : 0.5f;
}

float SquaredSpeed(const RCar *car) { return car->body ? car->body->velocity.LengthSquared() : 0; }

} // namespace

float vkSpeedFactor(RCar *car) {
  if (!car || !car->body) return 1;
  const float s2 = SquaredSpeed(car);
  // 196 is 14 squared, so the factor grows with the square of the speed: 7 m/s gives 49 / 196 =
  // 0.25.
  return s2 < 196 ? s2 / 196 : 1;
}

RDirectorCamera::RDirectorCamera(int variation_) : RCamera(nullptr), variation(variation_) {
  springCamera = 1;
  for (RSMD *spring : {springEye, springTarget}) {
    // A random stiffness from 150 to 229, drawn separately for eye and target, so the two lag
    // differently.
    spring->k = float(QRandom() % 80 + 150);
    spring->damping = 20;
    spring->maxDistance = 0;
  }
  adapter->focus = 1;
}

void RDirectorCamera::ForgetCar(RCar *gone) {
  if (car == gone) car = nullptr;
}

// A car already held is kept even when the scene's focus moves to another one; it takes ForgetCar
// or a new assignment to change it. Integrate calls this first in a step, so switchPosition is the
// body's current position by the time ComputeShot reads it.
void RDirectorCamera::PickCar() {
  if (!car && RMGR && RMGR->scene) {
    car = RMGR->scene->GetFocusCar();
    if (!car) car = RMGR->scene->GetLocalCar();
  }
  if (car && car->body) switchPosition = car->body->position;
}

void RDirectorCamera::SetVariation(int v) {
  variation = v;
  // Lets a later unknown variation warn again. Shot length and time curve stay those of the
  // previous shot until Switch runs.
  unknownReported_ = false;
  randomBits = reserved = 0;
  if (v == 5) {
    springCamera = 1;
    for (RSMD *spring : {springEye, springTarget}) {
      spring->k = float(QRandom() % 80 + 150);
      spring->damping = 20;
    }
  } else {
    qwarn("RDirectorCamera:SetVariation(); unsupported variation %d", v);
  }
  shotTime = 0;
  resetSprings = true;
}

void RDirectorCamera::Switch() {
  // 2000 of 16384 values pass, about one switch in eight. This path returns before the shot state
  // is touched, so the old shot's time and length stand.
  if ((RCTX->flags & RMF_DIRECTOR_TRACK_CAMS) && RCTX->race.state > RRACE_START_LIGHTS &&
      (QRandom() & 0x3FFF) < 2000) {
    qmsg("RDirectorCamera:Switch; track mode\n");
    if (RMGR && RMGR->scene) RMGR->scene->SetCamMode(1, -1, 0);
    return;
  }
  PickCar();
  shotTime = 0;
  flags &= ~SPRINGS_ON_POINTS;
  resetSprings = true;
  const float k = vkSpeedFactor(car);
  // Variations 0 to 2 overwrite this amplitude in ComputeShot; the others keep the one set here
  // from the speed at the switch. The period holds for the whole shot.
  adapter->shaker.maxAmplitude = k * 0.01f;
  adapter->shaker.period = k * 0.07f;
  timeCurve.SetDefault();
  randomBits = QRandom() & 0x7FFF;
  switchDistance = car ? TrackDistance(car) : 0;

  struct Shot {
    float length;
    bool springsOnPoints;
  };
  // Indexed by variation, so the rows must keep their order and match VARIATIONS. Lengths are in
  // seconds of shot time; 0 and 4 pin the springs to their points, the others let them lag.
  static const Shot SHOTS[VARIATIONS] = {{4, true}, {2.5f, false}, {3, false},  {4, false},
                                         {5, true}, {2.5f, false}, {30, false}, {30, false}};
  if (variation >= 0 && variation < VARIATIONS) {
    shotLength = SHOTS[variation].length;
    if (SHOTS[variation].springsOnPoints) flags |= SPRINGS_ON_POINTS;
    if (variation == 5) timeCurve.Set(0.4f, 0.3f, 0.65f, 0.7f, 2.5f);
  } else {
    shotLength = 10;
    timeCurve.Set(0.1f, 0.1f, 0.8f, 0.8f, 10);
  }
}

// The order of the tests matters. Before the race runs, variation 7 alone is good, with or without
// a car. With no car, or one at 1 m/s or less, it is variation 6 alone, which a faster car in turn
// rules out.
bool RDirectorCamera::HasGoodShot() {
  if (shotLength <= shotTime) return false;
  if (RCTX->race.state < RRACE_RUNNING) return variation == 7;
  if (variation == 7 && RCTX->race.sessionTime > 10000) return false;
  if (!car || SquaredSpeed(car) <= 1) return variation == 6;
  if (variation == 6) return false;
  // With the first wheel missing or off the ground, the spline shots are refused and the circling
  // ones stay good.
  if (car->wheel[0] && car->wheel[0]->IsInContact()) return true;
  return variation == 5 || variation == 7;
}

// Needs a car with a body, which Integrate checks before calling. A is the progress time from the
// curve and f its fraction of the shot length, used below to blend from a shot's start to its end.
bool RDirectorCamera::ComputeShot() {
  const float T = shotTime, L = shotLength;
  const float A = timeCurve.Apply(T);
  const float f = L != 0 ? A / L : 0;
  const float x = TrackDistance(car);
  const int B = randomBits;
  const DVector3 C = car->body->position;
  const float k = vkSpeedFactor(car);
  PRandomShaker &shaker = adapter->shaker;
  // Set afresh because variations 3, 4 and 7 tilt it below.
  adapter->up.Set(0, 1, 0);

  switch (variation) {
    case 0: {
      // Measured from the distance at the switch, not from the car, so the car drives towards the
      // eye and past it. With the bit set the eye also moves on: at f = 0.5 it is 40 + 15 + 5 = 60
      // m past the switch point.
      const float c = (B & 0x2) ? switchDistance + 40 + 30 * f : switchDistance + 50;
      const float w = (B & 0x10) ? 0.2f : (B & 0x20) ? 0.5f : 0.9f;
      const float h = (B & 0x4) ? 0.5f * f + 0.9f : (B & 0x8) ? 1.5f - f : 0.7f;
      eyePoint = Raised(QuerySpline(c + 5, w).point, h + 0.2f);
      targetPoint = Raised(C, h);
      if (B & 0x1) {
        // Zooms in on a distant car: 40 m away gives q = 0.6 and a field of view of 22; from about
        // 67 m on it stays at 10.
        float q = 0.015f * fabsf(x - c);
        q = q < 0 ? 0 : q > 1 ? 1 : q;
        fov = 40 - 30 * q;
      } else {
        fov = 30;
      }
      // The shake fades with distance and is gone from about 33 m; at 10 m the factor is 0.7.
      const float near = 1 - 0.03f * (targetPoint - eyePoint).Length();
      shaker.maxAmplitude = k * (near > 0 ? near : 0) * 0.02f;
      return true;
    }
    case 1: {
      const float e = (B & 0x1) ? -2 * f - 3.5f : 2 * f + 2.5f;
      const float wAI = AILateral(car);
      // Two of the four bit patterns shift the eye to either side of the AI line; the other two
      // leave it on the line.
      const float w = (B & 0x6) == 2 ? wAI + 0.12f : (B & 0x6) == 4 ? wAI - 0.12f : wAI;
      const float h = (B & 0x18) == 0x18 ? ((B & 0x1) ? 0.5f * f : f) : 0;
      const SplinePoint s = QuerySpline(x + e, w);
      eyePoint = Raised(s.point, 2 * (h + 0.2f));
      // The target is the spline point 1 m back from the eye, so the view follows the road and not
      // the car body.
      targetPoint = Raised(s.back, 2 * (0.75f * h + 0.2f));
      fov = 40;
      shaker.maxAmplitude = k * f * 0.025f;
      return true;
    }
    case 2: {
      // For L = 3 the eye goes from 9.75 m behind the car to 0.75 m ahead of it, with the target
      // kept 10 m further on.
      const float d = 3.5f * (A - 0.5f * L) - 4.5f;
      const float wAI = AILateral(car);
      eyePoint = Raised(QuerySpline(x + d, wAI).point, 0.7f * f + 1.5f);
      targetPoint = Raised(QuerySpline(x + d + 10, wAI).point, 0.5f * f + 0.7f);
      fov = 60;
      // Zero at both ends of the shot and strongest in the middle, at f = 0.5.
      shaker.maxAmplitude = k * (1 - 2 * fabsf(0.5f - f)) * 0.015f;
      return true;
    }
    case 3:
      // The eye crosses the road from 0.1 to 0.9 of its width while rising from 0.3 to 2.4 m,
      // looking back at the middle of the road.
      eyePoint = Raised(QuerySpline(x + 0.5f * A + 2.5f, 0.8f * f + 0.1f).point, 2.1f * f + 0.3f);
      targetPoint = Raised(QuerySpline(x - 5, 0.5f).back, 1.5f * f + 0.1f);
      fov = 70;
      adapter->up = Normalized(0.2f, 1, 0.2f);
      return true;
    case 4: {
      // Looks across the road from one edge to the other, sliding from 7.5 m ahead of the car to
      // 7.5 m behind it for L = 5.
      const float b = x - 3 * (A - 0.5f * L);
      eyePoint = Raised(QuerySpline(b, 0).point, 0.5f);
      targetPoint = Raised(QuerySpline(b, 1).point, 0.2f);
      fov = 90;
      adapter->up = Normalized(0.2f, 1, 0.2f);
      return true;
    }
    case 5:
    case 6:
    case 7: {
      // Circling the car: fast (5), slow (6), or close and slow (7).
      const float alpha = (variation == 5 ? 2.2f : variation == 6 ? 0.4f : 0.3f) * A;
      const float r = variation == 7 ? 3.5f : 5;
      // Height and sideways offset share one sine, so the circle is tilted: the eye is 0.6 to 1.6
      // m above the body's position.
      eyePoint = C + DVector3(r * sinf(alpha), 0.5f * sinf(alpha) + 1.1f, r * cosf(alpha));
      targetPoint = switchPosition;
      fov = 50;
      if (variation == 7) adapter->up = Normalized(0.1f, 0.9f, 0.1f);
      return true;
    }
    default:
      if (!unknownReported_) qwarn("RDirectorCamera:Integrate(); unsupported variation");
      unknownReported_ = true;
      return false;
  }
}

void RDirectorCamera::Integrate(float dt) {
  PickCar();
  if (!car || !car->body) return;
  ComputeShot();
  float eye[3], aim[3], v[3];
  AsFloats(eyePoint, eye);
  AsFloats(targetPoint, aim);
  AsFloats(car->body->velocity, v);
  if (resetSprings) {
    // Cleared first, or the inner call would recurse without end. That call runs a complete step,
    // so the base camera advances twice here, and the points are read again because it recomputed
    // them. Resetting the springs then makes the view cut to the new shot instead of sweeping over
    // from the old one.
    resetSprings = false;
    Integrate(dt);
    AsFloats(eyePoint, eye);
    AsFloats(targetPoint, aim);
    springEye->Reset(eye, v);
    springTarget->Reset(aim, v);
  } else if (flags & SPRINGS_ON_POINTS) {
    springEye->Reset(eye, v);
    springTarget->Reset(aim, v);
  } else {
    springEye->SetTarget(eye, v);
    springTarget->SetTarget(aim, v);
  }
  // A step is 1 ms of shot whatever the director hands on.
  RCamera::Integrate(0.001f);
}

void DCamera_Heli::UpdatePosition() {
  if (RMGR && RMGR->scene) RMGR->scene->UpdateHeliCamera();
}

void DCamera_Heli::Step(float dt) {
  if (RMGR && RMGR->scene && RMGR->scene->heliSpring) RMGR->scene->heliSpring->Update(dt);
}
