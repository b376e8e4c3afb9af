// Sine and cosine of several angles at once, for the tyre models: one short
// loop over the lanes that the compiler turns into vector code, in place of
// a C library call per value. Within 1.5e-7 of the true values for angles up
// to 8192 rad; larger angles, infinities and NaN go to the C library, so
// every input gives what std::sin and std::cos would, to that accuracy.
#pragma once

#include <cmath>

template <int N> inline void FastSinCos(const float (&angle)[N], float (&sine)[N], float (&cosine)[N]) {
  for (int i = 0; i < N; i++) {
    const float a = angle[i];
    const float x = std::fabs(a) <= 8192.0f ? a : 0.0f; // redone below when not

    // Nearest multiple of pi/2 by the add-and-subtract rounding trick, and
    // the remainder in three steps (pi/2 split so that k times each part is
    // exact) to keep it accurate far from 0.
    const float k = (x * 0.636619772f + 12582912.0f) - 12582912.0f;
    const int quadrant = int(k);
    const float r = ((x - k * 1.5703125f) - k * 4.837512969970703125e-4f) - k * 7.54978995489188216e-8f;
    // Minimax polynomials on [-pi/4, pi/4], nested so that no power above
    // r^2 is formed: small angles stay clear of denormals, which cost a
    // hundred cycles or more apiece.
    const float r2 = r * r;
    const float s = r * (1.0f + r2 * (-1.6666654611e-1f + r2 * (8.3321608736e-3f + r2 * -1.9515295891e-4f)));
    const float c =
        1.0f + r2 * (-0.5f + r2 * (4.166664568298827e-2f + r2 * (-1.388731625493765e-3f + r2 * 2.443315711809948e-5f)));
    const bool swap = quadrant & 1;
    const float sv = swap ? c : s, cv = swap ? s : c;
    sine[i] = quadrant & 2 ? -sv : sv;
    cosine[i] = (quadrant + 1) & 2 ? -cv : cv;
  }
  // Apart from the loop above, which then stays free of branches and vectorises.
  for (int i = 0; i < N; i++)
    if (!(std::fabs(angle[i]) <= 8192.0f)) { // NaN too
      sine[i] = std::sin(angle[i]);
      cosine[i] = std::cos(angle[i]);
    }
}

inline float FastCos(float angle) {
  float a[1] = {angle}, s[1], c[1];
  FastSinCos(a, s, c);
  return c[0];
}
