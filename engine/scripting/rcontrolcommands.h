// The console's commands for the controllers and the data-acquisition
// board beside "safety ": the safety report and the board's calibration,
// stored in the controls file.
#pragma once

bool CmdShowSafetyState(const char *line); // "show safety_state": report it on the next step
bool CmdShowMotion(const char *line);      // "show motion": the live view of the motion platform
bool CmdShowLog(const char *line);         // "show log": the live view of the run log's signals
bool CmdHideLiveView(const char *line);    // "hide motion" | "hide log"
bool CmdCalibrate(const char *line);       // "calibrate pmda0".."pmda3" | "save"
bool CmdMotionHeave(const char *line);
bool CmdDebug(const char *line);     // "debug <page>" (a number) or "debug <system path>": statistics page 10
bool CmdTestAudio(const char *line); // "test audio": the speaker test, until Esc     // "motion heave <amplitude> <frequency>": the E2M heave test
