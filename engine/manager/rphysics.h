// The physics runner: runs the fixed 1 ms steps for the frame driver. Here
// only its flag word, its count and the part of a step that is the clock's
// (the step phase and the millisecond); the frame driver and the physics
// thread complete it.
#pragma once

#include <cstdint>

class RPhysics {
public:
  enum { RUNNING = 0x2, ASYNC = 0x4, PHYSICS_ERROR = 0x10 }; // flags

  explicit RPhysics(uint32_t flags);
  RPhysics(const RPhysics &) = delete;
  RPhysics &operator=(const RPhysics &) = delete;

  void Step(); // one 1 ms step
  void Stop();

  uint32_t GetFlags() const { return flags; }
  int GetStepCount() const { return stepCount; }

private:
  uint32_t flags;
  int32_t stepCount = 0;
};
