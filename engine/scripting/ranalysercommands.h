// The console's data analyser: "analyser" opens it in normal mode over the
// engine's display, "analyser heat" in heat mode, "analyser off" closes it.
// Its settings are "analyser.ini" in the working folder.
#pragma once

bool CmdAnalyser(const char *line);
bool CmdAnalyserHeat(const char *line);
bool CmdAnalyserOff(const char *line);
