// The console's ghost commands: showing and hiding the ghost car's lap, and
// keeping laps in the track's ghosts folder ("<track>/ghosts/<name>.ghost").
#pragma once

bool CmdGhostHide(const char *line); // "ghost hide"
bool CmdGhostShow(const char *line); // "ghost show"
bool CmdGhostSave(
    const char *line); // "ghost save <name>": the heat's best lap (else the lap being recorded)
bool CmdGhostLoad(const char *line); // "ghost load <name>": into the playback lap

// A ghost's name from the console line: not empty, no path separator, no
// "..", no control character, so that the file stays in the ghosts folder.
bool vkIsGhostName(const char *name);
