// The scene's car table through the headless host: who takes the focus as
// cars come, the full table, a removal in the middle with the race's grid
// calls in their order, the cars ahead and behind, the step's sub-rates from
// a reset and their catch-up, timeline crossings on the oval handed to the
// race, and shipped coupes stepping on the oval through the frames.
#include "engine/car/raudioset.h"
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "engine/network/rmessage.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetwork.h"
#include "engine/manager/rscene.h"
#include "engine/core/rscopedview.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rpassingviews.h"
#include "engine/manager/tests/stepnode.h"
#include "engine/track/rtrack.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/qinfo.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/tests/support.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

std::vector<std::string> &Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void Call(const char *fmt, int a = 0, int b = 0) {
  char text[80];
  snprintf(text, sizeof text, fmt, a, b);
  Calls().push_back(text);
}

class SceneTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    host_->WriteSettings(settings_);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    scene_ = m_->scene;
    ASSERT_NE(scene_, nullptr);
    Calls().clear();
  }
  // A car that is not loaded: enough for the table.
  RCar *Add(uint32_t flags = 0, int addFlags = 0) {
    RCar *car = new RCar("coupe", flags);
    if (!scene_->AddCar(car, addFlags)) {
      delete car;
      return nullptr;
    }
    return car;
  }
  void SetKey(const char *key, int value) { RCTX->info->SetInt(key, value); }

  std::string settings_ = "limits.max_sim_time_per_frame=200\n";
  RManager *m_ = nullptr;
  RScene *scene_ = nullptr;
};

TEST_F(SceneTest, NewCarsTakeTheFocusByKind) {
  const uint32_t LOCAL = 0, AI = RCAR_AI, NET = RCAR_NETWORK;
  struct Case {
    const char *what;
    std::vector<uint32_t> before; // cars already there, the first with the focus
    uint32_t added;
    const char *key; // set to 1 for the case
    int addFlags;
    bool takes;
  };
  const Case cases[] = {
      {"first car", {}, LOCAL, nullptr, 0, true},
      {"second local car", {LOCAL}, LOCAL, nullptr, 0, true},
      {"AI after a local car", {LOCAL}, AI, nullptr, 0, false},
      {"AI after a local car with ai.focus", {LOCAL}, AI, "ai.focus", 0, true},
      {"AI after network cars only", {NET}, AI, nullptr, 0, true},
      {"network car", {LOCAL}, NET, nullptr, 0, false},
      {"network car with camera.focus_network_car",
       {LOCAL},
       NET,
       "camera.focus_network_car",
       0,
       true},
      {"network AI car follows the AI rule",
       {LOCAL},
       AI | NET,
       "camera.focus_network_car",
       0,
       false},
      {"local car asked to keep the focus", {LOCAL}, LOCAL, nullptr, RScene::ADD_KEEP_FOCUS, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scene_->Reset();
    for (uint32_t flags : c.before) ASSERT_NE(Add(flags), nullptr);
    RCar *first = scene_->GetCar(0);
    if (c.key) SetKey(c.key, 1);
    RCar *car = Add(c.added, c.addFlags);
    if (c.key) SetKey(c.key, 0);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->index, int(c.before.size()));
    EXPECT_EQ(scene_->GetFocusCar(), c.takes ? car : first);
  }
  // The first car gets camera.initial_car_camera; a later one camera 0.
  scene_->Reset();
  SetKey("camera.initial_car_camera", 3);
  Add();
  EXPECT_EQ(scene_->GetCameraIndex(), 3);
  Add();
  EXPECT_EQ(scene_->GetCameraIndex(), 0);
}

TEST_F(SceneTest, TheFiftyFirstCarIsRefused) {
  for (int i = 0; i < RScene::MAX_CARS; i++) ASSERT_NE(Add(), nullptr) << i;
  Problems problems;
  RCar *extra = new RCar("coupe", 0);
  EXPECT_FALSE(scene_->AddCar(extra));
  EXPECT_TRUE(problems.contains("Too many cars in scene already"));
  EXPECT_EQ(scene_->GetCarCount(), RScene::MAX_CARS);
  EXPECT_EQ(scene_->GetCarIndex(extra), -1);
  delete extra; // still the caller's
  EXPECT_EQ(RCTX->GetCarCount(), RScene::MAX_CARS);
  EXPECT_EQ(RCTX->GetCar(49), scene_->GetCar(49));
}

