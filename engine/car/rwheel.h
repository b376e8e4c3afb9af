// A wheel of the car with its tyre and brake: the data the car and its drive
// line read. Its step (contact, load, slips, tyre forces, brake torque,
// spin) comes with the wheel's own layer; until then a wheel keeps what is
// written into it, so a car without that step is valid and steps.
#pragma once

#include "engine/car/rdrivelinecomp.h"
#include "engine/car/rsurfaceinfo.h"
#include "kzm/math/dvector3.h"
#include "vaska/tyres/rpacejka.h"

class RCar;
class RDifferential;
class RSuspension;

class RWheel : public RDriveLineComp {
public:
  enum { STEERING = 1, POWERED = 2, HANDBRAKE = 4, INBOARD_BRAKES = 8, REVERSE_STEERING = 0x10 };
  enum { CONTACT = 1 }; // contactFlags: the tyre touches the ground this step

  RWheel(RCar *car, int index);

  // Drive-line slots: the base values are not saved for wheels.
  void Reset() override;
  bool LoadState(QFile *) override { return true; }
  bool SaveState(QFile *) override { return true; }
  void PreCalcForces() override { reactionTorque = 0; }
  void Integrate() override {} // the car integrates its wheels itself

  bool IsFront() const; // the suspension lies ahead of the centre of gravity
  bool IsRear() const { return !IsFront(); }
  bool IsHandbrake() const { return flags & HANDBRAKE; }
  float GetRotationV() const { return rotV; }

  RCar *car;
  int index;
  int flags = 0;
  RSuspension *suspension = nullptr;
  RDifferential *differential = nullptr;
  int differentialSide = 0;
  float mass = 750;
  float radius = 1, effectiveRadius = 1;
  float brakingFactor = 1;
  RPacejka tire;
  int contactFlags = 0;
  RSurfaceInfo surfaceInfo;
  float load = 0;
  float wheelTorque = 0;   // brake and rolling resistance, signed
  float rollingTorque = 0;
  DVector3 force;          // tyre frame: x lateral, y vertical, z longitudinal
  DVector3 slipVelocity;   // body frame
  float steerTorque = 0;
  float rotV = 0, rotA = 0; // spin; rotV mirrors the base rotationV
};
