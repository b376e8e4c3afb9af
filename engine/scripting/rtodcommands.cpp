/*
 * Turns console lines about the clock and the sun into calls on the scripting world. Each of those
 * commands reads its argument at a fixed character position and passes it on; the time is the one
 * argument checked first. The editor command instead fills a slot held by the scripting tools, and
 * a filled slot is what stops a second editor. All commands return true, even when they refuse or
 * do nothing.
 */
#include "engine/scripting/rtodcommands.h"

#include "engine/controls/dashboards/pmoltix.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptingworld.h"
#include "vendax/core/log.h"
#include "vendax/core/qcomm.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int TOD_CURVES_ASKED = 32;
// Each position is the length of the command's words with the blank after them: "time " is 5, "sun
// azimuth " is 12. Renaming a command means changing its number here.
constexpr int TIME_TEXT = 5, FAST_TIME_FACTOR = 10, FLARE_VALUE = 6;
constexpr int SUN_AZIMUTH = 12, SUN_DIR_X = 8, SUN_AMBIENT = 12, SUN_DIFFUSE = 12,
              SUN_SPECULAR = 13;

void TodPrint(const char *text) {
  if (RConsole *console = vkGetConsole()) console->Printf("%s", text);
}

// The editor's lines: on the console and into the log.
void TodEditorLine(const char *line) {
  if (RConsole *console = vkGetConsole()) console->Printf("%s\n", line);
  qmsg("%s\n", line);
}

// Two characters of "HHMM" as a number; the characters are not checked for
// digits, so ":3" is 103. Refused by the callers' unsigned range test.
unsigned TwoDigits(const char *p) {
  // 528 is 10 * 48 + 48, the share of two '0' characters: "23" gives 500 + 51 - 528 = 23. A
  // negative result wraps to a huge unsigned number.
  return unsigned(10 * int(uint8_t(p[0])) + int(uint8_t(p[1])) - 528);
}

bool SetSunColour(const char *line, int pos, int which) {
  const float value = vkCommandFloat(line, pos);
  vkGetScriptingWorld().SetSunColour(which, value);
  return true;
}

} // namespace

bool CmdTime(const char *line) {
  const char *hhmm = vkCommandRest(line, TIME_TEXT);
  // The four characters must be there: nothing past the line's end is read.
  unsigned hours = 99, minutes = 99;
  // Text after the fourth character is ignored, so "1430x" is 14:30. Shorter text keeps the 99s
  // and is refused below.
  if (strnlen(hhmm, 4) == 4) {
    hours = TwoDigits(hhmm);
    minutes = TwoDigits(hhmm + 2);
  }
  if (hours > 23 || minutes > 59) {
    TodPrint("Time invalid, use HHMM");
    return true;
  }
  if (RConsole *console = vkGetConsole())
    console->Printf("Time set to %02d:%02d\n", int(hours), int(minutes));
  // The time is passed in seconds: 14:30 is (30 + 840) * 60 = 52200.
  vkGetScriptingWorld().SetTimeOfDay(int(minutes + 60 * hours) * 60);
  return true;
}

bool CmdFastTime(const char *line) {
  const float factor = vkCommandFloat(line, FAST_TIME_FACTOR);
  vkGetScriptingWorld().SetFastTime(factor);
  TodPrint(factor == 0 ? "Fast time disabled\n" : "Fast time enabled\n");
  return true;
}

bool CmdFlare(const char *line) {
  // Anything but 0 switches the flare on, 0.5 and -1 too.
  const bool on = vkCommandFloat(line, FLARE_VALUE) != 0;
  vkGetScriptingWorld().SetFlare(on);
  TodPrint(on ? "Flare enabled\n" : "Flare disabled\n");
  return true;
}

bool CmdSunAzimuth(const char *line) {
  const float degrees = vkCommandFloat(line, SUN_AZIMUTH);
  vkGetScriptingWorld().SetSunAzimuth(degrees);
  return true;
}

bool CmdSunDirX(const char *line) {
  const float x = vkCommandFloat(line, SUN_DIR_X);
  vkGetScriptingWorld().SetSunDirectionX(x);
  return true;
}

bool CmdSunAmbient(const char *line) {
  return SetSunColour(line, SUN_AMBIENT, RSCRIPTING_SUN_AMBIENT);
}

bool CmdSunDiffuse(const char *line) {
  return SetSunColour(line, SUN_DIFFUSE, RSCRIPTING_SUN_DIFFUSE);
}

bool CmdSunSpecular(const char *line) {
  return SetSunColour(line, SUN_SPECULAR, RSCRIPTING_SUN_SPECULAR);
}

bool CmdEditTOD(const char *) {
  RScriptingTools &h = vkScriptingTools();
  PMoltix **slot = h.TimeOfDayEditor();
  // Without a slot there is nowhere to keep an editor, so nothing is created or printed.
  if (!slot) return true;
  if (*slot) {
    TodPrint("TOD editor already active.\n");
    return true;
  }
  TodPrint("TOD editor started.\n");
  PMoltix *editor = new PMoltix;
  *slot = editor;
  QComm *channel = new QComm(&TodEditorLine);
  QCurve *curves[TOD_CURVES_ASKED] = {};
  const int n = h.TimeOfDayCurves(curves, TOD_CURVES_ASKED);
  QCurve *first = nullptr;
  for (int i = 0; i < n; i++) {
    // A curve not loaded yet would only count as an empty slot.
    if (!curves[i]) continue;
    // The first loaded curve is added here as well as being the one set for editing below.
    editor->AddGhostCurve(curves[i]);
    if (!first) first = curves[i];
  }
  editor->SetCurve(first);
  editor->SetComm(channel);
  return true;
}
