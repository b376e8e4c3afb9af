// The client of a networked whole-physics program. This system never
// enables it: every operation does nothing and the getters give no vector,
// so its callers (the manager's reset and steps, the race start, the car's
// step and load, the motion platform, the console) can be built against it.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class DVector3;
class RCar;

class RNetPhysics {
public:
  enum : uint32_t { ENABLED = 0x1 }; // never set

  RNetPhysics() = default;
  ~RNetPhysics() = default;
  RNetPhysics(const RNetPhysics &) = delete;
  RNetPhysics &operator=(const RNetPhysics &) = delete;

  void Init() {}
  void ResetRace() {}
  void PreStep() {}
  void Step() {}
  void PostStep() {}
  void OnRaceStart() {}
  void StepCar(RCar *) {}
  void AddCar(RCar *) {}
  void RemoveCar(RCar *) {}
  void SetAux(int, int) {}
  // No vector from a client that is never enabled: false, out untouched.
  bool GetPosition(DVector3 *) const { return false; }
  bool GetVelocity(DVector3 *) const { return false; }
  bool GetAcceleration(DVector3 *) const { return false; }
  bool IsEnabled() const { return flags & ENABLED; }

  uint32_t flags = 0;
  qstring name;
  qstring address[3];
  float motionNoiseGain = 0; // "dynaxo motionnoisegain"; never read
};
