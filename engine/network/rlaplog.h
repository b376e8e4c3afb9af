// Three small text records of a session, beside the telemetry log:
//
//   data/dump/laplog.txt  a time-stamped line a lap of every car, one at the
//                         race's end for the local car, one a session start
//   short_term.ini        the cars of the race just ended with their drivers'
//                         customer ids and names, read back through the
//                         statistics service as the last race
//   the console           "#driver ..." a lap of a car driven here by a known
//                         driver
//
// The race calls in from the frame (its crossings and its end are handled
// there), never from the 1 ms step.
#pragma once

#include "engine/car/rresultrecord.h"
#include "vendax/core/qstring.h"

class RCar;
class RRace;
class RStatsClient;

// What the lap log needs of the parts above it; the manager installs its
// own at Init.
class RLapLogHost {
public:
  virtual ~RLapLogHost() = default;
  virtual RRace *Race() = 0;           // null: none
  virtual const char *TrackName() = 0; // "" without a track
  // The car's driver record: its name and customer id (false: none).
  virtual bool Driver(RCar *car, qstring *name, qstring *cid) = 0;
  virtual RStatsClient *StatsClient() = 0; // null: none
};
// Not owned; null: none, and the lap log then knows no race, track, driver
// or statistics client.
void vkSetLapLogHost(RLapLogHost *host);
bool vkHasLapLogHost();

struct RLastRace {
  enum { MAX = 50 };
  int count = 0;
  RResultRecord entry[MAX];
  qstring name[MAX];
};

void vkLapLog(const char *text);
void vkLogLapLine(RCar *car);
void vkLogRaceEnd(RCar *car);
void RLogLastRace();
void vkReadLastRace(RLastRace *table);
void vkLogValue(const char *path, float value); // "%d %f\n": simulated ms and the value
// Blanks and quotes become '_'; out holds at least strlen(text) + 1 bytes.
void vkSafeName(char *out, const char *text);
