// The hover mode on the shipped coupe over a flat road: the wheels lift off
// and the body floats, the throttle pushes it forward and the steering
// turns it, the heavy damping holds its speed, and with the mode off it
// falls back onto its wheels.
#include "drive.h"

#include "engine/car/rbody.h"
#include "engine/car/rwheel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool AllWheelsUp(const RCar *car, float above) {
  for (int i = 0; i < car->wheelCount; i++)
    if (car->wheel[i]->IsInContact() || car->wheel[i]->surfaceInfo.contact < above) return false;
  return true;
}

TEST(CarHover, TheBodyFloatsMovesWithTheControlsAndLandsWhenTheModeEnds) {
  Drive drive;
  RCar *car = drive.car[0];
  RBody *body = car->body;
  drive.driver[0].brakes = 1;
  drive.Run(1000); // settled on the springs
  const float restY = body->position.y;
  ASSERT_FALSE(AllWheelsUp(car, 0.05f));

  car->SetHover(true);
  drive.driver[0].brakes = 0;
  drive.Run(3000);
  EXPECT_TRUE(AllWheelsUp(car, 0.05f));
  EXPECT_GT(body->position.y, restY + 0.05f);
  for (int i = 0; i < car->wheelCount; i++) EXPECT_GT(body->hoverForce[i].y, 0) << i;

  // The throttle pushes along the body's forward axis, to a speed where the
  // damping takes it all.
  const DVector3 start = body->position;
  drive.driver[0].throttle = 1;
  drive.Run(4000);
  const DVector3 forward = body->ConvertBodyToWorldDir(DVector3(0, 0, 1));
  const float along = (body->position - start).Dot(forward);
  EXPECT_GT(along, 10);
  EXPECT_GT(body->velocity.Dot(forward), 5);
  EXPECT_LT(body->velocity.Length(), 50);
  EXPECT_TRUE(AllWheelsUp(car, 0.05f));

  // Steering turns it: the front pushed one way, the rear the other.
  drive.driver[0].throttle = 0;
  drive.driver[0].steer = 0.2f;
  drive.Run(20);
  EXPECT_GT(body->hoverForce[0].x, 0);
  EXPECT_LT(body->hoverForce[2].x, 0);

  car->SetHover(false);
  drive.driver[0].steer = 0;
  drive.driver[0].brakes = 1;
  drive.Run(3000);
  EXPECT_FALSE(AllWheelsUp(car, 0.05f));
  EXPECT_NEAR(body->position.y, restY, 0.05f);
}

} // namespace
