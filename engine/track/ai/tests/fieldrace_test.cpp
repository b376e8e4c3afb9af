// AI coupes race on the sample oval as a user starts a race: the shipped
// settings, the race entering its own cars, the shipped start, frames only.
// Fifty leave the grid and race round the bends with no car leaning over,
// spinning or jolted without another car in reach, and go on to finish the
// whole lap, none of them rolled over; a field of ten runs the whole lap
// the same way, every car finishes, and a finished car leaves the racing
// line rather than stopping on it.
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/testing/rfieldrace.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/race/rrace.h"
#include "engine/track/ai/rrobot.h"
#include "vendax/core/tests/privatedisplay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A jolt a car takes alone: a kerb or a gear change gives a few m/s^2; a
// car lifted by nothing, many times more.
constexpr float LONE_JOLT = 40;
// rad between where a car points and where it goes: a car racing in a
// bend or moving over drifts a few degrees; one that spins goes sideways.
constexpr float SPUN = 0.6f;

// Who a driver sees ahead and beside it, found by weighing every car of the
// field with all that is known of it (before the finish flag).
struct Seen {
  int ahead = -1, left = -1, right = -1;
  float aheadTime = 0, leftGap = 0, rightGap = 0;
  bool operator==(const Seen &o) const {
    return ahead == o.ahead && left == o.left && right == o.right &&
           std::memcmp(&aheadTime, &o.aheadTime, sizeof(float)) == 0 &&
           std::memcmp(&leftGap, &o.leftGap, sizeof(float)) == 0 &&
           std::memcmp(&rightGap, &o.rightGap, sizeof(float)) == 0;
  }
};

float FrontUOf(const RCar *c) {
  float sum = 0;
  int n = 0;
  for (int i = 0; i < c->wheelCount && n < 2; i++) {
    if (!c->wheel[i]->IsFront()) continue;
    sum += c->wheel[i]->surfaceInfo.u;
    n++;
  }
  return n ? sum / float(n) : 0.5f;
}

float Radius(const RCar *c) {
  return 0.5f * std::sqrt(c->boundSize[0] * c->boundSize[0] + c->boundSize[2] * c->boundSize[2]);
}

Seen WeighEveryCar(RRobot &robot) {
  RCar *own = robot.car;
  RAILines *lines = robot.GetAILines();
  const float ownU = FrontUOf(own), ownSpeed = own->GetSpeed();
  Seen seen;
  float aheadTime = 100;
  for (int i = 0; i < RCTX->GetCarCount(); i++) {
    RCar *c = RCTX->GetCar(i);
    if (!c || c == own || !c->body || c->IsHidden()) continue;
    float gap = 0;
    RCTX->GetTrackDistance(own, c, &gap);
    const int k = lines->GetCount() ? c->GetTrackNode() % lines->GetCount() : 0;
    const float w = lines->GetCount() ? lines->GetLine(k)->width : 0;
    const float lateral = (ownU - FrontUOf(c)) * w;
    const float closing = ownSpeed - c->GetSpeed();
    const float b = 1.5f * (Radius(own) + Radius(c));
    float time = 100;
    if (closing >= 0.00001f && gap >= b) {
      time = (gap - b) / closing;
      if (time < 0) time = 0;
      if (time > 5) time = 100;
    }
    if (gap > 0 && gap < b) time = 0;
    if (std::fabs(lateral) < 1.5f * c->trackWidth && time < aheadTime) {
      aheadTime = time;
      seen.ahead = i;
      seen.aheadTime = time;
    }
    if (gap > -8 && gap < 8 && std::fabs(lateral) < 3 * c->trackWidth) {
      if (lateral > 0) {
        if (seen.left < 0 || lateral < seen.leftGap) seen.left = i, seen.leftGap = lateral;
      } else if (seen.right < 0 || lateral > seen.rightGap) {
        seen.right = i, seen.rightGap = lateral;
      }
    }
  }
  if (seen.left >= 0 && seen.left == seen.ahead) seen.left = -1, seen.leftGap = 0;
  if (seen.right >= 0 && seen.right == seen.ahead) seen.right = -1, seen.rightGap = 0;
  return seen;
}

Seen SeenBy(const RRobot &robot) {
  Seen seen;
  if (const RRobot::Observation *o = robot.GetCarAhead())
    seen.ahead = o->car->index, seen.aheadTime = o->timeToReach;
  if (const RRobot::Observation *o = robot.GetCarLeft())
    seen.left = o->car->index, seen.leftGap = o->lateralGap;
  if (const RRobot::Observation *o = robot.GetCarRight())
    seen.right = o->car->index, seen.rightGap = o->lateralGap;
  return seen;
}

class FieldRaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    RTestHost::Options options;
    options.shippedSettings = true;
    // Without a desktop the race draws on a virtual display of its own.
    static const bool displayChecked = [] {
      const char *display = getenv("DISPLAY");
      if (!display || !*display) vtest::UsePrivateDisplay();
      return true;
    }();
    (void)displayChecked;
    host_ = std::make_unique<RTestHost>(options);
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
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

  std::unique_ptr<RTestHost> host_;
};

TEST_F(FieldRaceTest, FiftyCoupesLeaveTheGridRaceRoundTheBendsAndFinishTheLap) {
  RFieldRace field(*host_);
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
  {
    RStepLock lock;
    for (int i = 0; i < RCTX->GetCarCount(); i++)
      EXPECT_GT(RCTX->GetCar(i)->telemetry->longDistance - atGreen[size_t(i)], 200)
          << "car " << i << " is on its way";
  }
  // The rest of the lap, packed as the field still is: every car crosses
  // the line, none of them on its side or its roof on the way.
  EXPECT_LT(field.RunUntil(RRACE_ALL_FINISHED, 120000), 120000);
  EXPECT_EQ(field.CountFinished(), 50);
  const std::vector<RFieldRace::Car> &cars = field.GetCars();
  for (size_t i = 0; i < cars.size(); i++) {
    EXPECT_GT(cars[i].lowestUp, 0.7f) << "car " << i << " leaned over";
    EXPECT_GE(cars[i].finishedAt, 0) << "car " << i;
  }
}

TEST_F(FieldRaceTest, TenCoupesFinishALapAndLeaveTheRacingLine) {
  RFieldRace field(*host_);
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

// From the bunched start to the field strung out, each driver sees the same
// cars ahead and beside it as when it weighs every car of the field, though
// it weighs only the cars near it in the lap order (some of them seen
// ahead from beyond the 8 m a car beside it is within), the order made for
// each look or held over the field's looks as the step holds it.
TEST_F(FieldRaceTest, DriversSeeTheCarsAroundThemAsByWeighingEveryCar) {
  RFieldRace field(*host_);
  ASSERT_TRUE(field.Start(30, 1));
  ASSERT_LT(field.RunUntil(RRACE_RUNNING, 30000), 30000);
  int checked = 0, ahead = 0, beside = 0, farAhead = 0, narrowed = 0;
  for (int round = 0; round < 60; round++) {
    field.RunUntil(-1, 250);
    RStepLock lock;
    ASSERT_EQ(RCTX->race.state, RRACE_RUNNING);
    RRace *race = RRace::GetCurrent();
    ASSERT_NE(race, nullptr);
    race->HoldLapOrder(round % 2 == 1);
    for (int i = 0; i < RCTX->GetCarCount(); i++) {
      RCar *car = RCTX->GetCar(i);
      auto *robot = dynamic_cast<RRobot *>(car->robot);
      ASSERT_NE(robot, nullptr);
      if (robot->GetState() != RRobot::DRIVING || car->IsFinished()) continue;
      robot->Update();
      const Seen expected = WeighEveryCar(*robot), got = SeenBy(*robot);
      EXPECT_TRUE(got == expected)
          << "car " << i << " at " << round << ": ahead " << got.ahead << "/" << expected.ahead
          << ", left " << got.left << "/" << expected.left << ", right " << got.right << "/"
          << expected.right;
      checked++;
      ahead += got.ahead >= 0;
      beside += (got.left >= 0) + (got.right >= 0);
      float gap = 0;
      if (got.ahead >= 0 && RCTX->GetTrackDistance(car, RCTX->GetCar(got.ahead), &gap))
        farAhead += gap > 8;
      // The stretch the driver weighs: 8 m behind to 5 s at its speed ahead.
      uint64_t near = 0;
      ASSERT_TRUE(RCTX->GetCarsWithin(car, -8, 8 + 5 * car->GetSpeed(), 1.5f, &near));
      narrowed += std::popcount(near) < RCTX->GetCarCount() / 2;
    }
    race->HoldLapOrder(false);
  }
  EXPECT_GT(checked, 1000);
  EXPECT_GT(ahead, 50) << "cars were seen ahead";
  EXPECT_GT(beside, 50) << "cars were seen beside";
  EXPECT_GT(farAhead, 10) << "cars were seen ahead beyond the cars beside";
  EXPECT_GT(narrowed, checked / 2) << "most drivers weigh less than half the field";
}

} // namespace
