// The console's commands of the race: the start lights (sent by the race
// server to every client), ending the running session, the race panels and
// a lap more for the local car.
#pragma once

bool CmdTriggerLights(const char *line); // "trigger lights"
bool CmdRaceEnd(const char *line);       // "race end [seconds]"
bool CmdRaceStats(const char *line);     // "racestats <mode 0..6>"
bool CmdView(const char *line);          // "view <mode 0..6>", the same
bool CmdBumpLap(const char *line);       // "bump lap"
