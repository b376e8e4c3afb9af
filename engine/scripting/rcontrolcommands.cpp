#include "engine/scripting/rcontrolcommands.h"

#include "engine/controls/rcontrollerengine.h"
#include "engine/controls/rdebugcommands.h"
#include "engine/controls/rdebugmotion.h"
#include "engine/controls/rdebugstats.h"
#include "engine/controls/rliveview.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vendax/app/qpmd.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int CALIBRATE_WORD = 10;

RControllerEngine *Engine() {
  const RScriptingHooks *h = vkGetScriptingHooks();
  return h && h->controllerEngine ? h->controllerEngine() : nullptr;
}

QPMD *Board() {
  const RScriptingHooks *h = vkGetScriptingHooks();
  return h && h->board ? h->board() : nullptr;
}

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
  const RScriptingHooks *h = vkGetScriptingHooks();
  return h && h->liveView ? h->liveView() : nullptr;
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
  if (strlen(word) == 5 && !strncmp(word, "pmda", 4) && word[4] >= '0' && word[4] <= '3') {
    board->StartCalibration(word[4] - '0');
    Print("Calibrating; use 'calibrate save' to store.\n");
  } else if (!strcmp(word, "save")) {
    Print("Calibration saved & stopped.\n");
    // The calibration lives with the controls it belongs to.
    if (RControllerEngine *engine = Engine()) {
      QInfo *info = engine->OpenControlsFile();
      board->SaveCalibration(info);
      delete info;
    }
    board->StopCalibration();
  } else {
    Print("Unknown calibrate command (%s)\n", word);
  }
  return true;
}
#pragma GCC diagnostic pop

bool CmdMotionHeave(const char *line) {
  float amplitude = 0, frequency = 0;
  if (sscanf(vkCommandRest(line, 13), "%f %f", &amplitude, &frequency) != 2) {
    Print("usage: motion heave <amplitude> <frequency>\n");
    return true;
  }
  RDebugMotionHeaveTest(Engine(), amplitude, frequency);
  return true;
}

bool CmdDebug(const char *line) {
  const char *rest = vkCommandRest(line, 6);
  if (*rest >= '0' && *rest <= '9') RDebugSetStatsPage(atoi(rest), 0);
  else RDebugSystem(rest);
  return true;
}

bool CmdTestAudio(const char *) {
  RDebugSpeakerTest();
  return true;
}
