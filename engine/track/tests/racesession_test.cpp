// Whole sessions on the sample oval with one sample coupe driven by scripted
// controls, through the race server on 127.0.0.1: the states from waiting
// to inactive, the console's lines, the lap times against the steps in
// which the car crossed the start line, the start lights counted from the
// trigger, and the session's time limit with its count-down.
#include "racetest.h"


#include "vendax/app/qsample.h"

namespace {

using namespace racetest;

class RaceSessionTest : public RaceTest {};

TEST_F(RaceSessionTest, AQuickTwoLapSessionRunsFromWaitingToInactive) {
  Start("race.quickstart=1\nrace.laps=2\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  watch = std::make_unique<StartLineWatch>(m->worldScene, car, m->track->GetTimeLine(0));
  m->StartRaceEvent();
  EXPECT_EQ(race->GetLaps(), 2);
  EXPECT_EQ(race->GetState(), RRACE_WAIT_FOR_CARS);
  m->Pause(false);
  states.push_back(race->GetState());
  // At most 4 minutes of simulated time; the session ends the game.
  for (int i = 0; i < 24000 && race->GetState() != RRACE_INACTIVE; i++) {
    Drive(car, 20);
    Frame();
  }
  EXPECT_EQ(states, (std::vector<int>{RRACE_WAIT_FOR_CARS, RRACE_START_SCENE, RRACE_START_LIGHTS, RRACE_RUNNING,
                                      RRACE_FINISH_FLAG, RRACE_ALL_FINISHED, RRACE_FADING_OUT, RRACE_INACTIVE}));
  EXPECT_TRUE(ConsoleHas("#race_started\n"));
  EXPECT_TRUE(ConsoleHas("Finish flag waved\n"));
  // Three start-line crossings: the start, then the end of each lap.
  ASSERT_EQ(watch->crossings.size(), 3u);
  RRaceStatus *status = race->GetRaceStatus();
  for (int lap = 0; lap < 2; lap++) {
    SCOPED_TRACE(lap);
    const int steps = watch->crossings[size_t(lap) + 1] - watch->crossings[size_t(lap)];
    EXPECT_GT(steps, 20000) << "a lap of the oval";
    EXPECT_NEAR(status->GetLapTime(car, lap), steps, 1);
  }
  EXPECT_TRUE(car->flags & RCAR_FINISHED);
  EXPECT_EQ(race->GetLapsToGo(), 0);
  EXPECT_EQ(race->GetCarsIn(), 1);
  // The result of the race: the car, two laps done.
  EXPECT_EQ(race->GetRaceResult().count, 1);
  EXPECT_EQ(race->GetRaceResult().entry[0].bestLap, race->GetBestLapTime(car));
}

} // namespace
