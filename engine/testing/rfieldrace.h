// A field of AI coupes racing on the sample oval as a user starts a race:
// the shipped settings with the race's own lines, the race entering its
// cars itself (the machine races alone), every car driven by the AI, the
// shipped start sequence, frames of 10 ms and no paint. A watch in the
// scene notes every step, for each car, how far it leans, the hardest jolt
// it takes with no other car near enough to touch it, how far it slides
// sideways, and from the step it finishes where on the road it goes.
//
//   RTestHost host(options);              // options.shippedSettings = true
//   RFieldRace field(host);
//   ASSERT_TRUE(field.Start(50, 1));
//   field.RunUntil(RRACE_ALL_FINISHED, 180000);
#pragma once

#include <memory>
#include <string>
#include <vector>

class RFieldWatch;
class RTestHost;

class RFieldRace {
public:
  // What the watch saw of one car (the scene's car of that index).
  struct Car {
    float lowestUp = 1; // the body's up axis at its lowest, world y: 1 upright, below 0 on its roof
    float loneJolt =
        0; // m/s^2: the largest change of velocity over one step with no car in reach, racing
    int loneJoltAt = -1;         // ms of simulated time
    float loneJoltClearance = 0; // m from the nearest car's reach then
    // rad: the widest angle between where the car points and where it goes
    // at more than 5 m/s, racing; near pi/2 and beyond it spun.
    float widestSlide = 0;
    int widestSlideAt = -1; // ms of simulated time
    int finishedAt = -1;    // ms of simulated time
    // After the finish: how far the front went off the racing line (as a
    // share of the road's width), and the lowest speed (m/s) while it was
    // on it; -1 when it never was.
    float farthestOff = 0, slowestOnLine = -1;
  };

  explicit RFieldRace(RTestHost &host);
  ~RFieldRace(); // the watch leaves the scene before the host goes
  RFieldRace(const RFieldRace &) = delete;
  RFieldRace &operator=(const RFieldRace &) = delete;

  // The engine started with `cars` coupes entered for a race of `laps`
  // laps, the lines of settings set into the shipped ones; false when the
  // engine, the oval or the entry fails.
  bool Start(int cars, int laps, const std::string &settings = "");
  // Frames of 10 ms until the race is in `state` or `ms` have passed; the
  // simulated milliseconds they took.
  int RunUntil(int state, int ms);
  const std::vector<Car> &GetCars() const;
  int CountFinished() const;

private:
  RTestHost &host_;
  std::unique_ptr<RFieldWatch> watch_;
};
