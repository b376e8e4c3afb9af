// The race's own rules around a session: the controllers engaged when a
// session starts and the host has not, the heat name checked before it
// becomes part of the ghost's command, a car problem muting the sound only
// while it lasts, the cars' place on the grid, the return to the start on a
// point-to-point track, and a machine racing alone that is its own race
// server and enters its own cars.
#include "engine/testing/racetest.h"

#include "engine/testing/rscopedvalue.h"

#include "engine/manager/rscene.h"

#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldforegroundnode.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace racetest;

class RaceRulesTest : public RaceTest {};

TEST_F(RaceRulesTest, ASessionEngagesTheControllersWhenTheHostHasNot) {
  for (uint32_t flags : {uint32_t(RMF_NO_CONTROLLERS), 0u}) {
    SCOPED_TRACE(flags ? "without a controller engine" : "with the controllers file's controllers");
    host.reset();
    host = std::make_unique<RTestHost>();
    ASSERT_TRUE(host->OpenWindow());
    Start("race.quickstart=1\n", flags);
    ASSERT_NE(race, nullptr);
    EXPECT_FALSE(m->engaged) << "nobody engaged them at start-up";
    // The session made with the race waits for the cars; its first frame
    // engages.
    host->RunFor(10, 10);
    EXPECT_TRUE(m->engaged);
    ASSERT_NE(EnterCar(), nullptr);
    m->StartRaceEvent();
    m->Pause(false);
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_EQ(race->GetState(), RRACE_RUNNING) << "the waiting ended with the engage";
    race = nullptr;
  }
}

// The session the race starts with, before anyone starts an event, has no
// lap count: neither an empty scene nor a car crossing the start line ends
// it, and the clock keeps running. A machine racing alone, as the engine's
// benchmarks and the editor run.
TEST_F(RaceRulesTest, BeforeAnEventTheSessionHasNoLapCount) {
  for (bool withCar : {false, true}) {
    SCOPED_TRACE(withCar ? "a car crossing the start line" : "an empty scene");
    host.reset();
    host = std::make_unique<RTestHost>();
    ASSERT_TRUE(host->OpenWindow());
    host->WriteSettings("race.quickstart=1\nlimits.max_sim_time_per_frame=1000\n");
    ASSERT_TRUE(host->Start(1, RMF_NO_CONTROLLERS));
    m = host->GetManager();
    ASSERT_TRUE(m->LoadTrack("oval", nullptr));
    race = m->race;
    RCar *car = withCar ? AddCar(5, 0) : nullptr;
    m->Pause(false);
    for (int i = 0; i < 50 && race->GetState() != RRACE_RUNNING; i++) Frame();
    ASSERT_EQ(race->GetState(), RRACE_RUNNING);
    if (car) Cross(car, 0, RCTX->time->GetSimTime());
    // Longer than the fade that would follow a finish.
    const int from = RCTX->time->GetSimTime();
    for (int i = 0; i < 20; i++) Frame(100);
    EXPECT_EQ(race->GetState(), RRACE_RUNNING);
    EXPECT_EQ(race->GetLaps(), int(RRace::NO_LAP_COUNT));
    EXPECT_FALSE(m->hardBreak);
    EXPECT_GE(RCTX->time->GetSimTime() - from, 2000) << "the clock ran on";
    if (car) {
      EXPECT_FALSE(car->flags & RCAR_FINISHED);
    }
    race = nullptr;
  }
}

std::vector<std::string> commands;
void RecordCommand(const char *line) { commands.push_back(line); }

TEST_F(RaceRulesTest, TheHeatNameMustBeAPlainFileNameInTheGhostCommand) {
  Start("ghost.auto_save=1\n");
  AddCar(3, 0);
  services_->command = &RecordCommand;
  const struct {
    const char *heat, *command;
  } cases[] = {
      {"final_1", "ghost save heatfinal_1"}, {"", "ghost save heat"},
      {"../../velkor", "ghost save heat"},   {"a; exit", "ghost save heat"},
      {".hidden", "ghost save heat"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.heat);
    commands.clear();
    RCTX->info->SetString("race.heat", c.heat);
    race->StartSession();
    race->WaveFinishFlag();
    race->AllCarsFinished();
    EXPECT_EQ(race->GetState(), RRACE_ALL_FINISHED);
    EXPECT_EQ(commands, std::vector<std::string>{c.command});
  }
}

