/*
 * Opens and closes the one data analyser, whose pointer is kept in a slot of the scripting tools.
 * A filled slot means open, so a second open only says so and keeps the mode; changing the mode
 * takes "analyser off" first.
 */
#include "engine/scripting/ranalysercommands.h"

#include "engine/analyser/panalyzer.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qinfo.h"

namespace {

void Say(const char *text) {
  if (RConsole *console = vkGetConsole()) console->Printf("%s", text);
}

PAnalyzer **Slot() {
  RScriptingTools &h = vkScriptingTools();
  return h.Analyzer();
}

bool Open(bool heat) {
  PAnalyzer **slot = Slot();
  if (!slot) return true;
  if (*slot) {
    Say("Data analyser already open.\n");
    return true;
  }
  PAnalyzer *a = new PAnalyzer(heat);
  *slot = a;
  a->AdoptInfo(new QInfo("analyser.ini", QInfo::NO_WARN_MISSING));
  a->LoadSettings();
  QWindow *shell = app ? app->GetShell() : nullptr;
  a->SetRect(QRect(0, 0, shell ? shell->GetWidth() : 1024, shell ? shell->GetHeight() : 768));
  Say("Data analyser opened.\n");
  return true;
}

} // namespace

bool CmdAnalyser(const char *) { return Open(false); }

bool CmdAnalyserHeat(const char *) { return Open(true); }

bool CmdAnalyserOff(const char *) {
  PAnalyzer **slot = Slot();
  if (!slot || !*slot) return true;
  // The slot is emptied after the delete, or a later command would take the freed analyser for an
  // open one.
  delete *slot;
  *slot = nullptr;
  Say("Data analyser closed.\n");
  return true;
}
