// A warp puts a coupe on the sample oval's road with the test velocities of
// the main settings: set, the car leaves the grid place at speed along the
// start straight and rolls on with its wheels on the road; unset, it stands.
#include "engine/testing/racetest.h"

#include "engine/car/rwheel.h"
#include "engine/core/rsteplock.h"
#include "vendax/core/qinfo.h"

namespace {

using namespace racetest;

class RoadWarpTest : public RaceTest {};

TEST_F(RoadWarpTest, AWarpPutsTheCarOnTheRoadAtTheSettingsSpeed) {
  Start("");
  ASSERT_FALSE(HasFatalFailure());
  RCar *car = AddCar(1, 0);
  DVector3 from, to;
  ASSERT_TRUE(RCTX->GetTrackPlace(0, 0, &from, &to));
  DVector3 ahead = from - to;
  ahead.y = 0;
  ahead.Normalize();
  m->Pause(false);
  const struct {
    float speed;
    float minTravel, maxTravel; // metres along the straight in the second after the warp
  } cases[] = {{0, -0.05f, 0.05f}, {20, 17, 20.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.speed);
    DVector3 start;
    {
      RStepLock lock;
      RCTX->info->SetFloat("dbg_car.vx", ahead.x * c.speed);
      RCTX->info->SetFloat("dbg_car.vz", ahead.z * c.speed);
      car->WarpToGridOrPit(0, 0);
      start = car->body->position;
      EXPECT_NEAR(car->GetSpeed(), c.speed, 0.01f) << "at once";
    }
    host->RunFor(1000, 10);
    RStepLock lock;
    const float travelled = (car->body->position - start).Dot(ahead);
    EXPECT_GT(travelled, c.minTravel);
    EXPECT_LT(travelled, c.maxTravel);
    for (int i = 0; i < car->wheelCount; i++) EXPECT_TRUE(car->wheel[i]->IsInContact()) << i;
    EXPECT_GE(car->GetSpeed(), 0.8f * c.speed);
  }
  RCTX->info->SetFloat("dbg_car.vx", 0);
  RCTX->info->SetFloat("dbg_car.vz", 0);
}

} // namespace
