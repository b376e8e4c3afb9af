// With the steps on their own thread ("physics.async") no pair of material
// groups collides, so that no contact reaches the materials' callbacks from
// that thread: two coupes pushed into each other pass through one another.
// The wheels stand on the road through their own ray query, not through the
// world's contacts, so they still touch it. Without the thread the same
// push ends at the bodies' boxes.
#include "drive.h"

#include "engine/car/rbody.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(AsyncMaterials, CarBodiesPassThroughEachOtherButTheWheelsTouchTheRoad) {
  const struct {
    const char *settings;
    bool collide;
  } cases[] = {{"physics.async=0\n", true}, {"physics.async=1\n", false}};
  for (const auto &c : cases) {
    Drive::Options options;
    options.cars = 2;
    options.settings = c.settings;
    Drive drive(options);
    ASSERT_EQ(drive.car.size(), 2u);
    EXPECT_EQ(RCTX->stepLock != nullptr, !c.collide) << c.settings;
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
    if (c.collide) {
      EXPECT_GT(closest, 4.0f) << "the boxes (4.3 m long) meet";
      continue;
    }
    EXPECT_LT(closest, 0.0f) << "the bodies pass through each other";
    for (size_t k = 0; k < drive.car.size(); k++)
      for (int i = 0; i < drive.car[k]->wheelCount; i++)
        EXPECT_TRUE(drive.car[k]->wheel[i]->IsInContact()) << "car " << k << " wheel " << i;
  }
}

} // namespace
