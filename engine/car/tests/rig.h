// A drive-line rig: a car with only its drive line (engine, clutch, gearbox,
// one differential) driving two wheels against a prescribed road torque.
// No body unless asked for; the clock is the rig's own, stepped by Step.
// The car's settings are DEFAULT_INI behind the test's own keys.
//
//   Rig rig;                         // rig.ini's car in a private folder
//   rig.driver.throttle = 1;
//   rig.Run(500);                    // 500 steps of 1 ms
#pragma once

#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/car/rwheel.h"
#include "vendax/core/tests/support.h"

#include <cstdint>
#include <string>

class PNewtonWorld;
class RDifferential;
class RDriveLine;
class REngine;
class RGearBox;
class RTime;

// The least wheel a drive line needs: it takes its spin acceleration from
// its differential, and the road holds it back with c0 + c2 * rotV^2
// (signed with the spin) and the brake with maxBraking * brakes.
class RigWheel : public RWheel {
public:
  using RWheel::RWheel;
  void CalcForces() override;
  void PreIntegrate();
  void Integrate() override;

  float c0 = 5, c2 = 0.02f;
  float maxBraking = 1500;
  float roadTorque = 0; // of the last step, resisting the spin
};

class Rig {
public:
  static const char *DEFAULT_INI;
  struct Options {
    std::string carIni;                 // the car's own keys
    std::string defaults = DEFAULT_INI; // their fallback
    bool withBody = false;              // a physics world, so the car has a body to give speed
    int wheels = 2;                     // more than 2: plain wheels the test spins by hand
  };
  Rig();
  explicit Rig(const Options &options);
  ~Rig();
  Rig(const Rig &) = delete;
  Rig &operator=(const Rig &) = delete;

  // One car step of the drive line, the frame's work every 10 steps, then
  // the clock. The driver's record goes through SetControls first.
  void Step();
  void Run(int steps);
  int Now() const;
  uint64_t Hash() const; // 64-bit FNV-1a over the raw drive-line state

  RCarControls driver;
  RCar *car = nullptr;
  REngine *engine = nullptr;
  RGearBox *gearbox = nullptr;
  RDifferential *diff = nullptr;
  RDriveLine *driveLine = nullptr;
  RigWheel *wheel[2] = {nullptr, nullptr};

private:
  vtest::TempDir dir_{true}; // the car's data root and working folder while the rig lives
  RTime *time_ = nullptr;
  PNewtonWorld *world_ = nullptr;
};