// With fifty cars in the scene, a master's new car to a multiview slave and
// a granted network car are refused before they load: the scene and its
// cars as they were, and nothing reaching a car that went.
TEST_F(SceneTest, AFiftyFirstCarFromAMasterOrTheNetworkIsRefused) {
  for (int i = 0; i < RScene::MAX_CARS; i++) ASSERT_NE(Add(), nullptr) << i;
  RCar *last = scene_->GetCar(RScene::MAX_CARS - 1);
  vtest::MessageCapture capture;
  EXPECT_EQ(vkMultiviewHost().AddCar(3, false, "coupe", 9001, "Ann Lee"), nullptr);
  EXPECT_TRUE(capture.contains("RMultiview: no room in the scene for the master's car 'coupe'"))
      << capture.all();

  QNMessage grant;
  grant.Clear(true);
  grant.AddChar(char(RMessage::NEW_CAR));
  grant.AddChar(1);
  grant.AddString("coupe");
  grant.AddChar(char(RNetwork::SERVER_ID + 2));
  grant.AddInt(9002);
  grant.AddChar(7);
  grant.AddInt(0);
  grant.AddString("Bob Ray");
  grant.AddString("<playerID>");
  grant.AddString("");
  RMessage *m = m_->network->GrabGlobalMessage();
  QNMessage *own = m->message;
  m->message = &grant;
  m->InNewCar();
  m->message = own;
  m_->network->ReleaseGlobalMessage();

  EXPECT_EQ(scene_->GetCarCount(), RScene::MAX_CARS);
  EXPECT_EQ(scene_->GetCar(RScene::MAX_CARS - 1), last);
  for (int i = 0; i < scene_->GetCarCount(); i++) {
    EXPECT_NE(scene_->GetCar(i)->objectID, 9001);
    EXPECT_NE(scene_->GetCar(i)->objectID, 9002);
  }
  EXPECT_EQ(RCTX->GetGridCar(7), nullptr);
}

// The manager's race, telling the test what the scene asks of the grid.
class GridRace : public RPassingRaceView {
public:
  int GridPosition(RCar *car) override {
    Call("grid position of car %d", car->index);
    return 40 + car->index;
  }
  void FreeGridPosition(int position) override { Call("free grid position %d", position); }
  void CarRemoved(RCar *car) override { Call("grid shifted after car %d", car->index); }
  void CarsChanged() override { Call("fastest lap and expected cars"); }
};

TEST_F(SceneTest, RemovingTheMiddleCarMovesTheOthersDown) {
  GridRace race;
  RScopedView<RRaceView> telling(&race);
  RCar *car[5];
  for (RCar *&c : car) c = Add();
  car[2]->MakePaceCar();
  ASSERT_EQ(scene_->GetPaceCar(), car[2]);
  scene_->SetFocusCar(car[2]);
  scene_->lapStartFuel[3] = 33;
  ASSERT_TRUE(scene_->RemoveCar(car[2]));
  EXPECT_EQ(scene_->GetCarCount(), 4);
  const RCar *expected[4] = {car[0], car[1], car[3], car[4]};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(scene_->GetCar(i), expected[i]);
    EXPECT_EQ(scene_->GetCar(i)->index, i);
  }
  EXPECT_EQ(scene_->GetCar(4), nullptr);
  EXPECT_EQ(scene_->GetFocusCar(), car[0]);
  EXPECT_EQ(scene_->GetPaceCar(), nullptr);
  EXPECT_FLOAT_EQ(scene_->GetLapStartFuel(car[3]), 33);
  const std::vector<std::string> order = {"grid position of car 2", "free grid position 42",
                                          "grid shifted after car 2",
                                          "fastest lap and expected cars"};
  EXPECT_EQ(Calls(), order);

  // Not in the table: a warning, nothing changes.
  Problems problems;
  RCar stranger("coupe", 0);
  EXPECT_FALSE(scene_->RemoveCar(&stranger));
  EXPECT_TRUE(problems.contains("car not found"));
  EXPECT_EQ(scene_->GetCarCount(), 4);

  // A client's cars go together; the last car leaves no focus.
  car[1]->ownerClient = car[3]->ownerClient = 7;
  scene_->RemoveCarsOfClient(7);
  EXPECT_EQ(scene_->GetCarCount(), 2);
  EXPECT_EQ(scene_->GetCar(1), car[4]);
  EXPECT_TRUE(scene_->RemoveCar(car[0]));
  EXPECT_EQ(scene_->GetFocusCar(), car[4]);
  EXPECT_TRUE(scene_->RemoveCar(car[4]));
  EXPECT_EQ(scene_->GetFocusCar(), nullptr);
  EXPECT_FALSE(m_->IsGameBroken()) << "global.enable is off";
}

