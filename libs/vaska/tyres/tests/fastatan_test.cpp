/*
 * Compares FastAtan with double-precision std::atan over twelve decades of slope, and pins its
 * results at both zeros, 1, the infinities, NaN and a denormal.
 */
#include "vaska/tyres/fastatan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FastAtan, CloseToTheTrueValueEverywhere) {
  double worst = 0;
  // Dense near 0 and 1 (the fold), then out to large slopes.
  for (double x = 1e-6; x < 1e6; x *= 1.0007) {
    const float f = float(x);
    // The reference takes the rounded f, not x, so rounding x to float doesn't count as an error
    // of FastAtan.
    const double ref = std::atan(double(f));
    worst = std::max(worst, std::fabs(FastAtan(f) - ref) / ref);
    EXPECT_EQ(FastAtan(-f), -FastAtan(f));
  }
  EXPECT_LT(worst, 2e-7);
}

TEST(FastAtan, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(FastAtan(0.0f), 0.0f);
  EXPECT_TRUE(std::signbit(FastAtan(-0.0f)));
  EXPECT_FLOAT_EQ(FastAtan(1.0f), 0.785398163f);
  EXPECT_FLOAT_EQ(FastAtan(inf), 1.57079633f);
  EXPECT_FLOAT_EQ(FastAtan(-inf), -1.57079633f);
  EXPECT_TRUE(std::isnan(FastAtan(std::nanf(""))));
  EXPECT_FLOAT_EQ(FastAtan(1e-40f), 1e-40f); // denormal slope
}
