/*
 * Reads the number at each command's fixed offset and hands it, with the telemetry log, to the
 * rewind functions, which do the actual work.
 */
#include "engine/scripting/rrewindcommands.h"

#include "engine/network/rrewind.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rscriptinghooks.h"

namespace {

// Where each command's number starts.
constexpr int TIME_POS = 12, DISTANCE_POS = 16, ABSOLUTE_POS = 16;

// Fetched anew for each command, so nothing here holds on to a log between commands.
const RLog *Log() {
  RScriptingTools &h = vkScriptingTools();
  return h.TelemetryLog();
}

} // namespace

bool CmdRewind(const char *) {
  vkRewindStatus(Log());
  return true;
}

bool CmdRewindTime(const char *line) {
  vkRewindTime(Log(), vkCommandFloat(line, TIME_POS));
  return true;
}

bool CmdRewindDistance(const char *line) {
  vkRewindDistance(Log(), vkCommandFloat(line, DISTANCE_POS));
  return true;
}

bool CmdRewindAbsolute(const char *line) {
  vkRewindAbsolute(Log(), vkCommandFloat(line, ABSOLUTE_POS));
  return true;
}
