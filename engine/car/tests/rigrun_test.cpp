// Ten seconds of the drive line on its rig (throttle ramp, four shifts,
// braking) repeat exactly: the same state hash twice, and in a fresh
// process.
#include "rig.h"

#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rpassingviews.h"
#include "vendax/core/log.h"
#include "vendax/core/qrandom.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// A control to be released reads 0 at once.
class ReleasedAtOnce : public RPassingServices {
public:
  void RequireRelease(int control) override { RCTX->controls.value[control] = 0; }
};

void Quiet(const char *) {}

struct RigResult {
  uint64_t hash;
  int topGear;
  float topSpeed;
  bool clutchLocked;
};

RigResult RunRig(uint64_t seed = 12345) {
  qmsg_set_output(Quiet);
  QRandomSeed(seed);
  Rig rig;
  ReleasedAtOnce released;
  RScopedView<RServices> releasing(&released);
  rig.car->flags |= RCAR_AUTO_CLUTCH; // the engine slips the clutch to start and to shift
  RigResult run = {0, 0, 0, false};
  const int shifts[] = {100, 2500, 4000, 5500};
  for (int t = 0; t < 10000; t++) {
    float shift = 0;
    for (int s : shifts)
      if (t >= s && t < s + 20) shift = 1;
    rig.driver.shiftUp = shift;
    rig.driver.throttle = t < 8000 ? (t < 3000 ? 0.4f + 0.6f * float(t) / 3000 : 1) : 0;
    rig.driver.brakes = t < 8000 ? 0 : 1;
    rig.Step();
    if (rig.gearbox->curGear > run.topGear) run.topGear = rig.gearbox->curGear;
    if (rig.wheel[0]->rotV > run.topSpeed) run.topSpeed = rig.wheel[0]->rotV;
    run.clutchLocked |= rig.driveLine->clutchLocked;
  }
  run.hash = rig.Hash();
  return run;
}

TEST(RigRun, TenSecondsRepeatExactlyInProcessAndInAChild) {
  const RigResult first = RunRig();
  // It drove: up to fourth gear, the wheels turning, the clutch engaged.
  EXPECT_EQ(first.topGear, 5);
  EXPECT_GT(first.topSpeed, 30);
  EXPECT_TRUE(first.clutchLocked);
  EXPECT_EQ(RunRig().hash, first.hash);

  char expected[64];
  snprintf(expected, sizeof expected, "rig hash %016" PRIx64, first.hash);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fprintf(stderr, "rig hash %016" PRIx64 "\n", RunRig().hash);
        exit(0);
      },
      testing::ExitedWithCode(0), expected);
}

TEST(RigRun, TheShiftJitterDrawsFromTheSeededSource) { EXPECT_NE(RunRig(1).hash, RunRig(2).hash); }

} // namespace
