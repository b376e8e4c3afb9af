// AI coupes race on the sample oval as a user starts a race: the shipped
// settings, the race entering its own cars, the shipped start, frames only.
// Fifty leave the grid and race round the bends with no car leaning over,
// spinning or jolted without another car in reach; a field of ten runs the
// whole lap the same way, every car finishes, and a finished car leaves
// the racing line rather than stopping on it. The whole lap of fifty runs
// in the benchmark (bench/fieldrace_bench.cpp).
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/testing/rfieldrace.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rrace.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A jolt a car takes alone: a kerb or a gear change gives a few m/s^2; a
// car lifted by nothing, many times more.
constexpr float LONE_JOLT = 40;
// rad between where a car points and where it goes: a car racing in a
// bend or moving over drifts a few degrees; one that spins goes sideways.
constexpr float SPUN = 0.6f;

class FieldRaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    RTestHost::Options options;
    options.shippedSettings = true;
    host = std::make_unique<RTestHost>(options);
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
  }

  // No car leaned over and every hard jolt came with a car in reach.
  static void ExpectCleanRacing(const RFieldRace &field) {
    const std::vector<RFieldRace::Car> &cars = field.GetCars();
    for (size_t i = 0; i < cars.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_GT(cars[i].lowestUp, 0.7f) << "leaned over";
      EXPECT_LT(cars[i].loneJolt, LONE_JOLT)
          << "at " << cars[i].loneJoltAt << " ms, " << cars[i].loneJoltClearance
          << " m beyond any car's reach";
      EXPECT_LT(cars[i].widestSlide, SPUN) << "spun at " << cars[i].widestSlideAt << " ms";
    }
  }

  std::unique_ptr<RTestHost> host;
};

TEST_F(FieldRaceTest, FiftyCoupesLeaveTheGridAndRaceRoundTheBends) {
  RFieldRace field(*host);
  ASSERT_TRUE(field.Start(50, 1));
  ASSERT_LT(field.RunUntil(RRACE_RUNNING, 30000), 30000);
  std::vector<float> atGreen;
  {
    RStepLock lock;
    for (int i = 0; i < RCTX->GetCarCount(); i++)
      atGreen.push_back(RCTX->GetCar(i)->telemetry->longDistance);
  }
  // The field bunches up into the first bend, is through the second after
  // 20 s, and after 40 s the last ones are round the far bend, three
  // abreast there and weaving round each other.
  field.RunUntil(-1, 40000);
  ASSERT_EQ(field.GetCars().size(), 50u);
  ExpectCleanRacing(field);
  RStepLock lock;
  for (int i = 0; i < RCTX->GetCarCount(); i++)
    EXPECT_GT(RCTX->GetCar(i)->telemetry->longDistance - atGreen[size_t(i)], 200)
        << "car " << i << " is on its way";
}

TEST_F(FieldRaceTest, TenCoupesFinishALapAndLeaveTheRacingLine) {
  RFieldRace field(*host);
  ASSERT_TRUE(field.Start(10, 1));
  EXPECT_LT(field.RunUntil(RRACE_ALL_FINISHED, 150000), 150000);
  EXPECT_EQ(field.CountFinished(), 10);
  field.RunUntil(-1, 10000); // the last ones over the line roll out too
  ExpectCleanRacing(field);
  for (const RFieldRace::Car &car : field.GetCars()) {
    SCOPED_TRACE(&car - field.GetCars().data());
    EXPECT_GE(car.finishedAt, 0);
    // 2 m over on the 10 m road: a coupe (1.76 m wide) on the racing line
    // passes it without touching.
    EXPECT_GT(car.farthestOff, 0.2f) << "left the racing line";
    if (car.slowestOnLine >= 0) {
      EXPECT_GT(car.slowestOnLine, 5.0f) << "no crawling on it";
    }
  }
}

} // namespace
