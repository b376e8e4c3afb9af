// A race as a user starts it: the shipped settings, the engine's own AI on
// every coupe of the sample oval, the shipped start sequence (the start
// scene, then the four lights), frames only and no paint, with and without
// the physics thread. Every car waits on the grid, leaves it at the green
// light and finishes two laps timed to the step in which it crossed the
// line; and the same race gives the same cars, bit for bit, whether the
// steps run on the physics thread or not and whether a force-feedback wheel
// is attached or not: every second to the end, past the finish flag, and
// with the standings and the events' crossings once it has ended.
#include "engine/testing/racetest.h"

#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rwheel.h"
#include "engine/core/rsteplock.h"
#include "engine/testing/rinfotext.h"
#include "vendax/app/tests/joy_support.h"
#include "vendax/core/qsleep.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using namespace racetest;

// FNV-1a over the bytes of values: floats bit for bit.
class Fnv {
public:
  template <class T> void Add(const T &value) {
    uint8_t b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    for (uint8_t x : b) h = (h ^ x) * 1099511628211ULL;
  }
  void Add(const DVector3 &v) {
    const float f[3] = {v.x, v.y, v.z};
    Add(f);
  }
  uint64_t h = 1469598103934665603ULL;
};

// Each car's whole moving state: its body, wheels and engine.
void AddCars(Fnv &f) {
  for (int i = 0; i < RCTX->GetCarCount(); i++) {
    RCar *car = RCTX->GetCar(i);
    f.Add(car->body->position);
    f.Add(car->body->velocity);
    f.Add(car->body->omega);
    f.Add(car->body->orientation);
    for (int w = 0; w < car->wheelCount; w++) {
      f.Add(car->wheel[w]->rotation);
      f.Add(car->wheel[w]->rotV);
      f.Add(car->wheel[w]->steerAngle);
    }
    f.Add(car->engine->GetRPM());
    f.Add(car->gearbox->GetGearNumber());
    f.Add(car->flags);
  }
}

// Every step: a hash of each car's state at every whole second of simulated
// time (the state the step just made).
class StateHash : public WorldNode {
public:
  explicit StateHash(WorldScene *scene) : WorldNode(scene, "statehash", "statehash") {
    flags_ |= WANTS_UPDATE;
    scene->AddNode(this, nullptr);
  }
  const char *GetTypeName() override { return "statehash"; }
  int Update(float) override {
    if ((RCTX->time->GetSimTime() + 1) % 1000 != 0) return 0;
    Fnv f;
    AddCars(f);
    hashes.push_back(f.h);
    return 0;
  }
  std::vector<uint64_t> hashes;
};

struct Race {
  std::vector<int> states;
  std::vector<int> stateTimes; // simulated ms of each state's first frame
  std::vector<uint64_t> hashes;
  // After the race ended: the cars, the standings, and every crossing the
  // race's events brought, with its time, speed and distance.
  uint64_t endHash = 0;
  int endTime = 0;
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
          std::make_unique<StartLineWatch>(m->worldScene, car, m->GetTrack()->GetTimeLine(0)));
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
        result.stateTimes.push_back(RCTX->time->GetSimTime());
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
    {
      RStepLock lock;
      Fnv end;
      AddCars(end);
      const RRace::Standings &standings = race->GetStandings();
      end.Add(standings);
      end.Add(race->GetCarsIn());
      for (RCar *car : all) {
        end.Add(race->GetBestLapTime(car));
        end.Add(race->GetLastLapTime(car));
        const RRaceStatusCar *slot = status->FindCar(car);
        EXPECT_NE(slot, nullptr);
        if (!slot) continue;
        end.Add(slot->lap.load());
        end.Add(slot->bestLapTime);
        for (int lap = 0; lap <= slot->lap && lap < RRaceStatusCar::MAX_LAPS; lap++)
          for (int t = 0; t < RRaceStatusCar::MAX_TIMELINES; t++) {
            end.Add(slot->times[lap][t]);
            end.Add(slot->speeds[lap][t]);
            end.Add(slot->distances[lap][t]);
          }
      }
      result.endHash = end.h;
      result.endTime = RCTX->time->GetSimTime();
    }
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
// The cars' states every second, the moments the race's state changed and
// what the race holds once it has ended are the same bit for bit.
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
  for (const Race *r : {&threaded, &wheeled}) {
    SCOPED_TRACE(r == &threaded ? "thread" : "thread and wheel");
    EXPECT_EQ(r->stateTimes, plain.stateTimes);
    EXPECT_EQ(r->endTime, plain.endTime);
    EXPECT_EQ(r->endHash, plain.endHash);
    for (size_t i = 0; i < std::min(r->hashes.size(), plain.hashes.size()); i++)
      if (r->hashes[i] != plain.hashes[i]) {
        ADD_FAILURE() << "the cars differ first after " << i + 1 << " s";
        break;
      }
  }
}

} // namespace
