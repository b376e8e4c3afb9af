// The spring that cameras and drivers follow targets with: switched off it
// sits on the target; on, it settles on a step of the target, keeps within
// its maximum distance, and its settings load with their defaults and save
// back the same.
#include "engine/core/rsmd.h"
#include "engine/core/tests/coretest.h"
#include "vendax/core/qinfo.h"

#include <cmath>

namespace {

using coretest::CoreTest;

const float ORIGIN[3] = {0, 0, 0};

TEST_F(CoreTest, SpringOffSitsOnTheTarget) {
  struct Case {
    float k, maxDistance;
  };
  for (const Case c : {Case{0, 10}, Case{50, 0}}) {
    RSMD s(1, c.k, 10);
    s.maxDistance = c.maxDistance;
    const float target[3] = {3, -2, 7}, vel[3] = {1, 0, 0};
    s.SetTarget(target, vel);
    EXPECT_FLOAT_EQ(s.position.x, 3);
    EXPECT_FLOAT_EQ(s.position.z, 7);
    s.Update(0.1f);
    EXPECT_FLOAT_EQ(s.position.x, 3) << "Update moves nothing while off";
    EXPECT_FLOAT_EQ(s.target.position.x, 3);
    EXPECT_FLOAT_EQ(s.force.Length(), 0);
  }
}

TEST_F(CoreTest, SpringSettlesOnAStepOfTheTarget) {
  RSMD s(1, 100, 20); // critically damped: 2 sqrt(k m)
  s.Reset(ORIGIN, nullptr);
  const float target[3] = {0, 1, 0};
  s.SetTarget(target, nullptr);
  float peak = 0;
  for (int i = 0; i < 2000; i++) {
    s.Update(0.001f);
    peak = std::max(peak, s.position.y);
  }
  EXPECT_NEAR(s.position.y, 1, 1e-3);
  EXPECT_NEAR(s.velocity.Length(), 0, 1e-2);
  EXPECT_LT(peak, 1.01f) << "no overshoot when critically damped";
  EXPECT_NEAR(s.GetDistanceToTarget(), 0, 1e-3);
  // Underdamped it overshoots but still settles.
  RSMD loose(1, 100, 2);
  loose.Reset(ORIGIN, nullptr);
  loose.SetTarget(target, nullptr);
  peak = 0;
  for (int i = 0; i < 10000; i++) {
    loose.Update(0.001f);
    peak = std::max(peak, loose.position.y);
  }
  EXPECT_GT(peak, 1.5f);
  EXPECT_NEAR(loose.position.y, 1, 1e-2);
}

TEST_F(CoreTest, SpringKeepsWithinItsMaximumDistance) {
  struct Case {
    float start, after;
  };
  // Maximum distance 2; a point at rest with a spring too weak to move it
  // in one step: 3 m is pulled to 2, 2.005 m stays, 7 m (49 > 42) jumps.
  for (const Case c : {Case{3, 2}, Case{2.005f, 2.005f}, Case{7, 0}}) {
    SCOPED_TRACE(c.start);
    RSMD s(1e9f, 1, 0);
    s.maxDistance = 2;
    const float start[3] = {c.start, 0, 0};
    s.Reset(start, nullptr);
    s.SetTarget(ORIGIN, nullptr);
    s.Update(0.001f);
    EXPECT_NEAR(s.position.x, c.after, 1e-5);
  }
}

TEST_F(CoreTest, SpringSettingsLoadWithDefaultsAndSaveBack) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("s.ini"), "tiny\n{\n  k=5\n  mass=0.000001\n}\n");
  vtest::MessageCapture messages;
  QInfo info(dir.file("s.ini").c_str());
  RSMD s(7, 7, 7);
  s.Load(&info, "nothing");
  EXPECT_EQ(s.k, 0);
  EXPECT_EQ(s.mass, 1);
  EXPECT_EQ(s.damping, 10);
  EXPECT_EQ(s.maxDistance, 10);
  EXPECT_TRUE(s.IsOff());
  EXPECT_EQ(messages.count(), 0u);
  s.Load(&info, "tiny");
  EXPECT_EQ(s.mass, 1);
  EXPECT_TRUE(messages.contains("RSMD: mass can't be close to 0; boosted to 1 kg (tiny.mass)"));

  RSMD saved(2.5f, 40, 3);
  saved.maxDistance = 4;
  saved.Save(&info, "cam.eye");
  RSMD loaded(1, 1, 1);
  loaded.Load(&info, "cam.eye");
  EXPECT_FLOAT_EQ(loaded.mass, 2.5f);
  EXPECT_FLOAT_EQ(loaded.k, 40);
  EXPECT_FLOAT_EQ(loaded.damping, 3);
  EXPECT_FLOAT_EQ(loaded.maxDistance, 4);
}

} // namespace