std::vector<float> volumes;

// The manager's services at a volume of 0.8, each volume set noted.
class VolumeRecorder final : public FadesOver {
public:
  void SetMasterVolume(float v) override { volumes.push_back(v); }
  float AudioVolume() override { return 0.8f; }
};

TEST_F(RaceRulesTest, ACarProblemMutesTheSoundOnlyWhileItLasts) {
  Start("race.quickstart=1\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  VolumeRecorder recorder;
  RScopedHost<RRaceFades> installed(&RRace::SetFades, &recorder);
  m->StartRaceEvent();
  m->Pause(false);
  for (int i = 0; i < 20 && race->GetState() != RRACE_RUNNING; i++) Frame();
  ASSERT_EQ(race->GetState(), RRACE_RUNNING);
  volumes.clear();
  car->SetRaceFlag(RACEFLAG_CAR_PROBLEM);
  EXPECT_TRUE(ConsoleHas("Prevent sickness; fade\n"));
  EXPECT_EQ(volumes, std::vector<float>{0});
  EXPECT_FLOAT_EQ(m->foregroundNode->GetTargetAlpha(), 0.2f);
  for (int i = 0; i < 50; i++) Frame();
  EXPECT_EQ(volumes, std::vector<float>{0}) << "muted while the problem lasts";
  car->ClearRaceFlag(RACEFLAG_CAR_PROBLEM);
  Frame();
  EXPECT_EQ(volumes, (std::vector<float>{0, 0.8f}));
  EXPECT_FLOAT_EQ(m->foregroundNode->GetTargetAlpha(), 0.0f);
}

} // namespace

namespace {

using namespace racetest;

class RaceGridPlaceTest : public RaceTest {};

// The grid table says where a car stands and which way it faces; the car's
// nose goes on the place, so all four wheels stand on the road behind the
// start line, facing the way the timelines are crossed.
TEST_F(RaceGridPlaceTest, ACarOnTheGridStandsOnTheRoadFacingTheStartLine) {
  Start("");
  RCar *cars[4];
  for (int i = 0; i < 4; i++) {
    cars[i] = AddCar(30 + i, i);
    cars[i]->WarpToGridOrPit(0, i);
  }
  m->Pause(false);
  host->RunFor(1000, 10); // down on their springs
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    RCar *car = cars[i];
    const RTrackPosition &place = m->GetTrack()->GetGridPos(i);
    const DVector3 forward = car->body->ConvertBodyToWorldDir(DVector3(0, 0, 1));
    EXPECT_GT(forward.x, 0.99f) << "facing +x, towards the start line";
    EXPECT_LT(car->body->position.x, place.from.x) << "the nose on the place, the car behind it";
    EXPECT_LT(car->body->position.x, 0) << "behind the start line";
    for (int w = 0; w < car->wheelCount; w++) {
      const RSurfaceInfo &s = car->wheel[w]->surfaceInfo;
      EXPECT_TRUE(car->wheel[w]->IsInContact()) << "wheel " << w;
      ASSERT_NE(s.surface, nullptr) << "wheel " << w;
      EXPECT_EQ(s.surface->type, RSurfaceType::ROAD) << "wheel " << w;
    }
  }
}

} // namespace