TEST_F(SceneTest, WithGlobalEnableTheLastNetworkCarBreaksTheGame) {
  m_->serverSettings->SetInt("global.enable", 1);
  RCar *local = Add();
  RCar *net = Add(RCAR_NETWORK);
  Add(RCAR_NETWORK);
  ASSERT_TRUE(scene_->RemoveCar(net));
  EXPECT_FALSE(m_->IsGameBroken()) << "one network car remains";
  ASSERT_TRUE(scene_->RemoveCar(scene_->GetCar(1)));
  EXPECT_TRUE(m_->IsGameBroken());
  EXPECT_EQ(scene_->GetLocalCar(), local);
}

TEST_F(SceneTest, CarsAheadAndBehindWithinAHundredMetres) {
  struct Place {
    float lapDistance;
    bool hidden;
  };
  const Place places[] = {
      {500, false},    // 0: the car asked about
      {599.9f, false}, // 1: 99.9 m ahead
      {600, false},    // 2: 100 m ahead: too far
      {450, false},    // 3: 50 m behind
      {520, true},     // 4: hidden, nearer than all
      {420, false},    // 5: 80 m behind, farther than car 3
  };
  RCar *car[6];
  for (int i = 0; i < 6; i++) {
    car[i] = Add();
    car[i]->telemetry->lapLength = 2000;
    car[i]->telemetry->longDistanceLap = places[i].lapDistance;
    if (places[i].hidden) car[i]->Hide();
  }
  scene_->FindCarsAround(car[0]);
  EXPECT_EQ(car[0]->carAhead, car[1]);
  EXPECT_EQ(car[0]->carFollowing, car[3]);
  car[1]->Hide();
  scene_->FindCarsAround(car[0]);
  EXPECT_EQ(car[0]->carAhead, nullptr) << "100 m is too far";
  car[1]->Show();
  // Across the line: 1990 m is 20 m behind a car at 10 m, on a 2000 m lap.
  car[0]->telemetry->longDistanceLap = 10;
  car[3]->telemetry->longDistanceLap = 1990;
  scene_->FindCarsAround(car[0]);
  EXPECT_EQ(car[0]->carAhead, nullptr);
  EXPECT_EQ(car[0]->carFollowing, nullptr) << "the wrap runs one way only";
  scene_->FindCarsAround(car[3]);
  EXPECT_EQ(car[3]->carAhead, car[0]);
  // The race's distance wins once the race is there.
  class DistancesRace : public RPassingRaceView {
  public:
    bool TrackDistance(RCar *, RCar *other, float *out) override {
      *out = other->index == 5 ? 1.0f : 500.0f;
      return true;
    }
  } race;
  RScopedView<RRaceView> raceThere(&race);
  scene_->FindCarsAround(car[0]);
  EXPECT_EQ(car[0]->carAhead, car[5]);
  EXPECT_EQ(car[0]->carFollowing, nullptr);
}

