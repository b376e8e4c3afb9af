// The cars of this machine asked of the race server: the player's car, the
// AI cars and the track's traffic cars, each with its object ID from this
// machine's batch. A machine racing alone is its own race server and grants
// them itself.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/core/vkreport.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A car folder's name from the settings; blanks become '_'.
std::string CarName(const char *key, const char *def) {
  // With no settings loaded, value is never read and def becomes the name directly.
  qstring value;
  if (RCTX->info) RCTX->info->GetString(key, value, def);
  std::string name = RCTX->info ? value.GetCString() : def;
  if (name.find(' ') != std::string::npos) {
    vkError("%s='%s'; no spaces allowed in car directories; replacing with underscores (_).", key,
            name.c_str());
    // The request still goes out with the repaired name, so "my car" is asked for as "my_car".
    for (char &c : name)
      if (c == ' ') c = '_';
  }
  return name;
}

std::string Setting(const char *key, const char *def) {
  qstring value;
  if (RCTX->info) RCTX->info->GetString(key, value, def);
  return RCTX->info ? value.GetCString() : def;
}

} // namespace

// Sends one request per car and waits for no answer. Object IDs run on from the batch base: the
// player takes base, the AI cars follow, then the traffic. With base 100 and 3 AI cars, the player
// is 100, the AI cars 101 to 103 and the first traffic car 104.
bool RRace::RequestAllCarsToEnter() {
  RCTX->ConsolePrint("RRace:RequestAllCarsToEnter\n");
  qmsg("RRace:RequestAllCarsToEnter()\n");
  // Without a base no ID can be handed out, so the method leaves before the first request and a
  // later call can start from the beginning.
  const int base = Link().ObjectIDBase();
  if (base == 0) {
    RCTX->ConsolePrint("* Not connected yet or no objectID batch\n");
    return false;
  }
  QInfo *info = RCTX->info;
  const std::string car = CarName("race.car", "devtest");
  const std::string cid = Setting("race.cid", "<cid>");
  const std::string driver = Setting("race.driver", "<driverName>");
  const std::string setup = Setting("race.setup", "");
  const int grid = info ? info->GetInt("race.grid_position", 0) : 0;
  Link().RequestNewCar(car.c_str(), 0, grid, driver.c_str(), cid.c_str(), base, setup.c_str());
  // The array is also passed as its own default to GetFloats, so it has to be filled first.
  for (float &f : aiPerformance_) f = 1;
  if (info) info->GetFloats("race.ai.performance", MAX_CARS, aiPerformance_, aiPerformance_);
  for (int i = 0; i < MAX_CARS; i++) {
    if (aiPerformance_[i] == 0) {
      vkWarning("0.0 ai performance (car %d) not allowed, defaulting to 1.0", i + 1);
      aiPerformance_[i] = 1;
    }
    RCTX->race.aiPerformance[i] = aiPerformance_[i];
  }
  const bool pace = info && info->GetInt("race.pace_car.enable", 0);
  char aiName[16];
  // The returned pointer is the shared aiName buffer, overwritten by the next call. With the pace
  // car enabled, AI cars all get the same name.
  auto nameOf = [&](int j) {
    if (pace)
      snprintf(aiName, sizeof aiName, "Instructor");
    else
      snprintf(aiName, sizeof aiName, "AI-%d", j + 1);
    return aiName;
  };
  // A non-empty list replaces both race.ai_car and race.ai_cars. Blanks separate the names here,
  // so it is read with Setting; CarName would join the list into one name.
  const std::string multiple = Setting("race.ai_car_multiple", "");
  int aiCars = 0;
  if (!multiple.empty()) {
    // The list holds 50 names; further names are not asked for.
    size_t at = 0;
    // Runs of blanks count as one separator. For "a  b" the first name ends at 1, the search
    // resumes there and finds "b" at 3, and no further blank ends the loop.
    while (aiCars < MAX_CARS) {
      at = multiple.find_first_not_of(' ', at);
      if (at == std::string::npos) break;
      const size_t end = multiple.find(' ', at);
      const std::string name =
          multiple.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end;
      Link().RequestNewCar(name.c_str(), 0, 0, nameOf(aiCars), "AI", base + aiCars + 1, "");
      aiCars++;
      if (end == std::string::npos) break;
    }
  } else {
    const std::string aiCar = CarName("race.ai_car", "devtest");
    aiCars = info ? info->GetInt("race.ai_cars", 0) : 0;
    // One place is left for the player's car: 60 becomes 49.
    if (aiCars > MAX_CARS - 1) {
      vkWarning("race.ai_cars set to %d, max=%d (clipped)", aiCars, MAX_CARS - 1);
      aiCars = MAX_CARS - 1;
    }
    if (aiCars < 0) aiCars = 0;
    for (int j = 0; j < aiCars; j++)
      Link().RequestNewCar(aiCar.c_str(), 0, 0, nameOf(j), "AI", base + j + 1, "");
  }
  RTrack *track = World().Track();
  if (const RTrafficGrid *traffic = track ? track->GetTrafficGrid() : nullptr) {
    char trafficName[24];
    for (int j = 0; j < traffic->GetCarCount(); j++) {
      snprintf(trafficName, sizeof trafficName, "Traffic-%d", j + 1);
      Link().RequestNewCar(traffic->GetCar(j).car.GetCString(), RCAR_TRAFFIC, 0, trafficName,
                           "Traffic", base + aiCars + j + 1, "");
    }
  }
  // True means the requests were made, not that the cars were granted.
  return true;
}
