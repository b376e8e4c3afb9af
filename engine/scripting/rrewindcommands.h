// The rewind commands: the local car put back to an earlier moment of the
// telemetry log's KVX run (engine/network/rrewind.h), through
// RScriptingHooks::telemetryLog.
#pragma once

bool CmdRewind(const char *line);         // "rewind": whether a rewind can be done
bool CmdRewindTime(const char *line);     // "rewind time <seconds>"
bool CmdRewindDistance(const char *line); // "rewind distance <metres>"
bool CmdRewindAbsolute(const char *line); // "rewind absolute <driven distance>"
