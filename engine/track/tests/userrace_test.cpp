// A race as a user starts it: the shipped settings, the engine's own AI on
// every coupe of the sample oval, the shipped start sequence (the start
// scene, then the four lights), frames only and no paint, with and without
// the physics thread. Every car waits on the grid, leaves it at the green
// light and finishes two laps timed to the step in which it crossed the
// line; and the same race gives the same cars, bit for bit, whether the
// steps run on the physics thread or not and whether a force-feedback wheel
// is attached or not.
#include "racetest.h"

#include "engine/core/rsteplock.h"
#include "engine/testing/rinfotext.h"
#include "vendax/app/tests/joy_support.h"
#include "vendax/core/qsleep.h"

#include <cstring>
#include <map>

namespace {

using namespace racetest;

// Every step: a hash of each car's position and velocity at every whole
// second of simulated time (the state the step just made).
class StateHash : public WorldNode {
public:
  explicit StateHash(WorldScene *scene) : WorldNode(scene, "statehash", "statehash") {
    flags_ |= WANTS_UPDATE;
    scene->AddNode(this, nullptr);
  }
  const char *GetTypeName() override { return "statehash"; }
  int Update(float) override {
    if ((RCTX->time->GetSimTime() + 1) % 1000 != 0) return 0;
    uint64_t h = 1469598103934665603ULL;
    auto add = [&h](const DVector3 &v) {
      const float f[3] = {v.x, v.y, v.z};
      uint8_t b[sizeof f];
      std::memcpy(b, f, sizeof f);
      for (uint8_t x : b) h = (h ^ x) * 1099511628211ULL;
    };
    for (int i = 0; i < RCTX->GetCarCount(); i++) {
      RCar *car = RCTX->GetCar(i);
      add(car->body->position);
      add(car->body->velocity);
    }
    hashes.push_back(h);
    return 0;
  }
  std::vector<uint64_t> hashes;
};

struct Race {
  std::vector<int> states;
  std::vector<uint64_t> hashes;
  int forceFeedbackSent = 0;
};

class UserRaceTest : public RaceTest {
protected:
  void SetUp() override {
    options.shippedSettings = true;
    RaceTest::SetUp();
  }

