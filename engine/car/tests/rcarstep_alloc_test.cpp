// The car's step allocates nothing: every allocation of the test binary is
// counted while a car drives through 10,000 steps (the world's update and the
// frame's work between them are not the car's step and are not counted).
#include "drive.h"

#include "engine/car/rbody.h"
#include "engine/car/rnetcarpredictor.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/tests/countingnew.h"

#include <gtest/gtest.h>

using vtest::allocations;

namespace {

// One step of the car and the world; the allocations of the car's parts.
long CountedStep(RCar *car) {
  const long before = allocations.load();
  car->Step();
  long n = allocations.load() - before;
  RCTX->newtonWorld->Update(0.001f);
  const long between = allocations.load();
  car->PostIntegrate();
  n += allocations.load() - between;
  RCTX->time->AddSimTime(1);
  return n;
}

// Steps one car with the scene's part between, the driver setting its
// controls before each step; the allocations of the car's own part.
template <class Driver> long StepAllocations(Drive &drive, int steps, Driver driver) {
  RCar *car = drive.car[0];
  long inStep = 0;
  for (int t = 0; t < steps; t++) {
    RCarControls &d = drive.driver[0];
    driver(d, t);
    car->SetControls(d);
    inStep += CountedStep(car);
    if (t % 16 == 0) car->PostStep();
  }
  return inStep;
}

TEST(CarStep, TenThousandStepsAllocateNothing) {
  Drive drive;
  const long inStep = StepAllocations(drive, 10000, [](RCarControls &d, int t) {
    d.throttle = t < 6000 ? 1 : 0;
    d.brakes = t >= 6000 ? 1 : 0;
    d.steer = t >= 3000 && t < 5000 ? 60 : 0;
  });
  EXPECT_EQ(inStep, 0);
  EXPECT_GT(drive.car[0]->odometer, 20); // it drove
}

// The same for a car stepping through a whole-physics plug-in, and for one
// whose engine and aerodynamics come from a partial-physics library.
TEST(CarStep, PluginCarsStepsAllocateNothing) {
  const struct {
    const char *name, *settings, *carKeys, *plugin;
  } cases[] = {{"whole", "motrel.enable=1\n", "car.physics=straight\n", "straight"},
               {"partial", "pdynaxo.enable=1\n",
                "partialphysics.model=partial\npartialphysics.engine=1\npartialphysics.aero=1\n",
                "partial"}};
  for (const auto &c : cases) {
    Drive::Options o;
    o.settings = c.settings;
    o.carKeys = c.carKeys;
    o.pluginDir = VELKOR_CAR_PLUGIN_DIR;
    o.plugins = {c.plugin};
    o.warpWithPlugin = true;
    Drive drive(o);
    const long inStep = StepAllocations(drive, 2000, [](RCarControls &, int) {});
    EXPECT_EQ(inStep, 0) << c.name;
    EXPECT_GT(drive.car[0]->odometer, 1) << c.name; // it moved
  }
}

// A network car's step with its lag correction, fed a state every 20 ms.
TEST(CarStep, ANetworkCarsStepAllocatesNothing) {
  Drive::Options o;
  o.settings = "multiplayer.time_per_update=20\n";
  Drive drive(o);
  RCar *car = drive.car[0];
  car->SetNetworkCar(true);
  const DVector3 start = car->body->position;
  long inStep = 0;
  for (int t = 0; t < 3000; t++) {
    if (t % 20 == 0)
      car->netState->OnNewState(car, drive.Now(), start + DVector3(0, 0, 0.01f * float(t)),
                                DVector3(0, 0, 10), DVector3(), car->body->orientation);
    inStep += CountedStep(car);
  }
  EXPECT_EQ(inStep, 0);
  EXPECT_GT(car->body->position.z - start.z, 20); // it followed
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

// A car makes its own parts and their parameter systems in one block: a
// few allocations where there was one a part. A part made later comes from
// the heap and goes as it came; starting over makes them all again.
TEST(CarParts, ACarMakesItsOwnPartsInOneBlock) {
  Drive drive; // an engine with a physics world
  const long before = allocations.load();
  RCar *car = new RCar("blockcar", 0);
  const long made = allocations.load() - before;
  EXPECT_LT(made, 60) << "about 120 here when each part took its own";
  auto inBlock = [&] {
    for (const void *part :
         {(const void *)car->telemetry, (const void *)car->params, (const void *)car->engine,
          (const void *)car->gearbox, (const void *)car->body, (const void *)car->susp[7],
          (const void *)car->wing[9], (const void *)car->camera[9], (const void *)car->director})
      if (!car->partBlock.Owns(part)) return false;
    return true;
  };
  EXPECT_TRUE(inBlock());
  EXPECT_FALSE(car->partBlock.Owns(car->wheel[0])) << "tests put wheels of their own in";
  auto *late = new RSuspension(car, 3);
  EXPECT_FALSE(car->partBlock.Owns(late));
  delete late;
  car->StartOver();
  EXPECT_TRUE(inBlock());
  delete car;
}

} // namespace
