// How a car driven on another machine (a network car) follows the states its
// owner sends: each state is taken in where the network handles messages
// (OnNewState); every 1 ms step of the car (Update) moves the body towards
// the predicted pose with a force and a torque, so that it keeps its
// contacts, or places it outright when the prediction is more than 2 m away.
//
//   linear mode (multiplayer.linear_interpolation): over one update interval
//     the pose blends from the previous state's extrapolation to the latest's;
//   spline mode: each state starts a cubic path from where the body is to
//     where the state says it will be one correction time later; past its end
//     the latest state goes on in a straight line.
//
// One per car, made and deleted with the car. Times are ms: the state's
// stamps on the race server's clock, the receive time on simulated time.
// The network takes a state in under RStepLock, so a step on the physics
// thread never sees half of one. Update allocates nothing and logs nothing.
#pragma once

#include "kzm/math/dquaternion.h"
#include "kzm/math/dvector3.h"

#include <cstdint>

class RCar;

class RNetCarPredictor {
public:
  enum : uint32_t { PATH_ACTIVE = 0x1 }; // flags: a cubic path is followed

  RNetCarPredictor() = default;

  void OnNewState(RCar *car, int32_t time, const DVector3 &position, const DVector3 &velocity,
                  const DVector3 &acceleration, const DQuaternion &orientation);
  void Update(RCar *car); // once a step of a network car, first in its step
  void Reset(RCar *car);  // after a warp: the placed pose, no velocity
  static void InitTiming();
  static void ResetTiming(); // the timing read again at the next update (tests, a new run)

  // The shared timing: correction factor k, correction time tC (s), 1 / tC.
  static float GetCorrectFactor() { return correctFactor_; }
  static float GetCorrectTime() { return correctTime_; }

  uint32_t GetFlags() const { return flags_; }
  int32_t GetLatestTime() const { return latestTime_; }
  int32_t GetPreviousTime() const { return previousTime_; }
  int32_t GetReceiveTime() const { return receiveTime_; }
  const DVector3 &GetLatestPosition() const { return latestPosition_; }
  const DVector3 &GetLatestVelocity() const { return latestVelocity_; }
  const DQuaternion &GetPredictedOrientation() const { return predictedOrientation_; }
  // The point the last step aimed the body at.
  const DVector3 &GetPredictedPosition() const { return predictedPosition_; }

  // A car driven here sends its state when the clock reaches this time (0
  // when made and when the car's race state is reset).
  int32_t nextSendTime = 0;

private:
  void StepInterpolate(RCar *car);
  void StepExtrapolate(RCar *car);

  uint32_t flags_ = 0;
  bool taken_ = false; // a state was taken in
  DVector3 previousPosition_, previousVelocity_;
  int32_t latestTime_ = 0, previousTime_ = 0;
  int32_t receiveTime_ = 0;
  DVector3 latestPosition_, latestVelocity_;
  DQuaternion previousOrientation_, latestOrientation_, predictedOrientation_;
  DVector3 a_, b_, c_, d_; // the path A t^3 + B t^2 + C t + D, t 0..1 over tC
  DVector3 predictedPosition_;

  static float correctFactor_;
  static float correctTime_;
  static float invCorrectTime_;
};
