// The AI driver on the sample oval: three laps on the road at an even pace,
// the same run twice from the same seed, and its small parts: the PID loop,
// the state names, recovery after a jump.
#include "engine/track/ai/rrobot.h"
#include "engine/car/rwheel.h"
#include "engine/testing/racetest.h"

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
    watch = std::make_unique<StartLineWatch>(m->worldScene, car, m->GetTrack()->GetTimeLine(0));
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
}

// 60 s of one AI car from the start: a hash of its body's state and its
// lap count, the same from the same seed.
struct RunResult {
  uint64_t hash;
  int laps;
};

uint64_t Fnv(uint64_t h, const void *data, size_t n) {
  const auto *b = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

class RobotRunTest : public RobotTest {
protected:
  RunResult Run60() {
    RCar *car = StartAI("race.laps=5\n");
    if (!car) return {0, -1};
    uint64_t h = 1469598103934665603ull;
    for (int t = 0; t < 60000; t += 10) {
      Frame();
      const RBody *b = car->body;
      h = Fnv(h, &b->position, sizeof b->position);
      h = Fnv(h, &b->velocity, sizeof b->velocity);
      h = Fnv(h, &b->orientation, sizeof b->orientation);
    }
    return {h, int(watch->crossings.size())};
  }
};

TEST_F(RobotRunTest, SameSeedSameRun) {
  const RunResult first = Run60();
  ASSERT_GE(first.laps, 2) << "the start and at least one lap";
  // A second engine from scratch.
  watch.reset();
  host.reset();
  host = std::make_unique<RTestHost>();
  ASSERT_TRUE(host->OpenWindow());
  const RunResult second = Run60();
  EXPECT_EQ(second.laps, first.laps);
  EXPECT_EQ(second.hash, first.hash);
}

// A car with no ground under it recovers: after 5 s with nobody within
// 50 m it is put back on the road where it last was, and drives on.
TEST_F(RobotTest, StuckWithoutGroundItPutsItselfBack) {
  RCar *car = StartAI("race.laps=5\n");
  ASSERT_NE(car, nullptr);
  auto *robot = static_cast<RRobot *>(car->robot);
  for (int t = 0; t < 8000; t += 10) Frame();
  ASSERT_EQ(robot->GetState(), RRobot::DRIVING);
  const int node = car->GetTrackNode();
  // Lifted far beyond the grass: nothing under the wheels. (A warp would
  // start its lap again.)
  car->SetPosition(DVector3(1000, 50, 1000));
  car->SetVelocity(DVector3(0, 0, 0));
  const int t0 = RCTX->time->GetSimTime();
  Frame();
  Frame();
  EXPECT_EQ(robot->GetState(), RRobot::RECOVER);
  int backAt = 0;
  for (int t = 0; t < 8000 && !backAt; t += 10) {
    Frame();
    const DVector3 p = car->body->position;
    if (std::hypot(p.x - 1000, p.z - 1000) > 100) backAt = RCTX->time->GetSimTime();
  }
  ASSERT_NE(backAt, 0);
  EXPECT_GT(backAt - t0, 5000);
  EXPECT_LT(backAt - t0, 5200);
  for (int t = 0; t < 2000; t += 10) Frame();
  EXPECT_EQ(robot->GetState(), RRobot::DRIVING);
  EXPECT_TRUE(car->wheel[0]->surfaceInfo.flags & RSurfaceInfo::SPLINE_HIT);
  const int lines = m->GetTrack()->GetSplineRep()->GetLineCount();
  const int moved = (car->GetTrackNode() - node + lines) % lines;
  EXPECT_LT(moved, 10) << "back where it was, a little on";
}

// Put back on the track where another car stands: just behind it, by the
// separation (assist.reset_distance).
TEST_F(RobotTest, ResetKeepsClearOfAnotherCar) {
  Start(std::string(AI_SETTINGS) + "assist.reset_distance=10\n");
  RCar *a = AddCar(5, 0);
  RCar *b = AddCar(6, 1);
  RSplineRep *rep = m->GetTrack()->GetSplineRep();
  // Both on line 20; a is put back where it stands.
  DVector3 p, back;
  rep->GetPosition(rep->GetLine(20)->distance + 1, 0.5f, &p, &back);
  a->Warp({p, back}, false);
  rep->GetPosition(rep->GetLine(20)->distance + 1, 0.2f, &p, &back);
  b->Warp({p, back}, false);
  m->Pause(false);
  host->RunFor(200, 10);
  ASSERT_EQ(a->GetTrackNode(), 20);
  ASSERT_EQ(b->GetTrackNode(), 20);
  m->ResetCar(a, -1, true);
  host->RunFor(200, 10);
  // Nearest spline line within half a segment of the place; where it stood
  // is 10.1 m away.
  EXPECT_NEAR(Nearest(a->body->position), rep->GetLine(20)->distance - 10.1f, 4.5f);
  // No car given: the focus car, ahead of where it stands.
  m->scene->SetFocusCar(b);
  const float bDistance = rep->GetLine(b->GetTrackNode())->distance;
  m->ResetCar(nullptr, -1, false);
  host->RunFor(200, 10);
  const float d = rep->GetLine(b->GetTrackNode())->distance;
  EXPECT_NEAR(d, bDistance + 20, rep->GetLine(20)->segment + 0.5f);
}

// The push towards the line it drives: sideways only, flat, into the body's
// sums of an AI car in the driving state and of no other.
TEST_F(RobotTest, TheSideForceGoesIntoTheBodyWhileDriving) {
  RCar *car = StartAI("race.laps=5\n");
  ASSERT_NE(car, nullptr);
  auto *robot = static_cast<RRobot *>(car->robot);
  robot->springDirFactor = 3;
  for (int t = 0; t < 8000; t += 10) Frame();
  ASSERT_EQ(robot->GetState(), RRobot::DRIVING);
  const DVector3 f = robot->GetSideForce();
  ASSERT_GT(f.Length(), 1) << "a car is never exactly on its line";
  EXPECT_EQ(f.y, 0);
  const DVector3 forward = car->body->ConvertBodyToWorldDir(DVector3(0, 0, 1));
  EXPECT_LT(std::fabs(forward.Dot(f)) / f.Length(), 0.05f) << "across the car";

  // The body's force pass with and without the AI: the difference is the push.
  RBody *body = car->body;
  const auto sums = [&](bool ai) {
    car->flags = ai ? car->flags | RCAR_AI : car->flags & ~RCAR_AI;
    body->PreStep();
    body->CalcForces();
    body->ApplyForces();
    return body->forceSum;
  };
  const DVector3 withAI = sums(true), without = sums(false);
  car->flags |= RCAR_AI;
  EXPECT_NEAR((withAI - without).x, f.x, 1e-2f);
  EXPECT_NEAR((withAI - without).z, f.z, 1e-2f);

  // Out of the driving state the push is gone; a traffic car has none.
  struct Case {
    int32_t state;
    bool traffic;
  } cases[] = {{RRobot::STOP, false}, {RRobot::RECOVER, false}, {RRobot::DRIVING, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    for (int t = 0; t < 500; t += 10) Frame();
    ASSERT_GT(robot->GetSideForce().Length(), 0);
    car->flags = c.traffic ? car->flags | RCAR_TRAFFIC : car->flags & ~RCAR_TRAFFIC;
    robot->SetState(c.state);
    robot->Update();
    EXPECT_EQ(robot->GetSideForce().Length(), 0);
    car->flags &= ~RCAR_TRAFFIC;
    robot->SetState(RRobot::DRIVING);
  }
}

TEST(RobotPartsTest, NamesAndPID) {
  EXPECT_STREQ(RRobot::GetStateName(0), "start");
  EXPECT_STREQ(RRobot::GetStateName(3), "recover");
  EXPECT_STREQ(RRobot::GetStateName(7), "state7");
  EXPECT_STREQ(RRobot::GetSubStateName(1), "obstacle");
  EXPECT_STREQ(RRobot::GetSubStateName(5), "substate5");
  RPIDController pid;
  pid.SetGains(2, 1, 0.5f);
  pid.outputMax = 10;
  pid.Update(1, 0.1f);
  pid.Update(3, 0.1f);
  // I x (0.1 + 0.3) + P x 3 + D x (1 - 3) / 0.1
  EXPECT_NEAR(pid.GetOutput(), 0.4f + 6 - 10, 1e-4);
  pid.derivative = 0;
  pid.Update(30, 0.1f);
  EXPECT_FLOAT_EQ(pid.GetOutput(), 10) << "clamped";
  pid.flags = RPIDController::HOLD;
  pid.Update(-100, 0.1f);
  EXPECT_FLOAT_EQ(pid.lastError, 30) << "held";
  pid.Reset();
  EXPECT_FLOAT_EQ(pid.integralSum, 0);
  EXPECT_FLOAT_EQ(pid.lastError, 0);
}

} // namespace
