#include "engine/scripting/rcarsetupcommands.h"

#include "engine/car/rtyreanalysis.h"
#include "engine/core/rcontext.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"

#include <cstring>

namespace {

constexpr int ANALYSE_WHAT = 8;

RTyreAnalysis *TyreAnalysis() {
  const RScriptingHooks *h = vkGetScriptingHooks();
  return h && h->tyreAnalysis ? h->tyreAnalysis() : nullptr;
}

} // namespace

bool CmdAnalyse(const char *line) {
  if (!RCTX->GetFocusCar()) {
    if (RConsole *console = vkGetConsole()) console->Printf("No car to analyse.\n");
    return true;
  }
  const char *what = vkCommandRest(line, ANALYSE_WHAT);
  // The damper and wheel reports are not here yet.
  if (strcmp(what, "tires") != 0) return false;
  if (RTyreAnalysis *analysis = TyreAnalysis()) analysis->Start();
  return true;
}
