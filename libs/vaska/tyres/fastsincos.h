// Sine and cosine of several angles at once, for the tyre models: one short
// loop over the lanes that the compiler turns into vector code, in place of
// a C library call per value. Within 1.5e-7 of the true values for angles up
// to 8192 rad; larger angles, infinities and NaN go to the C library, so
// every input gives what std::sin and std::cos would, to that accuracy.
// The angles are floats or fours of them (floatlanes.h).
#pragma once

#include "vaska/tyres/floatlanes.h"

#include <cmath>
#include <type_traits>

template <int N, class F>
LANES_INLINE void FastSinCos(const F (&angle)[N], F (&sine)[N], F (&cosine)[N]) {
  // Rows of lanes also note whether all their angles were in range, so that
  // the check below is one test (for floats it would keep the loop scalar).
  constexpr bool ROWS = !std::is_same_v<F, float>;
  auto inRange = Abs(angle[0]) <= 8192.0f;
  for (int i = 0; i < N; i++) {
    const F a = angle[i];
    const auto aInRange = Abs(a) <= 8192.0f;
    if constexpr (ROWS) inRange = Both(inRange, aInRange);
    const F x = Select(aInRange, a, 0.0f); // redone below when not

    // Nearest multiple of pi/2 by the add-and-subtract rounding trick, and
    // the remainder in three steps (pi/2 split so that k times each part is
    // exact) to keep it accurate far from 0.
    const F k = (x * 0.636619772f + 12582912.0f) - 12582912.0f;
    const auto quadrant = ToInt(k);
    const F r = ((x - k * 1.5703125f) - k * 4.837512969970703125e-4f) - k * 7.54978995489188216e-8f;
    // Minimax polynomials on [-pi/4, pi/4], nested so that no power above
    // r^2 is formed: small angles stay clear of denormals, which cost a
    // hundred cycles or more apiece.
    const F r2 = r * r;
    const F s =
        r * (1.0f + r2 * (-1.6666654611e-1f + r2 * (8.3321608736e-3f + r2 * -1.9515295891e-4f)));
    const F c =
        1.0f + r2 * (-0.5f + r2 * (4.166664568298827e-2f +
                                   r2 * (-1.388731625493765e-3f + r2 * 2.443315711809948e-5f)));
    const auto swap = NonZero(quadrant & 1);
    const F sv = Select(swap, c, s), cv = Select(swap, s, c);
    sine[i] = Select(NonZero(quadrant & 2), -sv, sv);
    cosine[i] = Select(NonZero((quadrant + 1) & 2), -cv, cv);
  }
  // Apart from the loop above, which then stays free of branches and vectorises.
  if constexpr (ROWS)
    if (AllLanes(inRange)) return;
  for (int i = 0; i < N; i++)
    for (int l = 0; l < LaneCount(F()); l++) {
      const float a = Lane(angle[i], l);
      if (!(std::fabs(a) <= 8192.0f)) { // NaN too
        Lane(sine[i], l) = std::sin(a);
        Lane(cosine[i], l) = std::cos(a);
      }
    }
}

LANES_INLINE float FastCos(float angle) {
  float a[1] = {angle}, s[1], c[1];
  FastSinCos(a, s, c);
  return c[0];
}
