/*
 * Runs the console commands that act on controllers, the PMD board, the live view, debug pages and
 * force feedback. Each command fetches its device through the scripting hooks at the moment it
 * runs, so nothing is cached here and a device may come or go between two lines. A missing device
 * makes the command do nothing or print a message, yet it still returns true, which marks the line
 * as taken. Arguments are cut from the line at fixed positions, so those numbers must match the
 * length of the command words.
 */
#include "engine/scripting/rcontrolcommands.h"

#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/debug/rdebugcommands.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/devices/rjoystickcontroller.h"
#include "engine/controls/dashboards/rliveview.h"
#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vendax/app/qpmd.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int CALIBRATE_WORD = 10, CONTROLS_FILE = 9;

RControllerEngine *Engine() {
  RScriptingConsole &h = vkScriptingConsole();
  return h.ControllerEngine();
}

QPMD *Board() {
  RScriptingDevices &h = vkScriptingDevices();
  return h.Board();
}

// The format must hold at most one %s. Formats without one leave the empty default unused, and
// typed text goes in as the argument, so a percent sign in it is printed as it stands.
void Print(const char *fmt, const char *text = "") {
  if (RConsole *console = vkGetConsole()) console->Printf(fmt, text);
}

} // namespace

bool CmdShowSafetyState(const char *) {
  if (RControllerEngine *engine = Engine()) engine->ReportSafety();
  return true;
}

namespace {

RLiveView *LiveView() {
  RScriptingDevices &h = vkScriptingDevices();
  return h.LiveView();
}

void ShowLiveView(int mode) {
  if (RLiveView *view = LiveView()) {
    view->Show();
    view->SetMode(mode);
  }
}

} // namespace

bool CmdShowMotion(const char *) {
  ShowLiveView(RLiveView::MOTION);
  return true;
}

bool CmdShowLog(const char *) {
  ShowLiveView(RLiveView::LOG_SIGNALS);
  return true;
}

bool CmdHideLiveView(const char *) {
  if (RLiveView *view = LiveView()) view->Hide();
  return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool CmdCalibrate(const char *line) {
  QPMD *board = Board();
  if (!board) {
    Print("No PMD detected for calibration.\n");
    return true;
  }
  const char *word = vkCommandRest(line, CALIBRATE_WORD);
  // Exactly five characters with a last digit of 0 to 3: "pmda2" starts channel 2, while "pmda4"
  // and "pmda12" end in the unknown-command message.
  if (strlen(word) == 5 && !strncmp(word, "pmda", 4) && word[4] >= '0' && word[4] <= '3') {
    board->StartCalibration(word[4] - '0');
    Print("Calibrating; use 'calibrate save' to store.\n");
  } else if (!strcmp(word, "save")) {
    Print("Calibration saved & stopped.\n");
    // The calibration lives with the controls it belongs to.
    if (RControllerEngine *engine = Engine()) {
      QInfo *info = engine->OpenControlsFile();
      board->SaveCalibration(info);
      // The opened controls file belongs to this command, and the board needs it only during the
      // save.
      delete info;
    }
    board->StopCalibration();
  } else {
    Print("Unknown calibrate command (%s)\n", word);
  }
  return true;
}
#pragma GCC diagnostic pop

bool CmdDebug(const char *line) {
  const char *rest = vkCommandRest(line, 6);
  // The first character decides: "12" selects statistics page 12, while "-1" or a word goes to
  // RDebugSystem as text.
  if (*rest >= '0' && *rest <= '9')
    RDebugSetStatsPage(atoi(rest), 0);
  else
    RDebugSystem(rest);
  return true;
}

bool CmdTestAudio(const char *) {
  RDebugSpeakerTest();
  return true;
}

// CmdSafety returns false for "safety bad", because the argument is no number, and so leaves that
// line to a later stage.
bool CmdSafetyBad(const char *) {
  RScriptingDevices &h = vkScriptingDevices();
  h.SafetyBad();
  return true;
}

bool CmdPmdOn(const char *) {
  QPMD *board = Board();
  if (!board) return true;
  // A board that was never opened can't read; saying it is on would be wrong.
  Print(board->SetEnabled(true) ? "PMD enabled\n"
                                : "** PMD can't be enabled: the board was never opened\n");
  return true;
}

bool CmdPmdOff(const char *) {
  if (QPMD *board = Board()) {
    board->SetEnabled(false);
    Print("PMD disabled\n");
  }
  return true;
}

bool CmdControls(const char *line) {
  const char *file = vkCommandRest(line, CONTROLS_FILE);
  Print("Switching controls to '%s'\n", file);
  RScriptingDevices &h = vkScriptingDevices();
  if (!h.ReloadControls(file)) Print("Control switch FAILED\n");
  return true;
}

namespace {

// The level, truncated toward zero, to every game controller that is on
// and gives force feedback.
bool SetForceFeedback(const char *line, int pos, void (RJoystickController::*set)(int)) {
  // Both 40.9 and 40.2 give 40, and -3.7 gives -3.
  const int level = int(vkCommandFloat(line, pos));
  RControllerEngine *engine = Engine();
  if (!engine) return true;
  RStepLock lock; // the steps send the effects
  for (int i = 0; i < engine->GetControllerCount(); i++) {
    RController *c = engine->GetController(i);
    const uint32_t on = RController::ENABLED | RController::FORCE_FEEDBACK;
    // Both flag bits must be set, not just one. The type name is what makes the static_cast below
    // valid, so this test has to come first.
    if (!c || (c->GetFlags() & on) != on || strcmp(c->GetTypeName(), "joystick") != 0) continue;
    (static_cast<RJoystickController *>(c)->*set)(level);
  }
  return true;
}

} // namespace

// The position is where the number starts, just past the command's words; it differs between these
// four only by the length of those words.
bool CmdFFFriction(const char *line) {
  return SetForceFeedback(line, 12, &RJoystickController::SetFriction);
}
bool CmdFFStickFriction(const char *line) {
  return SetForceFeedback(line, 17, &RJoystickController::SetStickFriction);
}
bool CmdFFDamping(const char *line) {
  return SetForceFeedback(line, 11, &RJoystickController::SetDamping);
}
bool CmdFFInertia(const char *line) {
  return SetForceFeedback(line, 11, &RJoystickController::SetInertia);
}
