/*
 * Moves a table of best laps to and from a settings file, and ranks the cars of a session. Load
 * fills the table and clears the changed flag, AddLap inserts into it and raises the flag, and
 * Save writes only while the flag is up, lowering it once the file is written. The standings share
 * nothing with the table: their mode selects a comparison, and Sort reorders the entries in place
 * by it.
 */
#include "engine/track/rbestlaps.h"

#include "vendax/core/qinfo.h"

#include <cstdio>
#include <ctime>
#include <utility>

RBestLaps::RBestLaps() : laptime{}, date{}, flags{}, changed(false) {}

bool RBestLaps::Load(QInfo *info, const char *prefix) {
  char path[256];
  for (int i = 0; i < MAX; i++) {
    snprintf(path, sizeof path, "%s.best%d.laptime", prefix, i);
    laptime[i] = info->GetInt(path, 0);
    snprintf(path, sizeof path, "%s.best%d.date", prefix, i);
    date[i] = info->GetInt(path, 0);
    snprintf(path, sizeof path, "%s.best%d.car", prefix, i);
    info->GetString(path, car[i], "");
    snprintf(path, sizeof path, "%s.best%d.car_id", prefix, i);
    info->GetString(path, car_id[i], "");
    snprintf(path, sizeof path, "%s.best%d.flags", prefix, i);
    flags[i] = info->GetInt(path, 0);
  }
  changed = false;
  return true;
}

bool RBestLaps::Save(QInfo *info, const char *prefix) {
  if (!changed) return true;
  char path[256];
  for (int i = 0; i < MAX; i++) {
    snprintf(path, sizeof path, "%s.best%d.laptime", prefix, i);
    info->SetInt(path, laptime[i]);
    snprintf(path, sizeof path, "%s.best%d.date", prefix, i);
    info->SetInt(path, date[i]);
    snprintf(path, sizeof path, "%s.best%d.car", prefix, i);
    info->SetString(path, car[i]);
    snprintf(path, sizeof path, "%s.best%d.car_id", prefix, i);
    info->SetString(path, car_id[i]);
    snprintf(path, sizeof path, "%s.best%d.flags", prefix, i);
    info->SetInt(path, flags[i]);
  }
  if (!info->Write()) return false;
  changed = false;
  return true;
}

void RBestLaps::SaveIfChanged(QInfo *info, const char *prefix) {
  if (changed) Save(info, prefix);
}

// The first slot that is empty or slower takes the lap and the entries from there move down one,
// so the last falls off. With 61000, 62000 and then empties, 61500 goes to slot 1 and 62000 to
// slot 2.
void RBestLaps::AddLap(int32_t lapTime, const char *carName, const char *carId) {
  for (int i = 0; i < MAX; i++) {
    if (laptime[i] && lapTime >= laptime[i]) continue;
    for (int j = MAX - 1; j > i; j--) {
      laptime[j] = laptime[j - 1];
      date[j] = date[j - 1];
      car[j] = car[j - 1];
      car_id[j] = car_id[j - 1];
      flags[j] = flags[j - 1];
    }
    laptime[i] = lapTime;
    date[i] = int32_t(time(nullptr));
    car[i] = carName ? carName : "";
    car_id[i] = carId ? carId : "";
    flags[i] = 0;
    changed = true;
    return;
  }
}

// --- Session standings ----------------------------------------------------------------

RSessionResut::RSessionResut() : mode(0), count(0), entry{} {}

namespace {

// Zero means no lap, and unchanged it would rank ahead of real times.
int32_t BestOrLast(int32_t t) { return t ? t : 99999999; }

bool ComesFirst(int mode, const RSessionResut::Entry &a, const RSessionResut::Entry &b) {
  switch (mode) {
    case RSessionResut::RANK_LAPS:
      return a.lap > b.lap || (a.lap == b.lap && a.time < b.time);
    case RSessionResut::RANK_DISTANCE:
      return a.distance > b.distance;
    default:
      return BestOrLast(a.bestLap) < BestOrLast(b.bestLap);
  }
}

} // namespace

// Sorts at most MAX_CARS entries, even if count is larger. Ties may change order: best laps 5, 5,
// 3 end with the two fives swapped.
void RSessionResut::Sort() {
  int n = count < MAX_CARS ? count : MAX_CARS;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (ComesFirst(mode, entry[j], entry[i])) std::swap(entry[i], entry[j]);
}
