// A wheel rig: a car whose four suspensions and wheels are loaded from the
// test's keys (over DefaultIni()), standing on flat ground that the rig
// installs as the track's view. The body is held: its pose and
// velocity are what the test writes; the rig steps only the wheels, in the
// car step's order. Engine settings start as the manager's defaults.
//
//   WheelRig rig("wheel0\n{\n  tire_rate=100000\n}\n");
//   rig.SetVelocity(DVector3(0, 0, 20));
//   rig.Run(100);
#pragma once

#include "engine/car/rcar.h"
#include "vendax/core/tests/support.h"

#include <string>

class PNewtonWorld;
class RSuspension;
class RSurfaceType;
class RTime;
class RWheel;

class WheelRig {
public:
  static std::string DefaultIni();
  static float groundY;         // the flat ground's height
  static bool groundOn;         // false: the ground is not found
  static int queries;           // surface queries
  static RSurfaceType *surface; // what the ground is made of; null: nothing said

  explicit WheelRig(const std::string &carIni = "");
  ~WheelRig();
  WheelRig(const WheelRig &) = delete;
  WheelRig &operator=(const WheelRig &) = delete;

  RWheel *Wheel(int i) const { return car->wheel[i]; }
  RSuspension *Susp(int i) const { return car->susp[i]; }
  // The body's world velocity (its spin stays 0).
  void SetVelocity(const DVector3 &v);
  // Puts the ground where wheel i's tyre sinks in by `depth` (m) now.
  void GroundAt(int i, float depth);
  // One step of the wheels: EvaluateTire (with quad, RWheel::EvaluateTires
  // side by side), the suspensions, CalcForces, PreIntegrate, Integrate.
  void Step();
  void Run(int steps);

  RCar *car = nullptr;
  RPacejkaQuad *quad = nullptr;

private:
  vtest::TempDir dir_{true}; // the car's data root and working folder while the rig lives
  RTime *time_ = nullptr;
  PNewtonWorld *world_ = nullptr;
};
