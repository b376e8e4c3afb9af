// The catalogue of installed cars and tracks on any folders: the input's
// parts between lines "===" each start with a line "car NAME", "track NAME"
// or "special NAME" and the rest is that folder's car.ini, track.ini or
// special.ini. Every car and track folder with its file is in the
// catalogue once, under its folder's name, and found by it; the other
// folders are not; the sorts order by name; a name that should change is
// reported and the folder left as it is.
#include "engine/track/race/rglobalinfo.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Folder names a user's file system can hold, inside data/cars or
// data/tracks.
bool IsFolderName(const std::string &name) {
  return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// A car's folder "default" in any case holds the defaults, a track's only
// in lower case; ghost cars are no cars of their own.
bool IsCar(const std::string &name) {
  std::string lower = name;
  for (char &c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  const bool ghost = name.size() >= 6 && name.compare(name.size() - 6, 6, "_ghost") == 0;
  return name[0] != '.' && lower != "default" && !ghost;
}

bool IsTrack(const std::string &name) { return name[0] != '.' && name != "default"; }

template <class Entry> bool Sorted(const Entry *entries, int count) {
  for (int i = 1; i < count; i++)
    if (strcmp(entries[i - 1].name.GetCString(), entries[i].name.GetCString()) > 0) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  static const fs::path root = fs::path(fuzz::PrivateDir()) / "root";
  static bool entered = false;
  if (!entered) {
    fs::create_directories(root);
    if (chdir(root.c_str()) != 0) abort();
    entered = true;
  }
  std::error_code ec;
  fs::remove_all("data", ec);
  fs::create_directories("data/cars");
  fs::create_directories("data/tracks");

  std::set<std::string> cars, tracks, specials, carFolders, trackFolders;
  const std::string all(reinterpret_cast<const char *>(data), size);
  size_t at = 0;
  for (int part = 0; part < 24 && at <= all.size(); part++) {
    size_t cut = all.find("\n===\n", at);
    const std::string text =
        all.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
    at = cut == std::string::npos ? all.size() + 1 : cut + 5;
    const size_t eol = text.find('\n');
    const std::string head = text.substr(0, eol),
                      body = eol == std::string::npos ? "" : text.substr(eol + 1);
    const size_t blank = head.find(' ');
    if (blank == std::string::npos) continue;
    const std::string kind = head.substr(0, blank), name = head.substr(blank + 1);
    if (!IsFolderName(name)) continue;
    std::string file;
    if (kind == "car") {
      file = "data/cars/" + name + "/car.ini";
      cars.insert(name);
    } else if (kind == "track") {
      file = "data/tracks/" + name + "/track.ini";
      tracks.insert(name);
    } else if (kind == "special") {
      file = "data/tracks/" + name + "/special.ini";
      specials.insert(name);
    } else {
      continue;
    }
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (ec) continue;
    std::ofstream(file, std::ios::binary) << body;
    (kind == "car" ? carFolders : trackFolders).insert(name);
  }

  auto info = std::make_unique<RGlobalInfo>();
  info->FindAllCars();
  std::set<std::string> expected;
  for (const std::string &name : cars)
    if (IsCar(name)) expected.insert(name);
  std::set<std::string> found;
  for (int i = 0; i < info->carCount; i++) found.insert(info->cars[i].folder.GetCString());
  if (info->carCount < 0 || info->carCount > RGlobalInfo::MAX_CAR || found != expected ||
      size_t(info->carCount) != expected.size())
    abort();
  for (const std::string &name : expected) {
    const RGlobalCar *car = info->FindCar(name.c_str());
    if (!car || name != car->folder.GetCString()) abort();
  }
  info->SortCars();
  if (!Sorted(info->cars, info->carCount)) abort();

  for (int flags : {0, int(RGlobalInfo::SKIP_SPECIAL)}) {
    info->FindAllTracks(flags);
    expected.clear();
    for (const std::string &name : tracks)
      if (IsTrack(name) && (flags || specials.count(name))) expected.insert(name);
    found.clear();
    for (int i = 0; i < info->trackCount; i++) found.insert(info->tracks[i].folder.GetCString());
    if (found != expected || size_t(info->trackCount) != expected.size()) abort();
    info->SortTracks();
    if (!Sorted(info->tracks, info->trackCount)) abort();
    RTrackGetRacingClassName(info->trackCount ? info->tracks[0].racingClass : 0);
  }
  for (const std::string &name : tracks)
    if (IsTrack(name) && specials.count(name) && !info->FindTrack(name.c_str())) abort();

  // Reported, never renamed.
  for (const auto &[from, to] : info->renames)
    if (!fs::is_directory(from) || from == to) abort();
  for (const std::string &name : carFolders)
    if (!fs::is_directory("data/cars/" + name)) abort();
  for (const std::string &name : trackFolders)
    if (!fs::is_directory("data/tracks/" + name)) abort();
  return 0;
}
