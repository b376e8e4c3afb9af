// With the steps on their own thread ("physics.async") the material pairs
// collide as they do without it: the contacts reach the materials'
// callbacks in the step, and the main thread's work on the materials waits
// for the step lock. Two coupes pushed into each other meet at their boxes
// either way, and the wheels stand on the road through their own ray query.
#include "drive.h"

#include "engine/car/rbody.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(AsyncMaterials, CarBodiesMeetWithOrWithoutThePhysicsThread) {
  for (const char *settings : {"physics.async=0\n", "physics.async=1\n"}) {
    SCOPED_TRACE(settings);
    Drive::Options options;
    options.cars = 2;
    options.settings = settings;
    Drive drive(options);
    ASSERT_EQ(drive.car.size(), 2u);
    drive.Run(500); // settle on the springs
    // The second car just ahead of the first, rolling back into it.
    RCar *a = drive.car[0], *b = drive.car[1];
    const DVector3 at = a->body->position;
    b->body->SetPosition(DVector3(at.x, b->body->position.y, at.z + 4.6f));
    b->SetVelocity(DVector3(0, 0, -8));
    float closest = 99;
    for (int i = 0; i < 1000; i++) {
      drive.Step();
      closest = std::min(closest, b->body->position.z - a->body->position.z);
    }
    EXPECT_GT(closest, 4.0f) << "the boxes (4.3 m long) meet";
    for (size_t k = 0; k < drive.car.size(); k++)
      for (int i = 0; i < drive.car[k]->wheelCount; i++)
        EXPECT_TRUE(drive.car[k]->wheel[i]->IsInContact()) << "car " << k << " wheel " << i;
  }
}

} // namespace
