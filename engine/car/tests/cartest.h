// What the car's tests share: the headless host with the engine running, a
// scene of the test's cars as the scene view, a track of spline lines as
// the track view, race answers the test sets, an AI driver with
// lines the test gives, and the console's lines.
#pragma once

#include "engine/car/rcar.h"
#include "engine/car/rrobotbase.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rtesthost.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// An AI driver whose lines the test gives.
class TestRobot : public RRobotBase {
public:
  using RRobotBase::RRobotBase;
  void Reset() override { resets++; }
  int GetLineCount() const override { return int(lines.size()); }
  float GetLineVelocity(int i) const override { return lines[i].velocity; }
  float GetLineU(int i) const override { return lines[i].u; }
  bool StoreLastLap() override { return lapLearnt; }
  bool SaveLines() override { return ++saves > 0; }

  struct Line {
    float velocity, u;
  };
  std::vector<Line> lines;
  int resets = 0, saves = 0;
  bool lapLearnt = false;
};

class CarTest : public ::testing::Test {
public:
  // The host's scene with the test's cars (the first that is not a network
  // car is the local and focus car) and the track of the test's lines; a
  // test that needs more derives from them.
  class Scene : public RPassingSceneView {
  public:
    int CarCount() override;
    RCar *Car(int index) override;
    RCar *FocusCar() override { return LocalCar(); }
    RCar *LocalCar() override;
    RCar *PaceCar() override { return paceCar; }
    void SetPaceCar(RCar *car) override { paceCar = car; }
  };
  // The host's race with the lap, distance and events the test sets.
  class Race : public RPassingRaceView {
  public:
    int CurrentLap(RCar *) override { return currentLap; }
    float DistanceToOtherCars(RCar *, int) override { return distanceToOthers; }
    void ProblemFade() override { events.push_back("fade"); }
    void RemoveCar(RCar *) override { events.push_back("remove"); }
  };
  // The host's services with the console, info texts, scripts and
  // releases the test reads; the host's car makers with the test's driver.
  class Services : public RPassingServices {
  public:
    void ConsolePrint(const char *line) override { console.push_back(line); }
    void InfoText(const char *text) override { infoTexts.push_back(text); }
    void RequireRelease(int control) override;
    void RunScript(const char *name, bool quiet) override {
      scripts.push_back(std::string(name) + (quiet ? " quiet" : ""));
    }
  };
  class Makers : public RPassingCarMakers {
  public:
    RRobotBase *MakeRobot(RCar *car) override { return new TestRobot(car); }
  };
  class Track : public RNoTrackView {
  public:
    float Length() override { return trackLength; }
    int LineCount() override { return int(lines.size()); }
    bool Line(int index, RTrackLine *out) override;
  };

protected:
  void SetUp() override;
  void TearDown() override;
  // The engine's main settings as dotted lines, before it starts.
  virtual std::string Settings() { return ""; }
  // The host's window and data.
  virtual RTestHost::Options HostOptions() { return RTestHost::Options(); }

  // A constructed car with four wheels in use (front at z 1.2, rear at
  // -1.3, 0.8 to each side) and an engine that passes the pedal through,
  // in the scene's car table.
  RCar *AddCar(uint32_t flags = 0, const char *name = "testcar");
  // A scene or track of a test's own in place of the fixture's until
  // TearDown (a derived one answers the rest as the fixture's).
  void UseScene(RSceneView *scene);
  void UseTrack(RTrackView *track);
  void UseRace(RRaceView *race);
  static void SetWheelSpeeds(RCar *car, float front, float rear);
  static void SetContact(RCar *car, bool on);

  std::unique_ptr<RTestHost> host_;
  std::optional<Scene> scene_; // made over the host's
  Track track_;
  std::optional<RScopedView<RSceneView>> sceneInstalled_;
  std::optional<RScopedView<RTrackView>> trackInstalled_;
  std::optional<Race> race_; // made over the host's
  std::optional<RScopedView<RRaceView>> raceInstalled_;
  std::optional<Services> services_;
  std::optional<RScopedView<RServices>> servicesInstalled_;
  std::optional<Makers> makers_;
  std::optional<RScopedView<RCarMakers>> makersInstalled_;

public:
  // What the scene, the track and the hooks answer and what they were told.
  static std::vector<RCar *> cars; // owned; the scene's table
  static RCar *paceCar;
  static std::vector<RTrackLine> lines;
  static float trackLength;
  static int currentLap;
  static float distanceToOthers;
  static std::vector<std::string> console, infoTexts, scripts, released, events;
};
