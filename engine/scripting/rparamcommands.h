// The console's commands for the parameter system and the settings files:
// reading and setting parameters by path, the whole system as an HTML page,
// a key set in a settings file, two keys of the main settings shown, and
// the telemetry log exported for DARAB.
#pragma once

bool CmdGet(const char *line);            // "get <path>": a system's values or one parameter
bool CmdSet(const char *line);            // "set <path> <value>"
bool CmdSystemExport(const char *line);   // "system export": data/dump/system.htm, opened
bool CmdIni(const char *line);            // "ini <key> <value>" | "ini <file.ini> <key> <value>"
bool CmdShowCar(const char *line);        // "show car": race.car of the main settings file
bool CmdShowTrack(const char *line);      // "show track": race.track
bool CmdLogExportDarab(const char *line); // "log export darab <file>"

extern const char *const VK_SYSTEM_PAGE; // "data/dump/system.htm"
