#include "engine/car/rnetcarpredictor.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cmath>

float RNetCarPredictor::correctFactor_ = 0;
float RNetCarPredictor::correctTime_ = 0;
float RNetCarPredictor::invCorrectTime_ = 0;

namespace {

float Limit(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Time stamps wrap like the clock they come from.
int32_t Since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

int32_t ServerNow() { return RCTX->time ? RCTX->time->GetServerTime() : 0; }

} // namespace

void RNetCarPredictor::InitTiming() {
  correctFactor_ = RCTX->info ? RCTX->info->GetFloat("multiplayer.lag.correct_factor", 1.0f) : 1.0f;
  correctTime_ = correctFactor_ * float(RCTX->rules.multiplayerTimePerUpdate) * 0.001f;
  if (!(correctTime_ >= 0.00001f)) {
    qwarn("%s:multiplayer.time_per_update is too low",
          RCTX->info && RCTX->info->GetFileName() ? RCTX->info->GetFileName() : "");
    qwarn("Using 0.1s for correction time");
    correctTime_ = 0.1f;
  }
  invCorrectTime_ = 1.0f / correctTime_;
}

void RNetCarPredictor::ResetTiming() { correctFactor_ = correctTime_ = invCorrectTime_ = 0; }

// The received acceleration plays no part: the stored motion has none.
void RNetCarPredictor::OnNewState(RCar *car, int32_t t, const DVector3 &p, const DVector3 &v,
                                  const DVector3 &, const DQuaternion &received) {
  // A state taken in before the first step would divide by a correction
  // time that is not read yet.
  if (correctTime_ == 0) InitTiming();
  const int32_t now = RSimNow();
  // An orientation from outside is made a unit one; one without a length
  // keeps the orientation held.
  DQuaternion q = latestOrientation_;
  const float length = received.Length();
  if (length > 0.000001f && std::isfinite(length)) received.Divide(q, length);
  // The first state counts whatever its stamp: a stamp below the zero the
  // times start at (a client whose clock runs behind) would drop it.
  if ((!taken_ || Since(t, latestTime_) >= 0) && car && car->body) {
    taken_ = true;
    if (RCTX->rules.multiplayerLinearInterpolation) {
      previousOrientation_ = latestOrientation_;
      latestOrientation_ = q;
      previousPosition_ = latestPosition_;
      previousVelocity_ = latestVelocity_;
    } else {
      const float tC = correctTime_;
      const DVector3 p0 = car->body->position;
      DVector3 p1;
      if (flags_ & PATH_ACTIVE) {
        const float tau = float(Since(now, receiveTime_)) * 0.001f * invCorrectTime_;
        const float u = tau < 0.00001f ? 0.00001f : tau;
        p1 = p0 + (a_ * (3 * u * u) + b_ * (2 * u) + c_) * (2.0f / 3.0f);
        previousOrientation_.Slerp(latestOrientation_, tau * correctFactor_, predictedOrientation_);
      } else {
        flags_ |= PATH_ACTIVE;
        p1 = p0 + latestVelocity_ * (tC / 3);
      }
      // A new path also turns from where the car faces now to the new
      // state's orientation.
      previousOrientation_ = predictedOrientation_;
      latestOrientation_ = q;
      const DVector3 p3 = p + v * tC;
      const DVector3 p2 = p3 - v * (tC / 3);
      DVector3 lead = p1 - p0;
      lead.SetLength((p3 - p2).Length());
      p1 = p0 + lead;
      a_ = p3 - p2 * 3 + p1 * 3 - p0;
      b_ = p0 * 3 - p1 * 6 + p2 * 3;
      c_ = p1 * 3 - p0 * 3;
      d_ = p0;
    }
    latestPosition_ = p;
    latestVelocity_ = v;
    car->SetVelocity(v);
  }
  previousTime_ = latestTime_;
  latestTime_ = t;
  receiveTime_ = now;
}

void RNetCarPredictor::StepInterpolate(RCar *car) {
  const int32_t now = RSimNow();
  const int32_t interval = RCTX->rules.multiplayerTimePerUpdate;
  // States every step (an interval of 0) blend at once to the latest.
  const float r = interval > 0 ? float(Since(now, receiveTime_)) / float(interval) : 1.0f;
  const float e = Limit(r, 0, 1);
  const int32_t serverNow = ServerNow();
  const float f = Limit(float(Since(serverNow, latestTime_)) * 0.001f, -2, 4);
  const float g = Limit(float(Since(serverNow, previousTime_)) * 0.001f, -2, 4);
  const DVector3 w = previousVelocity_ * (1 - e) + latestVelocity_ * e;
  predictedPosition_ =
      (previousPosition_ + w * g) * (1 - e) + (latestPosition_ + latestVelocity_ * f) * e;
  car->body->position = predictedPosition_;
  previousOrientation_.Slerp(latestOrientation_, r, predictedOrientation_);
}

void RNetCarPredictor::StepExtrapolate(RCar *car) {
  const float s = float(Since(RSimNow(), receiveTime_)) * 0.001f;
  const float tau = s * invCorrectTime_;
  if (flags_ & PATH_ACTIVE) {
    predictedPosition_ = ((a_ * tau + b_) * tau + c_) * tau + d_;
    if (tau >= 1) flags_ &= ~PATH_ACTIVE;
  } else {
    predictedPosition_ = latestPosition_ + latestVelocity_ * s;
  }
  car->body->position = predictedPosition_;
  previousOrientation_.Slerp(latestOrientation_, Limit(tau * correctFactor_, 0, 1),
                             predictedOrientation_);
}

void RNetCarPredictor::Update(RCar *car) {
  RBody *body = car ? car->body : nullptr;
  if (!body) return;
  const DVector3 notedPosition = body->position;
  const DQuaternion notedOrientation = body->orientation;
  if (correctTime_ == 0) InitTiming();
  if (RCTX->rules.multiplayerLinearInterpolation)
    StepInterpolate(car);
  else
    StepExtrapolate(car);
  // States at the edge of the float range can extrapolate past it; such a
  // prediction moves nothing, and the next state starts afresh.
  if (body->position.IsNaN() || !std::isfinite(predictedOrientation_.Dot(predictedOrientation_))) {
    body->position = notedPosition;
    predictedOrientation_ = notedOrientation;
    flags_ &= ~PATH_ACTIVE;
  }

  float speed = latestVelocity_.Length();
  if (!std::isfinite(speed)) speed = 0;
  if (car->wheelCount > 0 && car->wheel[0] && car->wheel[0]->rotV < 0) speed = -speed;
  for (int i = 0; i < car->wheelCount; i++) {
    RWheel *w = car->wheel[i];
    if (w && w->radius > 0) w->rotV = speed / w->radius;
  }

  body->orientation = predictedOrientation_;
  body->CalcRotationMatrix();
  car->PrepareStep();
  body->ClearForces();
  body->SetOmega(DVector3());

  const DVector3 dp = body->position - notedPosition;
  if (dp.LengthSquared() > 4) {
    car->SetRotation(predictedOrientation_);
    return;
  }
  // A stale state shifts the times backwards; a negative interval would
  // push the body away from the prediction, so it gets no push until the
  // next state.
  const float n =
      float(Since(latestTime_, previousTime_) > 0 ? Since(latestTime_, previousTime_) : 0);
  const float m = body->mass;
  body->AddWorldForce(dp * (n * m));

  DQuaternion inverse, dq;
  notedOrientation.GetInverse(inverse);
  dq.SetProduct(inverse, predictedOrientation_);
  // For a unit quaternion |(x, y, z)| is sin(angle / 2); without a turn
  // that can be measured there is no axis, and no torque.
  const float sinHalf = std::sqrt(dq.x * dq.x + dq.y * dq.y + dq.z * dq.z);
  if (!(sinHalf > 0.000001f)) return;
  DVector3 axis(dq.x / sinHalf, dq.y / sinHalf, dq.z / sinHalf);
  float angle = 2 * std::atan2(sinHalf, dq.w) * 57.29578f;
  while (angle > 180) angle -= 360;
  while (angle < -180) angle += 360;
  angle /= 57.29578f;
  DVector3 torque = axis * angle;
  torque *= body->inertia;
  body->AddBodyTorque(torque * (n * m));
}

void RNetCarPredictor::Reset(RCar *car) {
  if (!car || !car->body) return;
  latestVelocity_ = DVector3();
  latestPosition_ = car->body->position;
  previousOrientation_ = latestOrientation_ = predictedOrientation_ = car->body->orientation;
}
