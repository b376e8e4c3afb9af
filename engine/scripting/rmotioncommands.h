// The console's commands for the motion platforms: the E2M platform's modes
// and its heave test, recovering and parking (only in the menu), the
// platforms' state and the motion tuning set. None may come from a remote
// console: someone may sit on the platform.
#pragma once

bool CmdMotionHeave(const char *line); // "motion heave <amplitude> <frequency>": the E2M heave test
bool CmdMotionSeatingMode(const char *line); // "motion seatingmode <n>"
bool CmdMotionDoorsOpen(const char *line);   // "motion doorsopen <n>"
bool CmdMotionParkMode(const char *line);    // "motion parkmode <n>"
bool CmdMotionPark(const char *line);        // "motion park"
bool CmdRecoverMotion(const char *line);     // "recover motion"
bool CmdShowMotionState(const char *line);   // "show motion_state": "#motion_state <n>"
bool CmdMotionTuningSet(const char *line);   // "motion tuningset <n>"
bool CmdAccepted(const char *line); // "motion on|off", "fcswheel on|off": understood, nothing more
