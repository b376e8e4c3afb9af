// The catalogue of the cars and tracks installed under data/: folder names
// with the names and facts of their settings files. A folder whose name
// holds upper-case letters (cars) or blanks is reported with the name it
// should have and left as it is; the reports are kept in `renames`. Beside
// it, whether a car is one of the scene's.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class RCar;

struct RGlobalCar {
  qstring folder, name, year, credits, comments;
};

struct RGlobalTrack {
  qstring folder, name, year, length, creator, id, version;
  int32_t racingClass = 0;
  int32_t gridCount = 9999999;
};

class RGlobalInfo {
public:
  enum { MAX_CAR = 500, MAX_TRACK = 500 };
  enum { CARS_FOUND = 0x1 };                    // flags
  enum { SKIP_SPECIAL = 0x1, DONT_SCAN = 0x2 }; // FindAllTracks flags

  void FindAllCars(); // once
  void SortCars();
  RGlobalCar *FindCar(const char *folder);
  void FindAllTracks(int flags); // anew at every call
  void SortTracks();
  RGlobalTrack *FindTrack(const char *folder);

  uint32_t flags = 0;
  int32_t carCount = 0;
  int32_t trackCount = 0;
  RGlobalCar cars[MAX_CAR];
  RGlobalTrack tracks[MAX_TRACK];
  // Folders that should be renamed: (path as it is, path it should have).
  std::vector<std::pair<std::string, std::string>> renames;

private:
  void ReportRename(const std::string &from, const std::string &to);
};

// "Circuit" (0), "Rally" (1), else "<?racing_class?>".
const char *RTrackGetRacingClassName(int racingClass);

// True for a car of the scene's car table; false for null, a car that was
// removed, or one that never entered (a ghost car).
bool vkIsCarInScene(const RCar *car);
