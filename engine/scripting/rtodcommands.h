// The console's commands for the time of day and the track's sun: the clock
// set or run fast, the sun placed, coloured and its flare switched, and
// "edit tod", which opens the in-game curve editor on the time-of-day
// curves, once.
#pragma once

bool CmdTime(const char *line);        // "time HHMM"
bool CmdFastTime(const char *line);    // "fast_time <factor>": 0 stops it
bool CmdFlare(const char *line);       // "flare <0|1>"
bool CmdSunAzimuth(const char *line);  // "sun azimuth <degrees>"
bool CmdSunDirX(const char *line);     // "sundirx <x>"
bool CmdSunAmbient(const char *line);  // "sun ambient <grey>"
bool CmdSunDiffuse(const char *line);  // "sun diffuse <grey>"
bool CmdSunSpecular(const char *line); // "sun specular <grey>"
bool CmdEditTOD(const char *line);     // "edit tod"