// The step's pass over the whole field answers as asking car by car does,
// in a pack with cars level, hidden, without telemetry and across the line.
TEST_F(SceneTest, TheWholeFieldFindsItsNeighboursAsEachCarDoes) {
  const float places[] = {1990, 10, 10, 45, 60, 60, 70, 95.5f, 120, 1950, 1900, 500};
  const int n = int(std::size(places));
  std::vector<RCar *> car(std::size(places));
  for (int i = 0; i < n; i++) {
    car[i] = Add();
    ASSERT_NE(car[i], nullptr);
    car[i]->telemetry->lapLength = 2000;
    car[i]->telemetry->longDistanceLap = places[i];
  }
  car[6]->Hide();
  RTelemetry *unmeasured = car[8]->telemetry;
  car[8]->telemetry = nullptr;
  scene_->FindCarsAroundAll();
  int linked = 0;
  for (int i = 0; i < n; i++) {
    RCar *ahead = car[i]->carAhead, *following = car[i]->carFollowing;
    scene_->FindCarsAround(car[i]);
    EXPECT_EQ(ahead, car[i]->carAhead) << "car " << i;
    EXPECT_EQ(following, car[i]->carFollowing) << "car " << i;
    linked += (ahead != nullptr) + (following != nullptr);
  }
  EXPECT_EQ(car[0]->carAhead, car[1]) << "across the line, level with car 2: the lower index";
  EXPECT_EQ(linked, 16);
  car[8]->telemetry = unmeasured;
}

// A driver that counts the scene's turns.
struct CountingRobot : RRobotBase {
  using RRobotBase::RRobotBase;
  void Learn() override { learns++; }
  void Update() override { updates++; }
  void Output() override { outputs++; }
  void FilterSteering() override { filters++; }
  int learns = 0, updates = 0, outputs = 0, filters = 0;
};

// The manager's car makers, giving every car a counting driver.
class CountingMakers : public RPassingCarMakers {
public:
  RRobotBase *MakeRobot(RCar *car) override { return new CountingRobot(car); }
};
int replaySamples = 0;

// The replay's records of the cars, counted.
class CountingRecorder : public RNoReplayRecorder {
public:
  void RecordCar(RCar *) override { replaySamples++; }
};

TEST_F(SceneTest, SubRatesRunFromAResetAndCatchUpOneIntervalAStep) {
  CountingMakers makers;
  RScopedView<RCarMakers> counted(&makers);
  CountingRecorder recorder;
  RScopedView<RReplayRecorder> counting(&recorder);
  replaySamples = 0;
  RTime *t = RCTX->time;
  t->AddSimTime(1234);
  scene_->Reset(); // the schedules start now
  t->SetNextAIUpdate(t->GetSimTime());
  RCar *ai = Add(RCAR_AI);
  RCar *player = Add();
  player->robot->learning = true;
  auto *aiRobot = static_cast<CountingRobot *>(ai->robot);
  auto *playerRobot = static_cast<CountingRobot *>(player->robot);
  const int t0 = t->GetSimTime();
  const int aiInterval = t->GetAIUpdateInterval();
  ASSERT_GT(aiInterval, 0);
  std::vector<int> effects, replays, aiUpdates;
  auto step = [&] {
    const int now = t->GetSimTime();
    const int e = scene_->GetNextEffectsTime(), r = replaySamples, a = aiRobot->updates;
    scene_->StepAI();
    scene_->StepReplay();
    if (scene_->GetNextEffectsTime() != e) effects.push_back(now - t0);
    if (replaySamples != r) replays.push_back(now - t0);
    if (aiRobot->updates != a) aiUpdates.push_back(now - t0);
    t->AddSimTime(1);
  };
  for (int i = 0; i < 250; i++) step();
  EXPECT_EQ(effects, (std::vector<int>{0, 100, 200}));
  EXPECT_EQ(replays, (std::vector<int>{0, 100, 200}));
  ASSERT_FALSE(aiUpdates.empty());
  EXPECT_EQ(aiUpdates[0], 0);
  EXPECT_EQ(aiUpdates[1], aiInterval);
  EXPECT_EQ(aiRobot->outputs, aiRobot->updates);
  EXPECT_EQ(aiRobot->filters, 250) << "every step";
  EXPECT_EQ(playerRobot->updates, 0) << "a car the AI doesn't drive";
  EXPECT_EQ(playerRobot->learns, aiRobot->updates) << "but it learns";
  EXPECT_EQ(playerRobot->filters, 0);

  // The clock jumps 350 ms (a state load): one interval a step until caught up.
  const int nextEffects = scene_->GetNextEffectsTime();
  t->AddSimTime(350);
  effects.clear();
  replays.clear();
  for (int i = 0; i < 6; i++) step();
  const int jumped = t->GetSimTime() - 6 - t0;
  EXPECT_EQ(effects, (std::vector<int>{jumped, jumped + 1, jumped + 2, jumped + 3}));
  EXPECT_EQ(replays, effects);
  EXPECT_EQ(scene_->GetNextEffectsTime(), nextEffects + 400);
}

