#include "kzm/math/hermitespline.h"
#include "vendax/core/tests/support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Spline = DNonUniformHermiteSpline;

void Fill(Spline &s, const std::vector<float> &times, const std::vector<float> &values,
          bool closed) {
  for (size_t i = 0; i < times.size(); i++) s.AddPoint(times[i], values[i], -1);
  if (!closed) s.flags &= ~Spline::CLOSED;
}

TEST(HermiteSpline, EmptyAndNegativeTimesGiveZeroAndLeaveDerivatives) {
  Spline s;
  float d1 = 7, d2 = 8;
  EXPECT_EQ(s.GetValueAt(1, &d1, &d2), 0);
  EXPECT_EQ(s.GetValueClamped(1, &d1, &d2), 0);
  EXPECT_EQ(s.GetValueExtrapolated(1, &d1, &d2), 0);
  Fill(s, {0, 1}, {3, 4}, true);
  EXPECT_EQ(s.GetValueAt(-0.5f, &d1, &d2), 0);
  EXPECT_EQ(s.GetValueInSegment(-0.5f, &d1, &d2, 0), 0);
  EXPECT_EQ(s.GetValueClamped(-0.5f, &d1, &d2), 0);
  EXPECT_EQ(s.GetValueExtrapolated(-0.5f, &d1, &d2), 0);
  EXPECT_EQ(d1, 7);
  EXPECT_EQ(d2, 8);
  // A segment index outside the points is refused, not read.
  EXPECT_EQ(s.GetValueInSegment(0.5f, &d1, &d2, 5), 0);
  EXPECT_EQ(s.GetValueClamped(0.5f, &d1, &d2, -3), 0);
  EXPECT_EQ(d1, 7);
}

TEST(HermiteSpline, SinglePointIsConstantEverywhere) {
  for (bool closed : {false, true}) {
    Spline s;
    Fill(s, {0}, {6.5f}, closed);
    for (float t : {0.0f, 0.3f, 1.0f, 17.0f}) {
      float d1 = 1, d2 = 1;
      EXPECT_FLOAT_EQ(s.GetValueAt(t, &d1, &d2), 6.5f) << closed << " " << t;
      EXPECT_FLOAT_EQ(d1, 0);
      EXPECT_FLOAT_EQ(s.GetValueClamped(t), 6.5f);
      EXPECT_FLOAT_EQ(s.GetValueExtrapolated(t), 6.5f);
    }
  }
}

TEST(HermiteSpline, WorkedNumbersOpenNonUniform) {
  Spline s;
  Fill(s, {0, 1, 2}, {0, 10, 20}, false);
  EXPECT_FLOAT_EQ(s.GetValueAt(0.5f), 4.375f);
  EXPECT_FLOAT_EQ(s.tangent[0], 5); // the open start has half the slope
  EXPECT_FLOAT_EQ(s.tangentOut[0], 10);
  EXPECT_FLOAT_EQ(s.GetValueAt(1.5f), 15.625f);
  EXPECT_FLOAT_EQ(s.GetValueAt(3), 20); // stays at the last point
  EXPECT_FLOAT_EQ(s.GetValueClamped(0.5f), 4.375f);
  EXPECT_FLOAT_EQ(s.GetValueClamped(2.5f), 20);
  // Mirrored ends keep a straight line straight.
  EXPECT_FLOAT_EQ(s.GetValueExtrapolated(0.5f), 5);
  EXPECT_FLOAT_EQ(s.GetValueExtrapolated(2.5f), 25);

  Spline u;
  Fill(u, {0, 1, 3}, {0, 1, 0}, false);
  u.ComputeTangents();
  EXPECT_FLOAT_EQ(u.tangent[1], 0.5f);
  EXPECT_FLOAT_EQ(u.tangentOut[1], -0.5f);
  EXPECT_EQ(u.flags & Spline::TANGENTS_DIRTY, 0);
}

TEST(HermiteSpline, UniformAndLimitedTangents) {
  Spline s;
  Fill(s, {0, 1, 2, 3}, {0, 10, 11, 30}, false);
  s.tangentMode = Spline::TANGENT_UNIFORM;
  s.ComputeTangents();
  EXPECT_FLOAT_EQ(s.tangent[1], 5.5f);
  EXPECT_FLOAT_EQ(s.tangentOut[1], 10);
  s.tangentMode = Spline::TANGENT_LIMITED;
  s.ComputeTangents();
  EXPECT_FLOAT_EQ(s.tangent[1], 1);     // cut to the chord 11 - 10
  EXPECT_FLOAT_EQ(s.tangentOut[1], 10); // below its chord 19: kept

  Spline tie; // a tangent as large as its chord: the chord wins, sign included
  Fill(tie, {0, 1, 2, 3}, {3, 0, 1, 1}, false);
  tie.tangentMode = Spline::TANGENT_LIMITED;
  tie.ComputeTangents();
  EXPECT_FLOAT_EQ(tie.tangent[1], 1); // (1 - 3) / 2 = -1 ties with the chord 1
}

