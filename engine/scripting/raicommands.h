// The console's commands of the AI drivers and the traffic cars: the local
// car handed to the AI and back, learning and storing its line, tuning the
// focus car's AI lines and driver, a traffic car's route, and stopping and
// starting traffic cars by their ID numbers.
#pragma once

bool CmdAIOn(const char *line);          // "ai on"
bool CmdAIOff(const char *line);         // "ai off"
bool CmdAILearnOn(const char *line);     // "ai learn on"
bool CmdAILearnOff(const char *line);    // "ai learn off"
bool CmdAISave(const char *line);        // "ai learn save", "ai save"
bool CmdAIReset(const char *line);       // "ai reset"
bool CmdAIScale(const char *line);       // "ai scale <factor>"
bool CmdAISmooth(const char *line);      // "ai smooth <lines>"
bool CmdAIPerformance(const char *line); // "ai performance <factor>"
bool CmdAIUOffset(const char *line);     // "ai uoffset <u>"
bool CmdCarWarp(const char *line);     // "car warp <car index> <waypoint>": onto a traffic waypoint
bool CmdRouteGoto(const char *line);   // "route goto <car index> <waypoint>"
bool CmdTrafficStop(const char *line); // "traffic stop <car ID>"
bool CmdTrafficStart(const char *line); // "traffic start <car ID>"
