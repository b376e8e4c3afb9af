// The Euler split shared by both matrix types, which differ only in their
// storage order. Internal to the maths library.
#pragma once

#include <cmath>

// r(row, col) reads the rotation. Heading about y, attitude about z, bank
// about x of Ry(heading) Rz(attitude) Rx(bank).
template <class R> void kzmEulerFromMatrix(R r, float &heading, float &bank, float &attitude) {
  float m = r(1, 0);
  if (m > 0.998f || m < -0.998f) {
    heading = std::atan2(r(0, 2), r(2, 2));
    bank = m > 0.998f ? 1.5707964f : -1.5707964f;
    attitude = 0;
    return;
  }
  heading = std::atan2(-r(2, 0), r(0, 0));
  bank = std::atan2(-r(1, 2), r(1, 1));
  attitude = std::asin(m);
}
