/*
 * Scans data/cars and data/tracks for folders with a settings file and copies their facts into
 * fixed arrays, which can be sorted by name or searched by folder. Cars are scanned once, guarded
 * by CARS_FOUND, so a sorted car list keeps its order through later look-ups. Each track look-up
 * scans anew and refills the array in folder order. The pointers handed out point into these
 * arrays, so a sort or a new scan can put another entry behind them. The scene test at the end
 * shares nothing with the catalogue.
 */
#include "engine/track/race/rglobalinfo.h"

#include "engine/core/rcontext.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <utility>

namespace {

// The folder's entries in byte order (the listing order is the file
// system's own otherwise).
std::vector<std::string> List(const char *folder) {
  std::vector<std::string> names;
  // With an error_code, a folder that can't be opened gives an empty list instead of an exception.
  std::error_code error;
  for (const auto &e : std::filesystem::directory_iterator(folder, error))
    if (e.is_directory(error)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Lower(std::string s) {
  // Without the cast a byte above 127 would be negative where char is signed, which tolower
  // doesn't accept.
  for (char &c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Underscored(std::string s) {
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

// After pass i, slot i holds the least name of those left, in strcmp's byte order; a null name
// counts as empty and comes first. A full table of 500 costs 124,750 comparisons.
template <class Entry> void ExchangeSort(Entry *entries, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    for (int32_t j = i + 1; j < count; j++)
      if (strcmp(entries[i].name.GetCString() ? entries[i].name.GetCString() : "",
                 entries[j].name.GetCString() ? entries[j].name.GetCString() : "") > 0)
        std::swap(entries[i], entries[j]);
}

} // namespace

const char *RTrackGetRacingClassName(int racingClass) {
  switch (racingClass) {
    case 0:
      return "Circuit";
    case 1:
      return "Rally";
    default:
      return "<?racing_class?>";
  }
}

// A user's folders are theirs: what should be renamed is said, not done.
void RGlobalInfo::ReportRename(const std::string &from, const std::string &to) {
  qwarn("RGlobalInfo: '%s' should be renamed to '%s'; left as it is", from.c_str(), to.c_str());
  renames.emplace_back(from, to);
}

void RGlobalInfo::FindAllCars() {
  if (flags & CARS_FOUND) return;
  carCount = 0;
  for (const std::string &name : List("data/cars")) {
    if (name[0] == '.' || Lower(name) == "default") continue;
    qmsg("- car %s\n", name.c_str());
    // compare throws when it starts past the end, so the length is tested first: for "abc_ghost",
    // 9 long, it starts at 3.
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, "_ghost") == 0) continue;
    const std::string path = "data/cars/" + name;
    // Each check starts from the name as it is, so "My Car" gives two reports, "my car" and
    // "My_Car". A folder without car.ini is reported too, as that test comes later.
    if (Lower(name) != name) {
      qwarn("RGlobalInfo:FindAllCars: car '%s' has uppercase characters", name.c_str());
      ReportRename(path, "data/cars/" + Lower(name));
    }
    if (name.find(' ') != std::string::npos) {
      qwarn("RGlobalInfo:FindAllCars: car '%s' has space in directory name", name.c_str());
      ReportRename(path, "data/cars/" + Underscored(name));
    }
    const std::string ini = path + "/car.ini";
    if (!QFileExists(ini.c_str())) continue;
    if (carCount >= MAX_CAR) {
      qwarn("Too many cars to fit in list of cars (max=%d)", int(MAX_CAR));
      continue;
    }
    QInfo info(ini.c_str());
    RGlobalCar &c = cars[carCount++];
    c.folder = name.c_str();
    info.GetString("car.name", c.name, "<untitled>");
    info.GetString("car.year", c.year, "");
    info.GetString("car.credits", c.credits, "");
    info.GetString("car.comments", c.comments, "");
  }
  flags |= CARS_FOUND;
}

void RGlobalInfo::FindAllTracks(int scanFlags) {
  if (scanFlags & DONT_SCAN) return;
  trackCount = 0;
  for (const std::string &name : List("data/tracks")) {
    if (name[0] == '.' || name == "default") continue;
    qmsg("track? '%s'\n", name.c_str());
    const std::string path = "data/tracks/" + name;
    if (name.find(' ') != std::string::npos) {
      qwarn("RGlobalInfo:FindAllTracks: track '%s' has space in directory name", name.c_str());
      ReportRename(path, "data/tracks/" + Underscored(name));
    }
    const std::string trackIni = path + "/track.ini", specialIni = path + "/special.ini";
    if (!QFileExists(trackIni.c_str())) {
      qwarn("Track directory '%s' does not contain a track.ini file", name.c_str());
      continue;
    }
    if (!(scanFlags & SKIP_SPECIAL) && !QFileExists(specialIni.c_str())) {
      qwarn("Track directory '%s' does not contain a special.ini file", name.c_str());
      continue;
    }
    if (trackCount >= MAX_TRACK) {
      qwarn("Too many tracks to fit in list of tracks (max=%d)", int(MAX_TRACK));
      continue;
    }
    RGlobalTrack &t = tracks[trackCount++];
    t = RGlobalTrack();
    t.folder = name.c_str();
    QInfo info(trackIni.c_str());
    info.GetString("track.name", t.name, "<untitled>");
    info.GetString("track.year", t.year, "<unknown year>");
    info.GetString("track.length", t.length, "<unknown length>");
    info.GetString("track.creator", t.creator, "<unknown creator>");
    t.racingClass = info.GetInt("track.racing_class", 0);
    info.GetString("track.id", t.id, "unknown_trk");
    info.GetString("track.version", t.version, "010f");
    // No grid size is read in this mode even where special.ini exists; 999999 differs from the
    // 9999999 of a special.ini without grid.count.
    if (scanFlags & SKIP_SPECIAL) {
      t.gridCount = 999999;
    } else {
      QInfo special(specialIni.c_str());
      t.gridCount = special.GetInt("grid.count", 9999999);
    }
  }
}

void RGlobalInfo::SortCars() { ExchangeSort(cars, carCount); }
void RGlobalInfo::SortTracks() { ExchangeSort(tracks, trackCount); }

RGlobalCar *RGlobalInfo::FindCar(const char *folder) {
  FindAllCars();
  for (int32_t i = 0; i < carCount; i++)
    if (strcmp(cars[i].folder.GetCString(), folder) == 0) return &cars[i];
  return nullptr;
}

RGlobalTrack *RGlobalInfo::FindTrack(const char *folder) {
  FindAllTracks(0);
  for (int32_t i = 0; i < trackCount; i++)
    if (strcmp(tracks[i].folder.GetCString(), folder) == 0) return &tracks[i];
  return nullptr;
}

// Only addresses are compared and nothing is read through `car`; a new car at a removed car's
// address would count as it.
bool vkIsCarInScene(const RCar *car) {
  if (!car) return false;
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++)
    if (RCTX->GetCar(i) == car) return true;
  return false;
}