  // The race of cars AI coupes, checked as a user sees it; what it leaves
  // for comparing with another run.
  Race Run(int cars, bool async, bool wheel) {
    Race result;
    std::unique_ptr<jtest::ForceDeviceScope> forces;
    std::unique_ptr<jtest::VirtualStick> stick;
    std::string settings =
        "race.laps=2\nrace.car=coupe\nrace.ai_car=coupe\nrace.ai_cars=" + std::to_string(cars - 1) +
        "\nphysics.async=" + (async ? "1" : "0") + "\n";
    if (wheel) {
      forces = std::make_unique<jtest::ForceDeviceScope>(jtest::WHEEL_EFFECTS);
      stick = std::make_unique<jtest::VirtualStick>();
      host->WriteFile(
          "data/controls/ffwheel.ini",
          RInfoText("controllers.wheeljoystick.index=" + std::to_string(stick->Index()) +
                    "\ncontrollers.wheeljoystick.steerleft.axis=x\n"
                    "controllers.wheeljoystick.steerright.axis=x\n"
                    "controllers.wheeljoystick.force_feedback=1\n"
                    "controllers.wheeljoystick.max_torque=20\n"
                    "controllers.wheeljoystick.max_force=10000\n"));
      settings += "ini.controls=ffwheel.ini\n";
    }
    Start(settings, wheel ? 0u : uint32_t(RMF_NO_CONTROLLERS));
    if (HasFatalFailure()) return result;
    EXPECT_TRUE(race->RequestAllCarsToEnter());
    for (int i = 0; i < 500 && RCTX->GetCarCount() < cars; i++) {
      host->RunFor(10, 10);
      QSleep(1);
    }
    EXPECT_EQ(RCTX->GetCarCount(), cars);
    if (RCTX->GetCarCount() != cars) return result;
    std::vector<RCar *> all;
    std::vector<std::unique_ptr<StartLineWatch>> watches;
    for (int i = 0; i < cars; i++) {
      RCar *car = RCTX->GetCar(i);
      if (car == RCTX->GetLocalCar()) car->EnableAI();
      EXPECT_TRUE(car->IsAI());
      all.push_back(car);
      watches.push_back(
          std::make_unique<StartLineWatch>(m->worldScene, car, m->track->GetTimeLine(0)));
    }
    auto hash = std::make_unique<StateHash>(m->worldScene);

    m->StartRaceEvent();
    result.states.push_back(race->GetState());
    m->Pause(false);
    std::map<RCar *, DVector3> atLights, atGreen;
    int green = -1;
    // The shipped start takes a few seconds, two laps of the oval well under
    // a minute; at most 3 minutes of simulated time.
    for (int i = 0; i < 18000 && race->GetState() != RRACE_INACTIVE; i++) {
      host->RunFor(10, 10);
      const int state = race->GetState();
      RStepLock lock;
      if (result.states.back() != state) {
        result.states.push_back(state);
        for (RCar *car : all) {
          if (state == RRACE_START_LIGHTS) atLights[car] = car->body->position;
          if (state == RRACE_RUNNING) atGreen[car] = car->body->position;
        }
        if (state == RRACE_RUNNING) green = RCTX->time->GetSimTime();
      }
      if (green >= 0 && RCTX->time->GetSimTime() - green >= 3000) {
        for (RCar *car : all)
          EXPECT_GT((car->body->position - atGreen[car]).Length(), 5.0f) << "off the grid";
        green = -2;
      }
    }
    m->Pause(true);
    EXPECT_EQ(result.states,
              (std::vector<int>{RRACE_WAIT_FOR_CARS, RRACE_START_SCENE, RRACE_START_LIGHTS,
                                RRACE_RUNNING, RRACE_FINISH_FLAG, RRACE_ALL_FINISHED,
                                RRACE_FADING_OUT, RRACE_INACTIVE}));
    EXPECT_EQ(green, -2) << "the race never ran 3 s";
    RRaceStatus *status = race->GetRaceStatus();
    for (size_t n = 0; n < all.size(); n++) {
      SCOPED_TRACE(n);
      RCar *car = all[n];
      // Held on the grid through the lights.
      EXPECT_LT((atGreen[car] - atLights[car]).Length(), 0.05f);
      EXPECT_TRUE(car->flags & RCAR_FINISHED);
      // The start, then the end of each lap.
      const std::vector<int> &crossings = watches[n]->crossings;
      EXPECT_GE(crossings.size(), 3u);
      for (int lap = 0; lap < 2 && crossings.size() >= 3; lap++) {
        SCOPED_TRACE(lap);
        const int steps = crossings[size_t(lap) + 1] - crossings[size_t(lap)];
        EXPECT_GT(steps, 5000) << "a lap of the oval";
        EXPECT_NEAR(status->GetLapTime(car, lap), steps, 1);
      }
    }
    EXPECT_EQ(race->GetCarsIn(), cars);
    result.hashes = hash->hashes;
    result.forceFeedbackSent = int(jtest::RecordingForceDevice::Of("params").size());
    hash.reset();
    watches.clear();
    return result;
  }
};

TEST_F(UserRaceTest, OneCarLeavesTheGridAtTheGreenLightAndFinishesTwoLaps) { Run(1, false, false); }

TEST_F(UserRaceTest, OneCarOnThePhysicsThreadLeavesTheGridAndFinishesTwoLaps) {
  Run(1, true, false);
}

// Four cars, as a user races them, three times: on the frame's steps, on the
// physics thread, and on the thread with a force-feedback wheel attached.
// The cars' states every second are the same bit for bit.
TEST_F(UserRaceTest, FourCarsRaceTheSameWithOrWithoutTheThreadAndTheWheel) {
  const Race plain = Run(4, false, false);
  ASSERT_FALSE(HasFailure());
  Restart();
  const Race threaded = Run(4, true, false);
  ASSERT_FALSE(HasFailure());
  Restart();
  const Race wheeled = Run(4, true, true);
  EXPECT_GT(wheeled.forceFeedbackSent, 0) << "the wheel felt the car";
  ASSERT_GT(plain.hashes.size(), 30u);
  EXPECT_EQ(threaded.hashes, plain.hashes);
  EXPECT_EQ(wheeled.hashes, plain.hashes);
}

} // namespace
