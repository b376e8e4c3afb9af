// The differential: splits the torque that reaches it between its two
// output wheels and couples their speeds by its type. The drive line hands
// it the engine or clutch torque reflected to the wheels; it answers one
// acceleration for its input shaft and one for each wheel.
#pragma once

#include "engine/car/rdrivelinecomp.h"

class PSystem;
class QInfo;
class RCar;
class REngine;
class RWheel;
struct PSystemEvent;

class RDifferential : public RDriveLineComp {
public:
  enum { FREE, VISCOUS, SALISBURY, LSD, LOCKED };
  enum { POWER = 1 }; // flags: the last limited-slip evaluation was on power
  enum { MAX_ACC = 200 };

  RDifferential(RCar *car, int index);
  ~RDifferential() override;

  bool Load(QInfo *info, const char *prefix);
  void Reset() override;
  bool LoadState(QFile *f) override;
  bool SaveState(QFile *f) override;
  void CalcForces() override {}
  void Integrate() override; // the wheels' mean speed; integrates nothing

  void ApplyInputTorque(float torque, float inputInertia);
  void CalcLockingTorque();
  void CalcTorqueBiasRatio();
  void CalcSalisburyRatios();
  void OnWheelReversed(int) {}
  const char *GetTypeName() const;
  float GetInputAcceleration() const { return inputAcc; }
  float GetOutputAcceleration(int side) const { return outputAcc[side]; }

  int index;
  int type = FREE;
  int flags = 0;
  float lockingCoeff = 0;
  int output[2] = {0, 0};
  float preload = 0;
  float powerRatio = 0, coastRatio = 0;
  float powerAngle = 0, coastAngle = 0;
  int clutches = 0;
  float clutchFactor = 0;
  float torqueIn = 0;
  float sideTorque[2] = {0, 0};
  float brakeTorque[2] = {0, 0};
  float wheelInertia[2] = {0, 0};
  float lockTorque = 0;
  float velAsymmetric = 0;
  float torqueBiasRatio = 1;
  int lockoutMask = 0;
  bool locked = false;
  float inputAcc = 0;
  float diffAcc = 0;
  float outputAcc[2] = {0, 0};
  float avgVelocity = 0;
  RCar *car;
  PSystem *system;
  REngine *engine = nullptr;
  RWheel *wheel[2] = {nullptr, nullptr};

private:
  void CalcPowerCoastLocking();
  void CalcLimitedSlipTorque(float a, float b, float ratio);
  static void OnSystemParamChange(PSystemEvent *event);
};
