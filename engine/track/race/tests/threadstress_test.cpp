// The physics thread under a busy frame: a race of AI coupes steps on the
// "Physics" thread while the main thread paints every frame, warps cars,
// resets one onto the track, starts the event again and types commands.
// Whatever the frame does, the steps never see it half done (the thread
// test build checks every access) and the race goes on.
#include "engine/testing/racetest.h"

#include "engine/core/rsteplock.h"
#include "vendax/core/qsleep.h"

namespace {

using namespace racetest;

class ThreadStressTest : public RaceTest {
protected:
  void SetUp() override {
    options.shippedSettings = true;
    RaceTest::SetUp();
  }
};

TEST_F(ThreadStressTest, ARaceOnThePhysicsThreadSurvivesAFrameThatPaintsWarpsAndResets) {
  Start("race.laps=5\nrace.car=coupe\nrace.ai_car=coupe\nrace.ai_cars=3\nrace.quickstart="
        "1\nphysics.async=1\n");
  ASSERT_TRUE(race->RequestAllCarsToEnter());
  for (int i = 0; i < 500 && RCTX->GetCarCount() < 4; i++) {
    host->RunFor(10, 10);
    QSleep(1);
  }
  ASSERT_EQ(RCTX->GetCarCount(), 4);
  RCTX->GetLocalCar()->EnableAI();
  m->StartRaceEvent();
  m->Pause(false);
  float travelled = 0;
  int greens = 0, last = race->GetState();
  for (int frame = 0; frame < 1200; frame++) {
    host->RunFor(10, 10);
    const int state = race->GetState();
    if (state == RRACE_RUNNING && last != RRACE_RUNNING) greens++;
    last = state;
    m->scene->Paint();
    // Between frames the thread steps on: the frame's own changes.
    switch (frame % 100) {
      case 17:
        m->ResetCar(RCTX->GetCar(1), -1.0f, true);
        break;
      case 43: {
        RStepLock lock;
        RCar *car = RCTX->GetCar(2);
        car->SetVelocity(car->GetVelocity() * 0.5f);
        break;
      }
      case 61:
        RTestHost::ExecCommand("ai off");
        break;
      case 62:
        RTestHost::ExecCommand("ai on");
        break;
      case 88:
        if (frame == 588) m->StartRaceEvent(); // the whole grid again, mid-race
        break;
      default:
        break;
    }
    RStepLock lock;
    travelled += RCTX->GetCar(0)->GetSpeed() * 0.01f;
  }
  m->Pause(true);
  // Both starts run the shipped sequence of lights, leaving a few seconds
  // of racing after each.
  EXPECT_EQ(greens, 2) << "the race started again after the second start";
  EXPECT_GT(travelled, 50.0f) << "the race went on";
  EXPECT_GE(race->GetState(), RRACE_START_SCENE);
}

} // namespace
