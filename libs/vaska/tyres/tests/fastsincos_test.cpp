/*
 * Holds FastSinCos to double-precision std::sin and std::cos over -8192 to 8192, then checks
 * zeros, a tiny angle, angles past that range and non-finite ones. The last test runs rows of
 * lanes against calls with a single float, so the single-float result is the reference for the
 * lane form.
 */
#include "vaska/tyres/fastsincos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(FastSinCos, CloseToTheTrueValuesOverTheWholeFastRange) {
  double worst = 0;
  constexpr int N = 8;
  float a[N], s[N], c[N];
  int n = 0;
  // Fine steps where the tyre models' angles lie, coarser out to the end.
  for (double x = -8192; x <= 8192; x += std::fabs(x) < 8 ? 0.000731 : 0.0917) {
    a[n++] = float(x);
    if (n < N) continue;
    FastSinCos(a, s, c);
    for (int i = 0; i < N; i++) {
      // The error is absolute: a relative one would grow without bound where the sine or cosine
      // crosses zero.
      worst = std::max(worst, std::fabs(s[i] - std::sin(double(a[i]))));
      worst = std::max(worst, std::fabs(c[i] - std::cos(double(a[i]))));
    }
    n = 0;
  }
  EXPECT_LT(worst, 1.5e-7);
}

TEST(FastSinCos, SpecialAndOutOfRangeValues) {
  const float inf = std::numeric_limits<float>::infinity();
  float a[8] = {0.0f, -0.0f, 1e-30f, 8192.0f, 8193.5f, -3e7f, inf, std::nanf("")};
  float s[8], c[8];
  FastSinCos(a, s, c);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_EQ(c[0], 1.0f);
  // -0.0f and 0.0f compare equal here, so the sign of this zero isn't tested.
  EXPECT_EQ(s[1], 0.0f);
  EXPECT_EQ(c[1], 1.0f);
  EXPECT_EQ(s[2], 1e-30f);
  for (int i = 3; i < 6; i++) {
    EXPECT_NEAR(s[i], std::sin(a[i]), 2e-7) << a[i];
    EXPECT_NEAR(c[i], std::cos(a[i]), 2e-7) << a[i];
  }
  EXPECT_TRUE(std::isnan(s[6]) && std::isnan(c[6]));
  EXPECT_TRUE(std::isnan(s[7]) && std::isnan(c[7]));
}

namespace {
bool SameBits(float a, float b) {
  // memcmp tells 0.0f from -0.0f, which == would not; two NaNs match whatever their payload bits.
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}
} // namespace

// Rows of lanes give each lane what a float gives, out-of-range lanes
// (one in a row, or a whole row) included.
TEST(FastSinCos, RowsOfLanesAsSingleFloats) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.3f,          -1.2f, 8193.5f, 7.0f,    -3e7f, 2.5f,
                          std::nanf(""), -inf,  1e-30f,  8192.0f, -0.0f, 4000.0f};
  constexpr int N = 3, W = 4;
  Floats<W> a[N], s[N], c[N];
  // Start 8 fills all twelve lanes with 0.3 and -1.2, a run without out-of-range lanes; the others
  // shift the list so that its values land in different lanes.
  for (int start : {0, 2, 5, 8}) {
    for (int i = 0; i < N * W; i++)
      a[i / W][i % W] = start == 8 ? values[i % 2] : values[(start + i) % 12];
    FastSinCos(a, s, c);
    for (int i = 0; i < N * W; i++) {
      float one[1] = {a[i / W][i % W]}, s1[1], c1[1];
      FastSinCos(one, s1, c1);
      EXPECT_TRUE(SameBits(s1[0], s[i / W][i % W])) << one[0];
      EXPECT_TRUE(SameBits(c1[0], c[i / W][i % W])) << one[0];
    }
  }
}
