// A small PID controller: the AI driver's speed and steering loops.
#pragma once

#include <cstdint>

class QInfo;

class RPIDController {
public:
  enum { HOLD = 0x1 }; // flags: Update does nothing

  // "%s.proportional" (1), "%s.integral" (0), "%s.derivative" (0), "%s.min",
  // "%s.max" (-/+999999).
  void Load(QInfo *info, const char *prefix);
  void SetGains(float p, float i, float d) {
    proportional = p;
    integral = i;
    derivative = d;
  }
  void Reset() {
    integralSum = 0;
    lastError = 0;
  }
  void Update(float error, float dt);
  float GetOutput(); // clamped to [min, max], kept in `output`
  void Print(const char *name) const;

  uint32_t flags = 0;
  float proportional = 1, integral = 0, derivative = 0;
  float outputMin = -999999, outputMax = 999999;
  float lastError = 0, derivativeValue = 0, integralSum = 0, output = 0;
};