namespace {

using namespace racetest;

class RaceReturnTest : public RaceTest {};

// On the point-to-point strip with three runs: after the first two the
// cars go back to the start after a count-down; after the last one the
// session ends.
TEST_F(RaceReturnTest, APointToPointRunSendsTheCarBackToTheStart) {
  Start("race.quickstart=1\nrace.laps=3\nrace.auto_return_time=5000\n", RMF_NO_CONTROLLERS,
        "strip");
  ASSERT_NE(race, nullptr);
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  m->StartRaceEvent();
  m->Pause(false);
  for (int i = 0; i < 20 && race->GetState() != RRACE_RUNNING; i++) Frame();
  ASSERT_EQ(race->GetState(), RRACE_RUNNING);
  states = {RRACE_RUNNING};
  const DVector3 start = car->body->position;
  for (int run = 0; run < 3; run++) {
    SCOPED_TRACE(run);
    const int t = RCTX->time->GetSimTime();
    Cross(car, 0, t);
    Cross(car, 1, t + 100);
    EXPECT_EQ(race->GetLapsToGo(), 2 - run);
    if (run == 2) break;
    EXPECT_EQ(race->GetState(), RRACE_RETURNING);
    EXPECT_EQ(race->GetAutoReturnTime(), RCTX->time->GetSimTime() + 5000);
    // Driven off somewhere meanwhile.
    car->Warp({{start.x + 40, 0, start.z}, {start.x + 30, 0, start.z}}, false);
    InfoTexts().clear();
    for (int i = 0; i < 600 && race->GetState() == RRACE_RETURNING; i++) Frame();
    EXPECT_EQ(race->GetState(), RRACE_RUNNING);
    EXPECT_EQ(race->GetAutoReturnTime(), 0);
    ASSERT_FALSE(InfoTexts().empty());
    EXPECT_EQ(InfoTexts().front(), "Back to the start in 5");
    EXPECT_TRUE(ConsoleHas("Prepare to return to start\n"));
    EXPECT_NEAR(car->body->position.x, start.x, 1.0f) << "back on its grid place";
  }
  EXPECT_NE(race->GetState(), RRACE_RETURNING) << "no return after the last run";
  for (int i = 0; i < 10; i++) Frame();
  // Running, returning twice, then the finish, all in, the fade.
  EXPECT_EQ(states, (std::vector<int>{RRACE_RUNNING, RRACE_RETURNING, RRACE_RUNNING,
                                      RRACE_RETURNING, RRACE_RUNNING, RRACE_FINISH_FLAG,
                                      RRACE_ALL_FINISHED, RRACE_FADING_OUT}));
}

} // namespace