struct Slot {
  bool exists;
  int lap, next;
};
Slot slot;

// The manager's race with the test's slot, telling the test of the crossings.
class CrossingsRace : public RPassingRaceView {
public:
  bool TimeLineState(RCar *, int *lap, int *next) override {
    *lap = slot.lap;
    *next = slot.next;
    return slot.exists;
  }
  int LapTime(RCar *, int lap) override { return 60000 + lap; }
  void StartLineCrossed(RCar *, int lap, int) override { Call("start line, lap %d", lap); }
  void ResultsAtFinish(RCar *, int time) override { Call("results at %d", time); }
  void LapDone(RCar *, int lap) override { Call("lap done %d", lap); }
  void TimeLineSplit(RCar *, int tl, int time) override { Call("split tl %d at %d", tl, time); }
};

TEST_F(SceneTest, ACrossingOnTheOvalGoesToTheRace) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  ASSERT_EQ(m_->GetTrack()->GetTimeLineCount(), 3);
  ASSERT_EQ(m_->GetTrack()->GetFinishLine(), 0) << "a circuit";
  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(scene_->AddCar(car));
  scene_->OnTimeLineCrossed(car, 500); // no race: nothing, no crash
  EXPECT_TRUE(Calls().empty());

  CrossingsRace race;
  RScopedView<RRaceView> crossings(&race);
  car->fuel->density = 750;
  car->fuel->fuel = 30;
  struct Case {
    const char *what;
    Slot slot;
    int time;
    std::vector<std::string> calls;
    int bestLap; // the track's best lap after the crossing; 0: none
  };
  const Case cases[] = {
      {"first crossing: no lap time",
       {true, -1, 0},
       1000,
       {"start line, lap 0", "results at 1000", "lap done 0", "split tl 0 at 1000"},
       0},
      {"a split", {true, 0, 1}, 20000, {"split tl 1 at 20000"}, 0},
      {"a lap",
       {true, 0, 0},
       61000,
       {"start line, lap 1", "results at 61000", "lap done 1", "split tl 0 at 61000"},
       60000},
      {"no slot", {false, 3, 0}, 70000, {}, 60000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Calls().clear();
    slot = c.slot;
    scene_->OnTimeLineCrossed(car, c.time);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(m_->GetTrack()->GetBestLaps()->laptime[0], c.bestLap);
  }
  EXPECT_FLOAT_EQ(scene_->GetLapStartFuel(car), 40) << "30 kg at 750 kg/m3";
  // Time -1 is now.
  Calls().clear();
  slot = {true, 1, 2};
  scene_->OnTimeLineCrossed(car, -1);
  const std::string now = "split tl 2 at " + std::to_string(RCTX->time->GetSimTime());
  EXPECT_EQ(Calls(), std::vector<std::string>{now});
}

