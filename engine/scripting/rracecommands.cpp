/*
 * Passes console commands on to the current race; when there is none, they do nothing. Both panel
 * commands share ShowRace and differ only in where their mode number starts.
 */
#include "engine/scripting/rracecommands.h"

#include "engine/scripting/rcommandargs.h"
#include "engine/track/race/rrace.h"

#include <cstring>

namespace {

constexpr int RACE_END_SECONDS = 9, RACESTATS_MODE = 10, VIEW_MODE = 5;

bool ShowRace(int mode) {
  if (RRace *race = RRace::GetCurrent()) race->Show(mode); // a mode out of range is reported there
  return true;
}

} // namespace

bool CmdTriggerLights(const char *) {
  if (RRace *race = RRace::GetCurrent()) race->TriggerLights();
  return true;
}

bool CmdRaceEnd(const char *line) {
  // "race end" has 8 characters, so seconds is 0 and offset 9, past the terminator, is not read;
  // "race end 30" gives 30.
  const int seconds = strlen(line) >= RACE_END_SECONDS ? vkCommandInt(line, RACE_END_SECONDS) : 0;
  if (RRace *race = RRace::GetCurrent()) race->EndRaceIn(seconds);
  return true;
}

bool CmdRaceStats(const char *line) { return ShowRace(vkCommandInt(line, RACESTATS_MODE)); }

bool CmdView(const char *line) { return ShowRace(vkCommandInt(line, VIEW_MODE)); }

bool CmdBumpLap(const char *) {
  if (RRace *race = RRace::GetCurrent()) race->BumpLap();
  return true;
}