TEST(HermiteSpline, ClosedWrapCachedAndOnTheFly) {
  Spline s; // fresh: closed
  ASSERT_TRUE(s.flags & Spline::CLOSED);
  Fill(s, {0, 1, 2}, {5, 8, 7}, true);
  EXPECT_FLOAT_EQ(s.period, 2);
  // One span past the last point the cached path arrives at the first value.
  EXPECT_FLOAT_EQ(s.GetValueAt(3), 5);

  // The cached path sees point n - 2 one period earlier before point 0; the
  // on-the-fly path takes point n - 1 at its stored time.
  Spline c;
  Fill(c, {0, 1, 2}, {0, 10, 0}, true);
  EXPECT_FLOAT_EQ(c.GetValueAt(0.5f), 5);
  EXPECT_FLOAT_EQ(c.GetValueClamped(0.5f), 5.625f);
  EXPECT_FLOAT_EQ(c.GetValueExtrapolated(0.5f), 5.625f);
}

TEST(HermiteSpline, DerivativesBySegmentParameter) {
  Spline s;
  Fill(s, {0, 2, 3, 7}, {1, -4, 6, 2}, false);
  const float h = 1e-3f;
  for (float t : {0.5f, 2.4f, 4.0f, 6.5f}) {
    float d1 = 0, d2 = 0;
    s.GetValueAt(t, &d1, &d2);
    int i = t < 2 ? 0 : t < 3 ? 1 : 2;
    float span = i == 0 ? 2 : i == 1 ? 1 : 4;
    float up = s.GetValueAt(t + h * span), down = s.GetValueAt(t - h * span);
    float mid = s.GetValueAt(t);
    EXPECT_NEAR(d1, (up - down) / (2 * h), 2e-2f) << t;
    EXPECT_NEAR(d2, (up - 2 * mid + down) / (h * h), 0.05f * std::fabs(d2) + 0.5f) << t;
    float c1 = 0, c2 = 0;
    s.GetValueClamped(t, &c1, &c2);
    float cu = s.GetValueClamped(t + h * span), cd = s.GetValueClamped(t - h * span);
    EXPECT_NEAR(c1, (cu - cd) / (2 * h), 2e-2f) << t;
  }
  float d2 = 99;
  s.GetValueInSegment(0.5f, nullptr, &d2, 0);
  EXPECT_EQ(d2, 99); // written only together with d1
}

TEST(HermiteSpline, CapacityGrowthAndPointEditing) {
  Spline s;
  EXPECT_EQ(s.capacity, 4);
  s.AddPoint(1, 2, 60);
  EXPECT_EQ(s.capacity, 110);
  EXPECT_EQ(s.count, 0);

  Spline g;
  for (int i = 0; i < 4; i++) g.AddPoint(float(i), float(i * i), -1);
  g.SetPointType(2, 9);
  g.AddPoint(4, 16, -1); // index 4 reaches the capacity
  EXPECT_EQ(g.capacity, 54);
  EXPECT_EQ(g.count, 5);
  EXPECT_EQ(g.GetValue(3), 9);
  EXPECT_EQ(g.GetPointType(2), 9); // kept through the growth
  EXPECT_EQ(g.GetValue(5), 0);
  EXPECT_EQ(g.GetPointType(-1), 0);

  g.AddPoint(1.5f, 100, 1); // inside: replaces
  EXPECT_EQ(g.count, 5);
  EXPECT_EQ(g.GetValue(1), 100);
  g.AddPoint(0, 0, -7); // refused: nothing written before the arrays
  EXPECT_EQ(g.count, 5);
  EXPECT_FLOAT_EQ(g.GetEndGap(), 16);

  g.RemovePoint(1);
  EXPECT_EQ(g.count, 4);
  EXPECT_EQ(g.GetValue(1), 4);
  EXPECT_EQ(g.GetPointType(1), 9);
  EXPECT_EQ(g.times[1], 2);
  g.RemovePoint(4); // out of range: nothing
  EXPECT_EQ(g.count, 4);
  g.ComputeTangents();
  g.Reset();
  EXPECT_EQ(g.count, 0);
  EXPECT_TRUE(g.flags & Spline::TANGENTS_DIRTY);
  EXPECT_EQ(g.period, 4); // stays
  EXPECT_EQ(g.GetEndGap(), 0);
}

TEST(HermiteSpline, RepeatedTimesGiveNoNaN) {
  Spline s;
  Fill(s, {0, 1, 1}, {0, 5, 6}, false);
  for (float t : {0.5f, 1.0f, 1.5f}) {
    EXPECT_FALSE(std::isnan(s.GetValueAt(t))) << t;
    EXPECT_FALSE(std::isnan(s.GetValueClamped(t))) << t;
    EXPECT_FALSE(std::isnan(s.GetValueExtrapolated(t))) << t;
  }
}

} // namespace
