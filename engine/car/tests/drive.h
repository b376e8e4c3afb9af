// A drive on flat ground: the engine's headless host with its shipped cars,
// a flat road as the track view (or a shipped track that the manager
// loads, with the manager's own view), cars loaded and warped onto
// a row of places, and the scene's part of a step done here: every car's
// Step, the world's update, every car's PostIntegrate; the frame's PostStep
// every 16 steps. The clock moves 1 ms a step.
//
//   Drive drive;                      // one coupe at rest on the road
//   drive.car[0]->controls...         // or drive.driver[0]
//   drive.Run(1000);
#pragma once

#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rflatroad.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RTestHost;

class Drive {
public:
  struct Options {
    int cars = 1;
    const char *name = "coupe";
    std::string settings; // more main-settings lines
    std::string track;    // a shipped track in place of the flat road
    // The car's own settings changed before it loads ("key=value" lines),
    // libraries copied from pluginDir into its "plugins" folder, and the
    // warp handing the physics plug-in its start.
    std::string carKeys;
    std::string pluginDir;
    std::vector<std::string> plugins;
    bool warpWithPlugin = false;
  };
  Drive();
  explicit Drive(const Options &options);
  ~Drive();
  Drive(const Drive &) = delete;
  Drive &operator=(const Drive &) = delete;

  // Every car's driver record through SetControls, then one step.
  void Step();
  void Run(int steps);
  void PostStep(); // the frame's work of every car
  int Now() const;
  // 64-bit FNV-1a over the state of body, wheels, suspensions, drive line
  // and fuel of every car.
  uint64_t Hash() const;

  std::vector<RCar *> car;
  std::vector<RCarControls> driver;
  int postStepEvery = 16;

private:
  void PrepareCar(const Options &options);
  std::unique_ptr<RTestHost> host_;
  RFlatRoad road_; // the road: flat at height 0 everywhere
  std::unique_ptr<RScopedView<RTrackView>> onRoad_;
};
