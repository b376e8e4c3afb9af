// Sine oscillator that moving cameras use for a gentle bob.
#pragma once

#include <cmath>

class PSineWave {
public:
  float period = 1;
  float amplitude = 0;
  float spare = 0;
  float time = 0;

  float GetValue() const {
    if (period < 0.0001f) return 0;
    return std::sin(time * 2 * float(M_PI) / period) * amplitude;
  }
};
