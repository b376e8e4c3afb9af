/*
 * Steps a wind with exact binary fractions of a second and compares the reported power with a
 * triangle wave worked out by hand.
 */
#include "kzm/math/worldwind.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(WorldWind, TriangleWaveSequence) {
  WorldWind w({1, 0, 0}, 10, 10, 2, 0.2f, 0.5f);
  EXPECT_EQ(w.GetCurrentPower(), 2);
  EXPECT_EQ(w.GetCurrentDirection(), DVector3(1, 0, 0));
  const std::vector<float> want = {2.0f, 2.05f, 2.1f, 2.15f, 2.2f, 2.15f,
                                   2.1f, 2.05f, 2.0f, 1.95f, 1.9f, 1.85f};
  for (float p : want) {
    // The first step still reports 2.0, because the power comes from the phase before dt is added;
    // the second gives 2 + 0.125 / 0.5 * 0.2 = 2.05.
    w.Update(0.125f);
    EXPECT_FLOAT_EQ(w.GetCurrentPower(), p);
  }
  // The lower turn: on down to 1.8, then back up.
  for (float p : {1.8f, 1.85f, 1.9f}) {
    w.Update(0.125f);
    EXPECT_FLOAT_EQ(w.GetCurrentPower(), p);
  }
  EXPECT_EQ(w.GetDirectionVariance(), 10);
  EXPECT_EQ(w.GetCurrentDirection(), DVector3(1, 0, 0));
}

TEST(WorldWind, ConstantWithoutChangeRate) {
  WorldWind w({0, 0, 1}, 0, 0, 3, 0.5f, 0);
  for (int i = 1; i <= 5; i++) {
    w.Update(0.1f);
    EXPECT_EQ(w.GetCurrentPower(), 3);
    EXPECT_FLOAT_EQ(w.GetPhase(), 0.1f * float(i));
  }
}

} // namespace
