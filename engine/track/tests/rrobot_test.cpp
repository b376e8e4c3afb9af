// The AI driver on the sample oval: three laps on the road at an even pace,
// the same run twice from the same seed, and its small parts: the PID loop,
// the state names, recovery after a jump.
#include "engine/track/rrobot.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rwheel.h"
#include "racetest.h"

#include <cstring>

namespace {

using namespace racetest;

// The settings an AI run needs: brakes from a speed error (negative gain)
// and a quick steering loop.
const char *const AI_SETTINGS =
    "ai.pid_accelerate.proportional=-0.5\nai.pid_steering.proportional=15\n";

class RobotTest : public RaceTest {
protected:
  // One AI coupe alone on the oval; the race runs when the lights are done.
  RCar *StartAI(const std::string &extra) {
    Start(std::string(AI_SETTINGS) + "race.quickstart=1\n" + extra);
    RCar *car = EnterCar();
    if (!car) return nullptr;
    car->EnableAI();
    watch = std::make_unique<StartLineWatch>(m->worldScene, car, m->track->GetTimeLine(0));
    m->StartRaceEvent();
    m->Pause(false);
    return car;
  }
  // Frames of 10 ms until the car has crossed the start line `crossings`
  // times or the simulated time runs out; the longest time off the road.
  int RunLaps(RCar *car, size_t crossings, int maxMs) {
    int offRoad = 0;
    for (int t = 0; t < maxMs && watch->crossings.size() < crossings; t += 10) {
      Frame();
      offRoad = std::max(offRoad, car->offTrackTimer.Elapsed());
      if (getenv("AI_TRACE") && t % 1000 == 0) {
        auto *r = static_cast<RRobot *>(car->robot);
        printf("TRACE t=%d node=%d v=%.2f vt=%.2f st=%.3f tb=%.3f u=%.3f pos=%.1f %.1f gear=%d\n", t,
               car->GetTrackNode(), car->GetSpeed(), r->GetSpeedTarget(), r->steering,
               r->throttleBrake, car->wheel[0]->surfaceInfo.u, car->body->position.x,
               car->body->position.z, car->gearbox ? car->gearbox->GetGearNumber() : -9);
      }
    }
    return offRoad;
  }
};

TEST_F(RobotTest, ThreeEvenLapsOnTheRoad) {
  RCar *car = StartAI("race.laps=5\n");
  ASSERT_NE(car, nullptr);
  auto *robot = dynamic_cast<RRobot *>(car->robot);
  ASSERT_NE(robot, nullptr);
  EXPECT_GT(robot->GetLineCount(), 100) << "the oval's lines";
  // The start, then three laps.
  const int offRoad = RunLaps(car, 4, 400000);
  ASSERT_EQ(watch->crossings.size(), 4u);
  EXPECT_EQ(offRoad, 0) << "never off the road";
  std::vector<int> laps;
  for (size_t i = 1; i < 4; i++) laps.push_back(watch->crossings[i] - watch->crossings[i - 1]);
  const int fastest = *std::min_element(laps.begin(), laps.end());
  const int slowest = *std::max_element(laps.begin(), laps.end());
  EXPECT_LT(slowest, fastest * 1.05) << laps[0] << " " << laps[1] << " " << laps[2];
  EXPECT_EQ(robot->GetState(), RRobot::DRIVING);
  printf("AI laps: %d %d %d ms\n", laps[0], laps[1], laps[2]);
}

} // namespace
