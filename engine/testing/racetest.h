// What the race's tests (and the AI's and replay's) share: the headless
// host with the sample oval and the race server on 127.0.0.1, a sample
// coupe on the grid, the console's lines, the race's states frame by frame,
// the on-screen info text, a driver that follows the oval with scripted
// controls, and a scene-graph node that notes the simulated time of each
// step in which a car crossed the start line.
#pragma once

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/car/rsteer.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/network/rnetwork.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "engine/testing/rpassingviews.h"
#include "engine/track/race/revent.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"
#include "vaska/toolkit/pcrossingline.h"
#include "vendax/core/qsleep.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace racetest {

// Lines and texts the race gives the console and the info text.
inline std::vector<std::string> &Console() {
  static std::vector<std::string> lines;
  return lines;
}
inline std::vector<std::string> &InfoTexts() {
  static std::vector<std::string> texts;
  return texts;
}
inline void RecordConsole(const char *line) { Console().push_back(line); }
inline void RecordInfo(const char *text) { InfoTexts().push_back(text); }
inline bool ConsoleHas(const std::string &line) {
  for (const std::string &l : Console())
    if (l == line) return true;
  return false;
}

// Every step: the simulated time of a step in which the car's first wheel
// crossed timeline 0.
class StartLineWatch : public WorldNode {
public:
  StartLineWatch(WorldScene *scene, RCar *car, const PCrossingLine *line)
      : WorldNode(scene, "startwatch", "startwatch"), car_(car), line_(line) {
    flags_ |= WANTS_UPDATE;
    scene->AddNode(this, nullptr);
  }
  const char *GetTypeName() override { return "startwatch"; }
  int Update(float) override {
    if (line_->IsCrossed(car_->prevWheelPos, car_->wheelPos))
      crossings.push_back(RCTX->time->GetSimTime());
    return 0;
  }
  std::vector<int> crossings;

private:
  RCar *car_;
  const PCrossingLine *line_;
};

class RaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<RTestHost>(options);
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
    Console().clear();
    InfoTexts().clear();
  }
  void TearDown() override {
    servicesInstalled_.reset();
    watch.reset();
    host.reset();
  }
  // A second engine in the same test: the first goes with its data folder
  // before the next one makes its own.
  void Restart() {
    servicesInstalled_.reset();
    watch.reset();
    host.reset();
    host = std::make_unique<RTestHost>(options);
    ASSERT_TRUE(host->OpenWindow());
    Console().clear();
    InfoTexts().clear();
    states.clear();
  }

  // The engine with the settings, the oval and the race server on
  // 127.0.0.1 with this machine's client connected to it.
  // With options.shippedSettings the shipped velkor.ini holds, with the race
  // server on 127.0.0.1 and the extra lines set into it.
  void Start(const std::string &extra, uint32_t hostFlags = RMF_NO_CONTROLLERS,
             const char *track = "oval") {
    const std::string server =
        "multiplayer.server=127.0.0.1\nmultiplayer.port=0\nmultiplayer.timeout_connect=10000\n";
    if (options.shippedSettings)
      host->SetSettings(server + extra);
    else
      host->WriteSettings(server +
                          "race.car=coupe\nassist.auto_shift=1\n"
                          "dbg_car.max_force=20000\nini.ff_damping=0.1\nenvironment.gravity=9.81\n"
                          "environment.air_density=1.225\nassist.auto_clutch=1\n"
                          "limits.max_sim_time_per_frame=1000\n" +
                          extra);
    ASSERT_TRUE(host->Start(applicationKind, hostFlags));
    m = host->GetManager();
    // The world's constants, until the track's environment sets them.
    RCTX->env.gravity = 9.81f;
    RCTX->env.airDensity = 1.225f;
    ASSERT_TRUE(m->LoadTrack(track, nullptr));
    ASSERT_TRUE(m->network && m->network->IsServer());
    ASSERT_TRUE(m->network->ConnectToServer());
    race = m->race;
    ASSERT_NE(race, nullptr);
    RecordServices();
  }

  // The race asks the server for this machine's car (race.car); the frames
  // run until the granted car is in the scene.
  RCar *EnterCar() {
    EXPECT_TRUE(race->RequestAllCarsToEnter());
    for (int i = 0; i < 5000 && RCTX->GetCarCount() == 0; i++) {
      host->RunFor(10, 10);
      QSleep(1);
    }
    EXPECT_EQ(RCTX->GetCarCount(), 1);
    return RCTX->GetCarCount() > 0 ? RCTX->GetCar(0) : nullptr;
  }

  // A sample coupe with the object ID on the grid position.
  RCar *AddCar(int objectID, int gridPosition) {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    car->SetObjectID(objectID);
    EXPECT_TRUE(m->scene->AddCar(car));
    race->SetGridPosition(gridPosition, car->index, objectID);
    return car;
  }

  // A driver's profile of that name for a car's ownerRecord, as the
  // network's car join binds one; it lasts as long as the test.
  void *DriverRecord(const char *name) {
    driverProfiles_.push_back(std::make_unique<RDriverProfile>());
    driverProfiles_.back()->SetDriverName(name);
    return driverProfiles_.back().get();
  }

  // One frame: the clock moves, the manager's frame runs, the race paints
  // (the overlays' place), the state is noted when it changed.
  void Frame(int ms = 10) {
    host->RunFor(ms, ms);
    race->Paint();
    if (states.empty() || states.back() != race->GetState()) states.push_back(race->GetState());
  }

  // Follows the oval's middle 15 m ahead (pure pursuit) at a held speed.
  void Drive(RCar *car, float speed) {
    RTrack *track = m->GetTrack();
    const float length = track->GetTrackLength();
    float d = Nearest(car->body->position) + 15;
    if (d > length) d -= length;
    DVector3 target, direction;
    track->GetSplinePosition(d, &target, &direction, 0.5f);
    DVector3 heading = car->body->ConvertBodyToWorldDir(DVector3(0, 0, 1));
    DVector3 to = target - car->body->position;
    heading.y = to.y = 0;
    to.Normalize();
    const float alpha = std::atan2(heading.z * to.x - heading.x * to.z, heading.Dot(to));
    const float roadWheel = std::atan(2 * 2.6f * std::sin(alpha) / 15);
    const float ratio = car->steer->lockRatio > 0 ? car->steer->lockRatio : 1;
    RCarControls c{};
    c.steer = std::fmax(-120.0f, std::fmin(120.0f, roadWheel * ratio * 57.29578f));
    const float v = car->body->velocityBody.z;
    c.throttle = std::fmax(0.0f, std::fmin(1.0f, (speed - v) * 0.5f));
    c.brakes = std::fmax(0.0f, std::fmin(1.0f, (v - speed - 2) * 0.2f));
    car->SetControls(c);
  }

  // The distance along the lap of the spline line nearest to a point.
  float Nearest(const DVector3 &p) {
    RSplineRep *spline = m->GetTrack()->GetSplineRep();
    float best = 1e30f, d = 0;
    for (int i = 0; i < spline->GetLineCount(); i++) {
      const RSplineLine *line = spline->GetLine(i);
      const float x = (line->cp0.x + line->cp1.x) / 2 - p.x,
                  z = (line->cp0.z + line->cp1.z) / 2 - p.z;
      if (x * x + z * z < best) {
        best = x * x + z * z;
        d = line->distance;
      }
    }
    return d;
  }

  // A crossing as the race server would announce it.
  void Cross(RCar *car, int timeLine, int time) {
    REvent e;
    e.kind = REvent::CROSS_TIMELINE;
    e.objectID = car->objectID;
    e.timeLine = timeLine;
    e.time = time;
    e.serial = ++serial[car->objectID % 1000];
    race->GetRaceStatus()->OnEvent(&e);
  }

  // The host's services with the console and the info texts recorded, and
  // the command lines when the test sets command.
  class Services : public RPassingServices {
  public:
    void ConsolePrint(const char *line) override { RecordConsole(line); }
    void InfoText(const char *text) override { RecordInfo(text); }
    void ExecCommand(const char *line) override {
      if (command)
        command(line);
      else
        RPassingServices::ExecCommand(line);
    }
    void ConsoleAlert(const char *line) override {
      if (alert)
        alert(line);
      else
        RPassingServices::ConsoleAlert(line);
    }
    void (*command)(const char *) = nullptr;
    void (*alert)(const char *) = nullptr;
  };
  // Installed over the running host's (again after a restart).
  void RecordServices() {
    servicesInstalled_.reset();
    servicesInstalled_.emplace(&services_.emplace());
  }
  std::optional<Services> services_;
  std::optional<RScopedView<RServices>> servicesInstalled_;

  RTestHost::Options options; // the host's, before SetUp
  int applicationKind = 1;    // the track editor's (0: the simulator's, which paints the overlays)
  std::unique_ptr<RTestHost> host;
  RManager *m = nullptr;
  int serial[1000] = {};
  RRace *race = nullptr;
  std::vector<int> states;
  std::unique_ptr<StartLineWatch> watch;
  std::vector<std::unique_ptr<RDriverProfile>> driverProfiles_;
};

// The race's fades and world as installed, answering through them; a test
// overrides what it watches and installs this over them.
class FadesOver : public RRaceFades {
public:
  WorldForegroundNode *Foreground() override { return under_.Foreground(); }
  void SetMasterVolume(float volume) override { under_.SetMasterVolume(volume); }
  float AudioVolume() override { return under_.AudioVolume(); }
  void PaintBlack(float alpha) override { under_.PaintBlack(alpha); }
  void PaintLastImage(float alpha) override { under_.PaintLastImage(alpha); }

private:
  RRaceFades &under_ = RRace::Fades();
};

class WorldOver : public RRaceWorld {
public:
  RTrack *Track() override { return under_.Track(); }
  const char *DriverName(RCar *car) override { return under_.DriverName(car); }
  void ResetCar(RCar *car, float distance, bool keepPlace) override {
    under_.ResetCar(car, distance, keepPlace);
  }

private:
  RRaceWorld &under_ = RRace::World();
};

} // namespace racetest
