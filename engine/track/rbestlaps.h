// Two small records of race results. RBestLaps: the ten best laps driven on
// a track (or by a driver), kept in a settings file under a prefix, entry 0
// the best. RSessionResut: the standings of a session, one entry per car of
// the scene, sorted by one of three rankings.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class QInfo;

class RBestLaps {
public:
  enum { MAX = 10 };

  RBestLaps(); // every entry empty, not changed

  bool Load(QInfo *info, const char *prefix); // changed becomes false
  // Writes every entry and the file when changed; false (still changed, so
  // a later save tries again) when the file can't be written.
  bool Save(QInfo *info, const char *prefix);
  void SaveIfChanged(QInfo *info, const char *prefix);
  // Enters a lap better than one of the ten (after the times it equals),
  // dated now; a lap no better than all ten is dropped.
  void AddLap(int32_t lapTime, const char *carName, const char *carId);
  bool IsChanged() const { return changed; }

  int32_t laptime[MAX]; // ms; 0 = empty
  int32_t date[MAX];    // seconds since 1970
  qstring car[MAX];     // car.name
  qstring car_id[MAX];  // car.id
  int32_t flags[MAX];
  bool changed;
};

class RSessionResut {
public:
  enum { MAX_CARS = 50 };
  enum { RANK_LAPS = 0, RANK_DISTANCE = 1, RANK_BEST_LAP = 2 }; // any other value ranks by best lap

  struct Entry {
    int32_t car;      // index in the scene's car list
    int32_t bestLap;  // ms; 0 = none
    int32_t distance; // m
    int32_t time;     // ms
    int32_t gridPos;  // -1 without a grid place
    int32_t penalty;
    int32_t lap; // -1 before the first start crossing
  };

  RSessionResut(); // every entry zero, mode and count 0

  // Selection sort of the count entries by the ranking mode.
  void Sort();

  int32_t mode;
  int32_t count;
  Entry entry[MAX_CARS];
};
