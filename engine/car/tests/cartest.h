// What the car's tests share: the headless host with the engine running, a
// scene of the test's cars behind the scene hooks, a track of spline lines
// behind the track hooks, race answers the test sets, an AI driver with
// lines the test gives, and the console's lines.
#pragma once

#include "engine/car/rcar.h"
#include "engine/car/rrobotbase.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rtesthost.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <memory>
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
  static void SetWheelSpeeds(RCar *car, float front, float rear);
  static void SetContact(RCar *car, bool on);

  std::unique_ptr<RTestHost> host_;

public:
  // What the hooks answer and what they were told.
  static std::vector<RCar *> cars; // owned; the scene's table
  static RCar *paceCar;
  static std::vector<RTrackLine> lines;
  static float trackLength;
  static int currentLap;
  static float distanceToOthers;
  static std::vector<std::string> console, infoTexts, scripts, released, events;
};
