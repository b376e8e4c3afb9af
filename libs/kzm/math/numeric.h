// Small numeric helpers of the 3D library: range clamping, the bad-float
// test and the approximate inverse square root.
#pragma once

#include <bit>
#include <cstdint>

// Cuts the range x1..x2 to lo..hi. False (nothing changed) when x2 < x1
// (with a warning) or when the range lies wholly outside lo..hi.
bool kzmClamp(float &x1, float &x2, float lo, float hi);
bool kzmClamp(int &x1, int &x2, int lo, int hi);

// True when all eight exponent bits are set: every NaN and both infinities.
inline bool kzmIsNaN(float f) { return (std::bit_cast<uint32_t>(f) & 0x7F800000u) == 0x7F800000u; }

// About 1 / sqrt(x), relative error below 0.2 %: the bit trick and one
// Newton step.
inline float kzmFastInvSqrt(float x) {
  int32_t i = std::bit_cast<int32_t>(x);
  // Unsigned subtraction wraps like the two's complement one, without the
  // overflow a negative x would cause in signed arithmetic.
  float y = std::bit_cast<float>(0x5F3759DFu - uint32_t(i >> 1));
  return y * (1.5f - 0.5f * x * y * y);
}
