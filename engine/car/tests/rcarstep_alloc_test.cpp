// The car's step allocates nothing: every allocation of the test binary is
// counted while a car drives through 10,000 steps (the world's update and the
// frame's work between them are not the car's step and are not counted).
#include "drive.h"

#include "engine/car/rsteer.h"
#include "engine/core/rcontext.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/tests/countingnew.h"

#include <gtest/gtest.h>

using vtest::allocations;

namespace {

TEST(CarStep, TenThousandStepsAllocateNothing) {
  Drive drive;
  RCar *car = drive.car[0];
  long inStep = 0;
  for (int t = 0; t < 10000; t++) {
    RCarControls &d = drive.driver[0];
    d.throttle = t < 6000 ? 1 : 0;
    d.brakes = t >= 6000 ? 1 : 0;
    d.steer = t >= 3000 && t < 5000 ? 60 : 0;
    car->SetControls(d);
    const long before = allocations.load();
    car->Step();
    inStep += allocations.load() - before;
    RCTX->newtonWorld->Update(0.001f);
    const long between = allocations.load();
    car->PostIntegrate();
    inStep += allocations.load() - between;
    RCTX->time->AddSimTime(1);
    if (t % 16 == 0) car->PostStep();
  }
  EXPECT_EQ(inStep, 0);
  EXPECT_GT(car->odometer, 20); // it drove
}

// A frame switching the lights, the flares and turning the steering wheel.
TEST(CarStep, FramesWithLightsAndFlaresAllocateNothing) {
  Drive drive;
  RCar *car = drive.car[0];
  ASSERT_NE(car->carLights, nullptr);
  car->lightsOn = 1;
  car->PostStep(); // the first frame may settle what it keeps
  const long before = allocations.load();
  for (int i = 0; i < 20; i++) {
    car->lightsOn = uint8_t(i % 2);
    car->brakeLightHold = uint8_t(i % 3 == 0);
    car->steer->angle = 0.1f * float(i);
    RCTX->time->AddSimTime(16);
    car->PostStep();
  }
  EXPECT_EQ(allocations.load() - before, 0);
}

} // namespace
