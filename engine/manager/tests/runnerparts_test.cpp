// What shares the runner's source: the difficulty levels exposed as
// parameters, the on-screen counter, and where a car is put back on the
// track.
#include "engine/manager/rdspcounter.h"
#include "engine/manager/rlevels.h"
#include "engine/manager/rresetplace.h"
#include "engine/manager/tests/managertest.h"
#include "vaska/params/psystem.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

TEST_F(EngineManagerTest, LevelsComeFromTheirTreesAndAnswerByNumber) {
  host_->WriteSettings("levels.level2.name=hard\nlevels.level2.grip=0.8\n"
                       "levels.level2.system_model_switch=3\nlevels.level4.torque=1.5\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  RLevels *levels = m->levels;
  ASSERT_NE(levels, nullptr);
  // Level 0 always, 2 and 4 from their trees; 1 and 3 left out.
  EXPECT_EQ(levels->GetCount(), 3);
  RLevel *zero = levels->Get(0);
  EXPECT_STREQ(zero->name.GetCString(), "<level>");
  EXPECT_EQ(zero->gripFactor, 1.0f);
  EXPECT_EQ(zero->tuningSet, 1);
  struct {
    int asked, given;
  } lookups[] = {{0, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 0}, {-1, 0}, {9, 0}};
  for (auto &l : lookups) EXPECT_EQ(levels->Get(l.asked)->number, l.given) << l.asked;
  RLevel *hard = levels->Get(2);
  EXPECT_STREQ(hard->name.GetCString(), "hard");
  EXPECT_FLOAT_EQ(hard->gripFactor, 0.8f);
  EXPECT_EQ(hard->tuningSet, 3);

  // The console and scripts change them by path.
  qstring error;
  float grip = 0;
  EXPECT_TRUE(m->parameterRoot->GetParameterFloat("level2.grip_factor", grip, error));
  EXPECT_FLOAT_EQ(grip, 0.8f);
  EXPECT_TRUE(m->parameterRoot->SetParameterFloat("level0.ff_factor", 0.5f, error));
  EXPECT_EQ(zero->ffFactor, 0.5f);
  EXPECT_NE(m->parameterRoot->FindSystem("level4"), nullptr);

  int children = m->parameterRoot->GetChildCount();
  delete m->levels;
  m->levels = nullptr;
  EXPECT_EQ(m->parameterRoot->GetChildCount(), children - 3);
}

TEST_F(EngineManagerTest, TheCounterReadsItsSettingsAndStoresItsValue) {
  ASSERT_TRUE(host_->Start());
  QInfo *info = host_->GetManager()->info;
  {
    RDspCounter off(info);
    EXPECT_EQ(off.flags, 0u);
    EXPECT_EQ(off.textureRef, 0);
  }
  EXPECT_FALSE(info->PathExists("dspcounter.last_counter"));

  info->SetInt("dspcounter.enable", 1);
  info->SetInt("dspcounter.divider", 0);
  info->SetInt("dspcounter.last_counter", 1234);
  {
    Problems problems;
    RDspCounter on(info);
    EXPECT_TRUE(problems.contains("divider=0, must have at least 1"));
    EXPECT_EQ(on.divider, 1);
    EXPECT_NE(on.textureRef, 0);
    EXPECT_EQ(on.value, 1234);
    struct {
      int value, divider;
      std::vector<int> cells;
    } shown[] = {
        {1234, 1, {10, 1, 2, 3, 4}},
        {98765, 100, {10, 10, 9, 8, 7}},
        // Longer than the five: every digit, none lost.
        {1234567, 1, {1, 2, 3, 4, 5, 6, 7}},
        {-2147483647 - 1, -1, {2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
    };
    for (auto &s : shown) {
      on.value = s.value;
      on.divider = s.divider;
      int cells[RDspCounter::MAX_CELLS];
      int n = on.GetCells(cells);
      EXPECT_EQ(std::vector<int>(cells, cells + n), s.cells) << s.value;
    }
    on.divider = 100;
    on.value = 98765;
  }
  EXPECT_EQ(info->GetInt("dspcounter.last_counter", 0), 98765);
}

TEST(ResetPlace, AheadOfTheCarAndClearOfTheOthers) {
  struct {
    float car, segment, given;
    bool keepPlace;
    std::vector<float> others;
    float expected;
  } cases[] = {
      // 20 m ahead, or one segment and a metre when that is longer.
      {100, 5, -1, false, {}, 120},
      {100, 30, -1, false, {}, 131},
      // Kept where it stands, or the distance given.
      {100, 5, -1, true, {}, 100},
      {100, 5, 250, false, {}, 250},
      // Past the line: wrapped once.
      {990, 5, -1, false, {}, 10},
      // Another car 5 m ahead of the place: just behind it.
      {100, 5, -1, false, {125}, 114.9f},
      // Two in a row: behind both.
      {100, 5, -1, false, {125, 110}, 99.9f},
      // Across the start line (a car at 1005 stands at 5).
      {990, 5, -1, false, {1005}, 994.9f},
      // Far enough: untouched.
      {100, 5, -1, false, {131}, 120},
  };
  for (auto &c : cases) {
    float d = RResetPlace::Find(c.car, c.segment, c.given, c.keepPlace, 1000, c.others.data(),
                                int(c.others.size()), 10);
    EXPECT_NEAR(d, c.expected, 1e-3) << c.car << " " << c.others.size();
  }
}

} // namespace
