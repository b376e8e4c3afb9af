// The console's driving commands: the local car's gearbox and driver aids
// and lights, the focus car hidden and shown, its race flags and penalty,
// and the race and car resets.
#pragma once

bool CmdShiftUp(const char *line);   // "shiftup": neutral to first, reverse to neutral, else one up
bool CmdShiftDown(const char *line); // "shiftdown": neutral or reverse to reverse, first to neutral
bool CmdPenalty(const char *line);   // "penalty <n>": added to the focus car's total
bool CmdAutomatic(const char *line); // "automatic": every player's gearbox shifts itself
bool CmdManual(const char *line);    // "manual"
bool CmdAbsOn(const char *line);     // "abs on"
bool CmdAbsOff(const char *line);    // "abs off"
bool CmdAslOn(const char *line);     // "asl on": the auto speed limiter
bool CmdAslOff(const char *line);    // "asl off"
bool CmdTcOn(const char *line);      // "tc on": traction control
bool CmdTcOff(const char *line);     // "tc off"
bool CmdLightsOn(const char *line);  // "lights on"
bool CmdLightsOff(const char *line); // "lights off"
bool CmdCarHide(const char *line);   // "car hide"
bool CmdCarShow(const char *line);   // "car show"
bool CmdFlag(const char *line);      // "flag [!]disqualify|carproblem|wrongdir"
bool CmdReset(const char *line);     // "reset": the race
bool CmdResetCar(const char *line);  // "reset car [distance]": the focus car back on the track

// A text of the language table printed on the console as the table gives it
// (the key between question marks when it has none).
void vkPrintLanguageText(const char *key);
