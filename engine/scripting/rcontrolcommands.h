// The console's commands for the controllers and the data-acquisition
// board beside "safety ": the safety report, the board switched on and off
// and its calibration stored in the controls file, the controls file
// switched, the game controllers' force-feedback levels.
#pragma once

bool CmdShowSafetyState(const char *line); // "show safety_state": report it on the next step
bool CmdShowMotion(const char *line);      // "show motion": the live view of the motion platform
bool CmdShowLog(const char *line);         // "show log": the live view of the run log's signals
bool CmdHideLiveView(const char *line);    // "hide motion" | "hide log"
bool CmdCalibrate(const char *line);       // "calibrate pmda0".."pmda3" | "save"
bool CmdDebug(
    const char *line); // "debug <page>" (a number) or "debug <system path>": statistics page 10
bool CmdTestAudio(const char *line); // "test audio": the speaker test, until Esc
bool CmdSafetyBad(const char *line); // "safety bad": every car marked with a problem
bool CmdPmdOn(const char *line);     // "pmd on"
bool CmdPmdOff(const char *line);    // "pmd off"
bool CmdControls(const char *line);  // "controls <file>": the controllers made again from that file
// "ff friction|stickfriction|damping|inertia <level>": every enabled game
// controller with force feedback, the level truncated to an integer.
bool CmdFFFriction(const char *line);
bool CmdFFStickFriction(const char *line);
bool CmdFFDamping(const char *line);
bool CmdFFInertia(const char *line);
