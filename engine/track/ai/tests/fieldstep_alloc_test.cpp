// The engine's 1 ms step with a field of AI coupes racing on the sample oval
// allocates nothing: every allocation of the test binary is counted over
// two simulated seconds of steps once the field is racing (the frames that
// bring it there are not counted). Nor do the whole frames while the field
// pulls away from the start, shifting up.
#include "engine/car/rcar.h"
#include "engine/car/rgearbox.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/testing/rfieldrace.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/race/rrace.h"
#include "vendax/core/tests/countingnew.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten coupes on the oval past the green light, on the shipped settings.
class FieldStepAllocations : public ::testing::Test {
protected:
  static RTestHost::Options Shipped() {
    RTestHost::Options options;
    options.shippedSettings = true;
    return options;
  }
  void SetUp() override {
    if (!host_.OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(field_.Start(10, 5));
    ASSERT_LT(field_.RunUntil(RRACE_RUNNING, 30000), 30000);
  }

  const long atStart_ = vtest::allocations.load();
  RTestHost host_{Shipped()};
  RFieldRace field_{host_};
};

TEST_F(FieldStepAllocations, TenRacingCoupesStepWithoutAllocating) {
  // Gears change, the AI looks round and the cars meet in the first bend.
  field_.RunUntil(-1, 3000);
  RStepLock lock;
  const long before = vtest::allocations.load();
  ASSERT_GT(before - atStart_, 0) << "the count sees the engine's allocations";
  for (int i = 0; i < 2000; i++) RTestHost::StepPhysics();
  EXPECT_EQ(vtest::allocations.load() - before, 0);
  EXPECT_EQ(RTestHost::GetRace()->GetState(), RRACE_RUNNING);
}

TEST_F(FieldStepAllocations, TenCoupesPullingAwayRunFramesWithoutAllocating) {
  field_.RunUntil(-1, 500);
  std::vector<int> gears;
  for (int i = 0; i < RCTX->GetCarCount(); i++) gears.push_back(RCTX->GetCar(i)->gearbox->curGear);
  const long before = vtest::allocations.load();
  field_.RunUntil(-1, 4000);
  EXPECT_EQ(vtest::allocations.load() - before, 0);
  int shifts = 0;
  for (int i = 0; i < RCTX->GetCarCount(); i++)
    shifts += RCTX->GetCar(i)->gearbox->curGear != gears[size_t(i)];
  EXPECT_GT(shifts, 0) << "the drivers changed gear in the counted frames";
}

} // namespace
