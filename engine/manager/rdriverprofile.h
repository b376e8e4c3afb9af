// What belongs to a person rather than a car: a display name, country and
// age, and per track the best laps and the distance driven, in
// "data/drivers/<profile name>/driver.ini". Track keys in the file are the
// track id's ASCII letters ("Spa-1994 GP" -> "SpaGP"):
//
//   misc.name, misc.country, misc.age
//   results.<track>            the best laps (RBestLaps), .name the track's name
//   driving.<track>.odometer   metres driven there ("%f")
//
// The manager makes a table of them, all named "default"; binding a driver
// (SetDriverName) gives the profile the driver's own folder, so that two
// drivers never share one file.
#pragma once

#include "engine/track/rbestlaps.h"
#include "vendax/core/qstring.h"

#include <string>

class QInfo;
class RCar;

class RDriverProfile {
public:
  explicit RDriverProfile(const char *profileName = nullptr); // null: "default"
  ~RDriverProfile();
  RDriverProfile(const RDriverProfile &) = delete;
  RDriverProfile &operator=(const RDriverProfile &) = delete;

  void OpenSettings(); // driver.ini read anew (empty when missing)
  // The three misc keys; then, bound to a track, its best laps and
  // distance (false without a track key).
  bool Load();
  // Best laps and distance of the track (stored + the bound car's
  // odometer); false without a track key.
  bool Save(bool keepOpen = false);
  // Save, with the track's display name under results.<track>.name.
  void SaveResults(const char *trackName);
  void SetTrack(const char *trackId) { trackKey = trackId ? trackId : ""; }
  // The display name, and the profile's folder named after it (letters,
  // digits, '_' and '-' kept; nothing left: "default").
  void SetDriverName(const char *driverName);
  float GetDistance() const;
  const char *GetProfileName() const { return profileName.GetCString(); }
  std::string GetPath() const; // "data/drivers/<profile name>/driver.ini"

  // ---- fields, in their order ----
  qstring profileName;
  qstring name, country;
  int32_t age = 0;
  QInfo *settings = nullptr; // open only while loading and saving
  qstring trackKey;
  qstring carText;     // the car loader's
  RCar *car = nullptr; // not owned
  float distance = 0;  // m, stored
  RBestLaps bestLaps;

private:
  std::string TrackKey() const; // the track key's ASCII letters
  void CloseSettings();
};

// Names of computer drivers and traffic cars, counted from 0: "AI-<n+1>"
// ("Instructor" with race.pace_car.enable), "Traffic-<n+1>".
std::string vkAIDriverName(int n);
std::string vkTrafficCarName(int n);