// The surface sets play on from the car that fed them last in every frame:
// a car removed, or all cleared, leaves none following it.
TEST_F(SceneTest, ARemovedCarLeavesNoSurfaceSoundFollowingIt) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  for (bool clearAll : {false, true}) {
    SCOPED_TRACE(clearAll ? "cleared" : "removed");
    RCar *car = new RCar("coupe", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(scene_->AddCar(car));
    car->WarpToGridOrPit(0, 0);
    m_->Pause(false);
    host_->RunFor(100);
    int fed = 0;
    for (RAudioset *s : RCTX->surfaceSounds) fed += s && s->car == car;
    ASSERT_GT(fed, 0) << "the focus car on the road feeds the sets";
    if (clearAll) {
      scene_->ClearCars();
    } else {
      ASSERT_TRUE(scene_->RemoveCar(car));
    }
    for (RAudioset *s : RCTX->surfaceSounds) EXPECT_EQ(s ? s->car : nullptr, nullptr);
    host_->RunFor(50); // the frames' sound updates read no car
  }
}

TEST_F(SceneTest, ShippedCoupesStepOnTheOvalThroughTheFrames) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *car[3];
  DVector3 placed[3];
  for (int i = 0; i < 3; i++) {
    car[i] = new RCar("coupe", 0);
    ASSERT_TRUE(car[i]->Load());
    ASSERT_TRUE(scene_->AddCar(car[i]));
    car[i]->WarpToGridOrPit(0, i);
    placed[i] = car[i]->body->position;
  }
  EXPECT_GT(scene_->GetCarRadius(0), 1.5f) << "from the body model's box";
  EXPECT_EQ(scene_->GetFocusCar(), car[2]);
  const float y0 = car[0]->body->position.y;
  m_->Pause(false);
  host_->RunFor(2000);
  EXPECT_GE(RCTX->time->GetSimTime(), 1990);
  EXPECT_EQ(m_->physics->GetStepCount(), RCTX->time->GetSimTime());
  // Standing on the ground: settled, not fallen through.
  EXPECT_NEAR(car[0]->body->position.y, y0, 0.5f);
  EXPECT_LT(car[0]->body->velocity.Length(), 0.2f);
  EXPECT_GT(scene_->GetNextEffectsTime(), 1900);
  m_->Pause(true);
  // The race reset puts every car back on the grid place of its position.
  car[1]->body->position.x += 30;
  car[1]->SetVelocity(DVector3(5, 0, 0));
  scene_->ResetRace();
  EXPECT_NEAR(car[1]->body->position.x, placed[1].x, 1e-3);
  EXPECT_NEAR(car[1]->body->position.z, placed[1].z, 1e-3);
  EXPECT_NEAR(car[1]->GetSpeed(), 0, 1e-3);
  EXPECT_EQ(scene_->GetNextEffectsTime(), RCTX->time->GetSimTime());
}

class SceneAsyncTest : public SceneTest {
protected:
  SceneAsyncTest() { settings_ += "physics.async=1\n"; }
};

TEST_F(SceneAsyncTest, TheTableChangesOnlyBetweenBatchesOfTheThread) {
  ASSERT_TRUE(m_->physics->IsAsync());
  mtest::StepNode node(m_->worldScene);
  Add();
  RCar *second = new RCar("coupe", 0);
  m_->physics->Start();
  host_->RunFor(100);
  node.HoldAt(150);
  RTestHost::Advance(100);
  ASSERT_TRUE(node.WaitHeld());
  std::atomic<int> addedAt{-1};
  std::thread adder([&] {
    scene_->AddCar(second);
    addedAt = m_->time->GetSimTime();
  });
  QSleep(20);
  EXPECT_EQ(addedAt, -1) << "a step is running";
  node.Release();
  adder.join();
  EXPECT_EQ(addedAt, 200) << "after the batch";
  EXPECT_EQ(scene_->GetCarCount(), 2);
  node.HoldAt(250);
  RTestHost::Advance(100);
  ASSERT_TRUE(node.WaitHeld());
  std::atomic<bool> removed{false};
  std::thread remover([&] { removed = scene_->RemoveCar(second); });
  QSleep(20);
  EXPECT_FALSE(removed);
  node.Release();
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(scene_->GetCarCount(), 1);
  m_->physics->Stop();
}

} // namespace
