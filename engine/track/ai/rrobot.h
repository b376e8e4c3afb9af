// The AI driver of one car: reads where the car is on the spline lines and
// its AI lines, aims at the racing line two lines ahead, holds the lines'
// speeds with a PID loop on throttle and brakes, keeps off the cars ahead
// and beside, waits for the start and puts itself back on the road after a
// jump. While learning it records a person's lap, or tunes its own speeds
// by the grip it used. Every car gets one (RCTX->MakeRobot).
#pragma once

#include "engine/car/rrobotbase.h"
#include "engine/core/rsmd.h"
#include "engine/track/railines.h"
#include "engine/car/rpidcontroller.h"
#include "kzm/math/dvector3.h"

#include <cstdint>

class QInfo;

class RRobot : public RRobotBase {
public:
  enum { START = 0, DRIVING = 1, AIRBORNE = 2, RECOVER = 3, STOP = 4 }; // states
  enum { CLEAR = 0, OBSTACLE = 1 };                                     // sub-states
  enum { MAX_CARS = 50 };

  // What the driver sees of another car of the scene.
  struct Observation {
    RCar *car;
    float lateralGap, longitudinalGap, u, distance, closingSpeed, timeToReach;
    uint8_t alongside, close;
  };

  explicit RRobot(RCar *car);
  ~RRobot() override = default;

  // The engine's hook: a driver for every car.
  static RRobotBase *Make(RCar *car);
  static const char *GetStateName(int32_t state);
  static const char *GetSubStateName(int32_t subState);

  void Reset() override;
  void SetLearning(bool on) override;
  bool StoreLastLap() override;
  bool SaveLines() override;
  void InitAILines() override;
  int GetLineCount() const override { return lines_.GetCount(); }
  float GetLineVelocity(int i) const override { return lines_.GetLine(i)->velocity; }
  float GetLineU(int i) const override { return lines_.GetLine(i)->u_racingline; }
  float GetLineWidth(int i) const override { return lines_.GetLine(i)->width; }
  void Learn() override;
  void Update() override;
  void Output() override { SetControls(); }
  void FilterSteering() override { UpdateLateral(); }
  void ApplyForces() override;

  void SetControls();
  // The speed and steering loops' gains and limits from "ai.pid_accelerate"
  // and "ai.pid_steering".
  void LoadPIDs(QInfo *info);
  void UpdateLateral();
  void CheckRecovery();

  RAILines *GetAILines() { return &lines_; }
  int32_t GetState() const { return state_; }
  int32_t GetSubState() const { return subState_; }
  void SetState(int32_t s) { state_ = s; }
  float GetSpeedTarget() const { return speedTarget_; }
  const DVector3 &GetTargetPoint() const { return targetPoint_; }
  const DVector3 &GetSideForce() const { return sideForce_; }
  float GetLineTargetSpeed() const { return lineTargetSpeed_; }
  // The two loops' outputs, for graphs.
  const float *GetAccelerateOutput() const { return &accelerate_.output; }
  const float *GetSteeringOutput() const { return &steeringPID_.output; }
  const RPIDController &GetSpeedLoop() const { return accelerate_; }
  const RPIDController &GetSteeringLoop() const { return steeringPID_; }
  // Where the driver is on its lines, for the statistics pages: the line
  // the car is on, u and speed at the line it left behind, at the point
  // between that one and the target line the car has reached (by the
  // segment's progress), and at the target line.
  int32_t GetSector() const { return lineIndex_; }
  float GetLastU() const { return prevU_; }
  float GetLastVelocity() const { return prevSpeed_; }
  float GetCurrentU() const { return baseU_; }
  float GetCurrentVelocity() const {
    return prevSpeed_ + (lineTargetSpeed_ - prevSpeed_) * progress_;
  }
  float GetFutureU() const { return lineTargetU_; }
  float GetUsedU() const { return usedU_; } // the u it drives at, offset and smoothing included
  float GetFutureVelocity() const { return lineTargetSpeed_; }
  // The cars it sees in front and alongside (null for none). u grows to
  // the right, so a car on the positive side of the lateral gap is left.
  const Observation *GetCarAhead() const { return ahead_; }
  const Observation *GetCarLeft() const { return sidePositive_; }
  const Observation *GetCarRight() const { return sideNegative_; }

  float uOffset = 0; // added to the racing line's u (console)

private:
  void CheckGround();
  void ScanCars();
  uint64_t CarsToWeigh(int n, float ownSpeed, float rOwn) const;
  void Drive();
  void DriveTraffic();
  void FollowTraffic();
  bool Avoid();
  void TargetPoints();
  void Steer();
  void Control();
  void SideForce();
  float FrontU(const RCar *c) const;
  bool HasFinished() const;
  float PitSideU() const;
  static float Deceleration(const RCar *c);
  const char *TrackDir() const;

  float lookaheadFactor_ = 0, lookaheadOffset_ = 5, steeringFrequency_ = 5, throttleFrequency_ = 5;
  float targetUCorrect_ = 1;
  int32_t state_ = START, subState_ = CLEAR;
  RAILines lines_, working_;
  Observation obs_[MAX_CARS] = {};
  Observation *sidePositive_ = nullptr, *sideNegative_ = nullptr, *ahead_ = nullptr;
  int32_t lineIndex_ = 0;
  RAILine *targetLine_ = nullptr, *nextLine_ = nullptr, *currentLine_ = nullptr;
  float usedU_ = 0.4f, uOffsetSmoothed_ = 0, baseU_ = 0.4f, targetU_ = 0.4f;
  DVector3 targetPoint_, projectedTarget_, nextLinePoint_, lineChangeTarget_, sideForcePoint_;
  RSMD targetSMD_{1, 0, 10};
  float aheadTimeToReach_ = 0;
  int32_t recoverStart_ = 0;
  float prevU_ = 0.4f, prevSpeed_ = 0, lineTargetU_ = 0.4f, lineTargetSpeed_ = 0, carU_ = 0.4f,
        progress_ = 0;
  DVector3 lineVector_;
  float roadWidth_ = 0;
  DVector3 prevPosition_;
  int32_t learnSector_ = 0, sectorsModified_ = 0;
  float steeringTarget_ = 0, speedTarget_ = 0, startThrottle_ = 0;
  RPIDController accelerate_, steeringPID_;
  DVector3 sideForce_, sideTorque_;
  float lineAdjustDistance_ = 20;
  bool driveAlongside_ = false, ignoreCars_ = false;
  int paceCarDisappear_ = 1;

public:
  float speedScale = 1; // traffic driving
  int32_t autoReroute = 1;
};