namespace {

using namespace racetest;

class RaceAloneTest : public RaceTest {};

// A machine whose settings name no race server races alone: it is its own
// server and takes its own lights command and finish flag.
TEST_F(RaceAloneTest, AMachineNamingNoServerIsItsOwnRaceServer) {
  host->WriteSettings(
      "race.quickstart=1\nrace.max_time_race=3\nlimits.max_sim_time_per_frame=1000\n");
  ASSERT_TRUE(host->Start(1, RMF_NO_CONTROLLERS));
  m = host->GetManager();
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  race = m->race;
  ASSERT_FALSE(m->network && m->network->IsServer());
  RecordServices();
  RCar *car = AddCar(9, 0);
  m->StartRaceEvent();
  m->Pause(false);
  states.push_back(race->GetState());
  for (int i = 0; i < 500 && race->GetState() < RRACE_ALL_FINISHED; i++) Frame();
  EXPECT_EQ(states, (std::vector<int>{RRACE_WAIT_FOR_CARS, RRACE_START_SCENE, RRACE_START_LIGHTS,
                                      RRACE_RUNNING, RRACE_FINISH_FLAG, RRACE_ALL_FINISHED}));
  EXPECT_TRUE(car->flags & RCAR_FINISHED);
}

// Racing alone the race enters its cars itself, as a race server does,
// with no batch to wait for: the player's car on the grid place it asks
// for, the AI cars on the first free ones, the object IDs the server would
// hand out first, the car the track has no grid place for refused with the
// server's reason; and the scene takes its initial camera, so the overlays
// paint.
TEST_F(RaceAloneTest, TheRaceEntersItsOwnCarsAndTheSceneShowsThem) {
  // The oval with three grid places for four cars.
  std::ifstream in("data/tracks/oval/special.ini");
  std::string special((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t count = special.find("count=50");
  ASSERT_NE(count, std::string::npos);
  special.replace(count, 8, "count=3");
  host->WriteFile("data/tracks/oval/special.ini", special);
  host->WriteSettings("race.car=coupe\nrace.ai_car=coupe\nrace.ai_cars=3\nrace.grid_position=1\n"
                      "race.driver=Pat\ncamera.initial_mode=1\nenvironment.gravity=9.81\n");
  ASSERT_TRUE(host->Start(1, RMF_NO_CONTROLLERS));
  m = host->GetManager();
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  race = m->race;
  ASSERT_TRUE(m->network && !m->network->IsServer() && m->network->GetObjectIDBatch() == 0);
  RecordServices();
  EXPECT_EQ(m->scene->GetCamMode(), int(RScene::CAM_NONE));

  EXPECT_TRUE(race->RequestAllCarsToEnter());
  ASSERT_EQ(RCTX->GetCarCount(), 3) << "loaded at once, no frame needed";
  const struct {
    int objectID, grid;
    bool ai;
  } cars[] = {{500, 1, false}, {501, 0, true}, {502, 2, true}};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    RCar *car = RCTX->GetCar(i);
    EXPECT_EQ(car->objectID, cars[i].objectID);
    EXPECT_EQ(race->FindGridPosition(car), cars[i].grid);
    EXPECT_EQ(car->IsAI(), cars[i].ai);
    EXPECT_FALSE(car->IsNetworkCar());
    DVector3 from, to;
    ASSERT_TRUE(RCTX->GetTrackPlace(0, cars[i].grid, &from, &to));
    const DVector3 d = car->body->position - from;
    EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 3.0f) << "on its grid place";
  }
  EXPECT_EQ(RCTX->GetLocalCar(), RCTX->GetCar(0));
  EXPECT_STREQ(RCTX->GetCar(0)->nameText.GetCString(), "Pat");
  EXPECT_TRUE(ConsoleHas("This is a local player car\n"));
  EXPECT_TRUE(
      ConsoleHas("Car rejected: Not enough grid positions defined in track to place car.\n"));
  EXPECT_FALSE(ConsoleHas("* Not connected yet or no objectID batch\n"));
  EXPECT_EQ(m->scene->GetCamMode(), int(RScene::CAM_TRACK));

  // Asked again, the same cars are seen again: nothing new is loaded.
  EXPECT_TRUE(race->RequestAllCarsToEnter());
  EXPECT_EQ(RCTX->GetCarCount(), 3);
}

// The track's traffic cars enter after the AI cars, as the traffic grid
// lists them: handed to the AI as traffic, named in order, their object IDs
// following the AI cars'.
TEST_F(RaceAloneTest, TheTracksTrafficCarsEnterAfterTheAICars) {
  host->WriteFile("data/tracks/oval/traffic.ini",
                  "waypoints\n{\n  count=2\n  waypoint0\n  {\n    pos=0 0 0\n    forward=1\n  }\n"
                  "  waypoint1\n  {\n    pos=0 0 50\n    forward=0\n  }\n}\n"
                  "cars\n{\n  car0\n  {\n    car=coupe\n    waypoint=0\n  }\n"
                  "  car1\n  {\n    car=coupe\n    waypoint=1\n  }\n}\n");
  host->WriteSettings("race.car=coupe\nrace.ai_car=coupe\nrace.ai_cars=1\nrace.driver=Pat\n"
                      "environment.gravity=9.81\n");
  ASSERT_TRUE(host->Start(1, RMF_NO_CONTROLLERS));
  m = host->GetManager();
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  race = m->race;
  ASSERT_EQ(m->GetTrack()->GetTrafficGrid()->GetCarCount(), 2);
  RecordServices();
  EXPECT_TRUE(race->RequestAllCarsToEnter());
  ASSERT_EQ(RCTX->GetCarCount(), 4);
  const struct {
    int objectID;
    bool ai, traffic;
    const char *name;
  } cars[] = {{500, false, false, "Pat"},
              {501, true, false, "AI-1"},
              {502, true, true, "Traffic-1"},
              {503, true, true, "Traffic-2"}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    RCar *car = RCTX->GetCar(i);
    EXPECT_EQ(car->objectID, cars[i].objectID);
    EXPECT_EQ(car->IsAI(), cars[i].ai);
    EXPECT_EQ(car->IsTraffic(), cars[i].traffic);
    EXPECT_STREQ(car->nameText.GetCString(), cars[i].name);
  }
  EXPECT_TRUE(ConsoleHas("This is a local traffic car\n"));
}

} // namespace
