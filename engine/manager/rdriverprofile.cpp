/*
 * Loads and saves one driver's data through a settings file that is opened for the work and
 * written when it is closed. The profile name picks the folder, and the bound track's key picks
 * the sections for best laps and distance. SetTrack therefore has to come before Load or Save for
 * the track's data to take part.
 */
#include "engine/manager/rdriverprofile.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "vendax/core/qinfo.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

RDriverProfile::RDriverProfile(const char *profile) : profileName(profile ? profile : "default") {}

RDriverProfile::~RDriverProfile() { CloseSettings(); }

std::string RDriverProfile::GetPath() const {
  return std::string("data/drivers/") + profileName.GetCString() + "/driver.ini";
}

std::string RDriverProfile::TrackKey() const {
  std::string key;
  for (const char *c = trackKey.GetCString(); c && *c; c++)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z')) key += *c;
  return key;
}

void RDriverProfile::CloseSettings() {
  delete settings; // writes the file when something changed
  settings = nullptr;
}

void RDriverProfile::OpenSettings() {
  CloseSettings();
  settings = new QInfo(GetPath().c_str(), QInfo::NO_WARN_MISSING);
}

bool RDriverProfile::Load() {
  OpenSettings();
  settings->GetString("misc.name", name, "");
  settings->GetString("misc.country", country, "");
  age = settings->GetInt("misc.age", 0);
  if (trackKey.IsEmpty()) return false;
  const std::string key = TrackKey();
  bestLaps.Load(settings, ("results." + key).c_str());
  distance = settings->GetFloat(("driving." + key + ".odometer").c_str(), 0);
  CloseSettings();
  return true;
}

bool RDriverProfile::Save(bool keepOpen) {
  if (trackKey.IsEmpty()) return false;
  // A new driver's folder is made with the first save.
  std::error_code error;
  // Failures land in the error code instead of being thrown, and an existing folder is no error.
  std::filesystem::create_directories(std::string("data/drivers/") + profileName.GetCString(),
                                      error);
  OpenSettings();
  const std::string key = TrackKey();
  bestLaps.Save(settings, ("results." + key).c_str());
  char text[64];
  // Writes the sum but leaves the stored distance alone, so saving twice doesn't add the odometer
  // twice: 1000 stored and 250 driven give 1250 both times.
  snprintf(text, sizeof text, "%f", GetDistance());
  settings->SetString(("driving." + key + ".odometer").c_str(), text);
  if (!keepOpen) CloseSettings();
  return true;
}

void RDriverProfile::SaveResults(const char *trackName) {
  // Keeps the file open so that the track's name goes out in the same write.
  if (!Save(true)) return;
  if (trackName) settings->SetString(("results." + TrackKey() + ".name").c_str(), trackName);
  CloseSettings();
}

void RDriverProfile::SetDriverName(const char *driverName) {
  name = driverName ? driverName : "";
  std::string folder;
  // "Car 54!" gives the folder "Car54". The cast is needed because isalnum is undefined for
  // negative char values.
  for (const char *c = name.GetCString(); c && *c; c++)
    if (isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '-') folder += *c;
  profileName = folder.empty() ? "default" : folder.c_str();
}

float RDriverProfile::GetDistance() const { return distance + (car ? car->odometer : 0); }

std::string vkAIDriverName(int n) {
  if (RCTX->info && RCTX->info->GetInt("race.pace_car.enable", 0)) return "Instructor";
  return "AI-" + std::to_string(n + 1);
}

std::string vkTrafficCarName(int n) { return "Traffic-" + std::to_string(n + 1); }
