#include "engine/scripting/rracecommands.h"

#include "engine/track/rrace.h"

#include <cstdlib>

namespace {

// The number after the keyword; false when there is none.
bool NumberAfter(const char *line, const char *keyword, int *out) {
  const char *p = line;
  for (const char *k = keyword; *k; k++, p++)
    if (*p != *k) return false;
  char *end = nullptr;
  const long v = strtol(p, &end, 10);
  if (end == p || v < -1000000 || v > 1000000) return false;
  *out = int(v);
  return true;
}

} // namespace

bool CmdTriggerLights(const char *) {
  if (RRace *race = RRace::GetCurrent()) race->TriggerLights();
  return true;
}

bool CmdRaceEnd(const char *line) {
  int seconds;
  if (!NumberAfter(line, "race end ", &seconds)) return false;
  if (RRace *race = RRace::GetCurrent()) race->EndRaceIn(seconds);
  return true;
}

bool CmdRaceStats(const char *line) {
  int mode;
  if (!NumberAfter(line, "racestats ", &mode)) return false;
  if (RRace *race = RRace::GetCurrent()) race->Show(mode);
  return true;
}

bool CmdBumpLap(const char *) {
  if (RRace *race = RRace::GetCurrent()) race->BumpLap();
  return true;
}
