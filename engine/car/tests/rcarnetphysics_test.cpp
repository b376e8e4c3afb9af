// A car whose file asks for the networked physics: it runs its own physics
// unless the engine's networked physics client is enabled; with the client
// enabled, the client has the car and the car's own drive line stands still.
#include "drive.h"

#include "engine/car/rengine.h"
#include "engine/car/rnetphysics.h"
#include "engine/core/rcontext.h"

#include <gtest/gtest.h>

namespace {

TEST(CarNetPhysics, TheCarRunsOverTheNetworkOnlyWithTheClientEnabled) {
  Drive::Options options;
  options.carKeys = "car.physics_type=dynaxo_net\n";
  Drive drive(options);
  RCar *car = drive.car[0];
  ASSERT_NE(RCTX->physicsBridge, nullptr);
  EXPECT_FALSE(car->IsNetworkPhysics());
  car->engine->SetRPM(3000);
  drive.Run(10);
  EXPECT_NE(car->engine->GetRPM(), 3000) << "its own drive line runs";

  RCTX->physicsBridge->flags |= RNetPhysics::ENABLED;
  RCar *net = new RCar("coupe", 0);
  ASSERT_TRUE(net->Load());
  EXPECT_TRUE(net->IsNetworkPhysics());
  net->engine->SetRPM(3000);
  RCarControls controls;
  controls.Clear();
  controls.throttle = 1;
  for (int i = 0; i < 10; i++) {
    net->SetControls(controls);
    net->Step();
  }
  EXPECT_FLOAT_EQ(net->engine->GetRPM(), 3000) << "the client steps it";
  delete net;
  RCTX->physicsBridge->flags = 0;
}

} // namespace
