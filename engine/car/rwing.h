// One wing of the car: a flat plate of span and cord at an angle, making a
// down force and a drag force that grow with the square of the car's
// longitudinal air speed, less in another car's slipstream. The car calls
// CalcForces each step before the wheels; the body applies the force at the
// wing's centre (ApplyForces). Body space, SI units.
#pragma once

#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

class PSystem;
class QInfo;
class RCar;
struct PSystemEvent;

class RWing {
public:
  RWing(RCar *car, int index);
  ~RWing();
  RWing(const RWing &) = delete;
  RWing &operator=(const RWing &) = delete;

  bool Load(QInfo *info, const char *prefix); // always true
  void UpdateFactors();                       // with the air density of now
  void SetAngle(float rad);
  void CalcForces();
  void ApplyForces();

  PSystem *system = nullptr;
  int index;
  qstring name;
  float span = 0, cord = 0;
  float coeffDown = 0, coeffDrag = 0;
  DVector3 centre;
  float angle = 0, angleOffset = 0;
  float downFactor = 0, dragFactor = 0;
  DVector3 airVelocity; // body space
  DVector3 force;       // (0, down, drag), body space
  RCar *car;

private:
  static void OnSystemParamChange(PSystemEvent *event);
};
