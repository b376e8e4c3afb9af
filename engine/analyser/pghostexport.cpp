/*
 * Samples a run's signals at even steps and saves them as ghost keys. Every signal is looked up
 * before the first sample, so a run lacking one fails without writing. The keys are recorded in
 * order and saved together at the end, the only other point of failure.
 */
#include "engine/analyser/pghostexport.h"

#include "engine/track/replay/rghost.h"
#include "vaska/telemetry/psignals.h"

#include <memory>

bool PExportGhost(const PSignals &run, const char *path, float timeFrom, float timeTo,
                  qstring &error) {
  error = "";
  static const char *const REQUIRED[] = {"pos_x",       "pos_y",       "pos_z",      "ori_x",
                                         "ori_y",       "ori_z",       "ori_w",      "brakes",
                                         "lapdistance", "velocity",    "u",          "suspLength0",
                                         "suspLength1", "suspLength2", "suspLength3"};
  for (const char *key : REQUIRED)
    if (!run.FindSignal(key)) {
      error = "Not all required signals present.";
      return false;
    }
  // Needs no null test because of the check above.
  auto at = [&](const char *key, float t) { return run.FindSignal(key)->GetValueAt(t); };
  auto ghost = std::make_unique<RGhost>();
  const float step = float(ghost->GetKeyInterval()) / 1000.0f;
  // Both the key's index and the step count: with an interval of 100 ms, key 3 lies 0.3 s after
  // timeFrom.
  int j = 0;
  // Counted from the start, so a long lap gathers no rounding.
  for (float t = timeFrom; t < timeTo && j < RGhost::MAX_KEY; t = timeFrom + float(++j) * step) {
    RGhostKey key;
    key.pos[0] = at("pos_x", t), key.pos[1] = at("pos_y", t), key.pos[2] = at("pos_z", t);
    // The quaternion is stored with w first.
    key.rot[0] = at("ori_w", t), key.rot[1] = at("ori_x", t), key.rot[2] = at("ori_y", t),
    key.rot[3] = at("ori_z", t);
    key.flags = at("brakes", t) > 0.1f ? RGHOSTKEY_BRAKING : 0;
    key.lateral = at("u", t);
    key.speed = at("velocity", t);
    key.distance = at("lapdistance", t);
    ghost->RecordByKey(j, key);
  }
  if (!ghost->Save(path)) {
    error = "Save failed.";
    return false;
  }
  return true;
}
