// A coupe rolling into a barrier on the sample oval stops at it and takes
// damage, with the steps on the frame or on the physics thread, the same
// to the bit: the contacts reach the materials in the step either way.
#include "engine/testing/racetest.h"

#include "engine/car/rcardamage.h"
#include "engine/core/rsteplock.h"
#include "vaska/rigid/prigidbody.h"

namespace {

using namespace racetest;

class BarrierTest : public RaceTest {
protected:
  struct Crash {
    float damage = 0, stoppedAt = 0, closest = 1e9f;
  };

  // The car 10 m before a wall across the road, at 20 m/s towards it.
  Crash Run(bool async) {
    Crash crash;
    Start(std::string("physics.async=") + (async ? "1" : "0") + "\n");
    if (HasFatalFailure()) return crash;
    RCar *car = AddCar(1, 0);
    {
      // On the first grid place, wheels on the road: the car comes in at
      // the origin, where its body starts inside the road.
      RStepLock lock;
      car->WarpToGridOrPit(0, 0);
    }
    m->Pause(false);
    host->RunFor(500); // settled on its springs
    std::unique_ptr<PRigidBody> wall;
    DVector3 ahead, start;
    {
      RStepLock lock;
      ahead = car->body->ConvertBodyToWorldDir(DVector3(0, 0, 1));
      ahead.y = 0;
      ahead.Normalize();
      start = car->body->position;
      wall = std::make_unique<PRigidBody>(RCTX->newtonWorld, "wall");
      EXPECT_TRUE(wall->CreateBox(DVector3(14, 3, 1), nullptr));
      wall->SetMass(0, 0, 0, 0);
      wall->SetPosition(start +
                        ahead * 12.65f); // its near face 12.15 m ahead, the car's nose 2.15 m ahead
      wall->SetRotation(car->body->orientation);
      car->SetVelocity(ahead * 20.0f);
    }
    for (int i = 0; i < 300; i++) {
      host->RunFor(10, 10);
      RStepLock lock;
      const float along = (car->body->position - start).Dot(ahead);
      crash.closest = std::min(crash.closest, 12.15f - along);
    }
    m->Pause(true);
    RStepLock lock;
    crash.stoppedAt = (car->body->position - start).Dot(ahead);
    crash.damage = car->damage && car->damage->element ? car->damage->element->damage : -1;
    EXPECT_LT(car->GetSpeed(), 1.0f) << "stopped";
    EXPECT_GT(crash.closest, 1.5f) << "the nose (2.15 m ahead of the centre) never passes the wall";
    EXPECT_GT(crash.damage, 0.0f);
    wall.reset();
    return crash;
  }
};

TEST_F(BarrierTest, ACarStopsAtAWallWithTheSameDamageOnEitherThread) {
  const Crash plain = Run(false);
  ASSERT_FALSE(HasFailure());
  Restart();
  const Crash threaded = Run(true);
  EXPECT_EQ(threaded.damage, plain.damage);
  EXPECT_EQ(threaded.stoppedAt, plain.stoppedAt);
}

} // namespace
