// Arc tangent in single precision for the tyre models' inner loops: within
// 2e-7 of the true value relative, odd, and about twice as fast as the C
// library's atanf on the Magic Formula's nested calls. Infinities give
// +-pi/2, NaN stays NaN. For a float or four (floatlanes.h), alike per lane.
#pragma once

#include "vaska/tyres/floatlanes.h"

template <class F> LANES_INLINE F FastAtan(F x) {
  const F a = Abs(x);
  // atan(a) = pi/2 - atan(1/a) folds everything into [0, 1]; both sides are
  // computed so that the choice is a select, not a branch that slopes of
  // either sign would mispredict.
  const F inverse = 1.0f / a;
  const auto folds = a > 1.0f;
  const F r = Select(folds, inverse, a);
  // atan(r) / r as a polynomial in r^2, a Chebyshev fit of degree 8 on
  // [0, 1] written out in powers; evaluated in pairs for a short chain.
  // Below r = 1e-4 it is 1 in single precision. Holding its argument there
  // keeps small slopes clear of denormals, which cost a hundred cycles or
  // more apiece; the bound is taken on the bits (the same order for
  // positive floats) so that the compiler doesn't fold it away again.
  const F rc = MaxBits(r, 1e-4f);
  const F t = rc * rc, t2 = t * t, t4 = t2 * t2;
  F p = (0.999999982f - 0.333330367f * t) + t2 * (0.19991872f - 0.141977978f * t) +
        t4 * ((0.106183706f - 0.0745685484f * t) + t2 * (0.0421376237f - 0.0157312492f * t) +
              t4 * 0.00276628353f);
  p *= r;
  const F folded = 1.57079633f - p;
  p = Select(folds, folded, p);
  return CopySign(p, x);
}
