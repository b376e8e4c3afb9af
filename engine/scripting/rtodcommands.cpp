#include "engine/scripting/rtodcommands.h"

#include "engine/controls/pmoltix.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vendax/core/log.h"
#include "vendax/core/qcomm.h"

namespace {

constexpr int TOD_CURVES_ASKED = 32;

void TodPrint(const char *text) {
  if (RConsole *console = vkGetConsole()) console->Printf("%s", text);
}

// The editor's lines: on the console and into the log.
void TodEditorLine(const char *line) {
  if (RConsole *console = vkGetConsole()) console->Printf("%s\n", line);
  qmsg("%s\n", line);
}

} // namespace

bool CmdEditTOD(const char *) {
  const RScriptingHooks *h = vkGetScriptingHooks();
  PMoltix **slot = h && h->timeOfDayEditor ? h->timeOfDayEditor() : nullptr;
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
  const int n = h->timeOfDayCurves ? h->timeOfDayCurves(curves, TOD_CURVES_ASKED) : 0;
  QCurve *first = nullptr;
  for (int i = 0; i < n; i++) {
    // A curve not loaded yet would only count as an empty slot.
    if (!curves[i]) continue;
    editor->AddGhostCurve(curves[i]);
    if (!first) first = curves[i];
  }
  editor->SetCurve(first);
  editor->SetComm(channel);
  return true;
}
