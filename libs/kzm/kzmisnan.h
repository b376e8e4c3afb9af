// NaN and infinity test of the 3D library. Header-only so that the
// networking library below it can use it without linking upwards.
#pragma once

#include <cstdint>
#include <cstring>

// True when every exponent bit is set: each NaN and both infinities.
inline bool kzmIsNaN(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7F800000u) == 0x7F800000u;
}
