#include "engine/scripting/rcarsetupcommands.h"

#include "engine/car/rcar.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rnetphysics.h"
#include "engine/car/rtyreanalysis.h"
#include "engine/core/rcontext.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int ANALYSE_WHAT = 8;
constexpr int DYNAXO_SPARE_ARGS = 13, DYNAXO_AUX0_ARGS = 12, DYNAXO_GAIN_ARGS = 23;

RTyreAnalysis *TyreAnalysis() {
  const RScriptingHooks *h = vkGetScriptingHooks();
  return h && h->tyreAnalysis ? h->tyreAnalysis() : nullptr;
}

RNetPhysics *NetPhysics() {
  const RScriptingHooks *h = vkGetScriptingHooks();
  return h && h->netPhysics ? h->netPhysics() : nullptr;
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

bool CmdDynaxoSpare(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  if (!car || !car->extPhysics) {
    RCTX->ConsolePrint("** dynaxo spare: no car found\n");
    return true;
  }
  char *end = nullptr;
  const char *args = vkCommandRest(line, DYNAXO_SPARE_ARGS);
  const long index = strtol(args, &end, 10);
  const float value = strtof(end, nullptr);
  // A negative index is out of range like one above 29, not a large one.
  car->extPhysics->SetSpare(index < 0 || index > INT_MAX ? unsigned(RInternalPhysics::SPARES) : unsigned(index),
                            value);
  RCTX->ConsolePrint("Set Dynaxo/DLL spare %d to %.3f\n", int(index), double(value));
  return true;
}

bool CmdDynaxoAux0(const char *line) {
  const int value = vkCommandInt(line, DYNAXO_AUX0_ARGS);
  if (RNetPhysics *client = NetPhysics()) client->SetAux(0, value);
  RCTX->ConsolePrint("Set Dynaxo/NET aux0 to %d\n", value);
  return true;
}

bool CmdDynaxoMotionNoiseGain(const char *line) {
  const float gain = vkCommandFloat(line, DYNAXO_GAIN_ARGS);
  if (RNetPhysics *client = NetPhysics()) client->motionNoiseGain = gain;
  RCTX->ConsolePrint("Set Dynaxo/NET motion noise gain to %.2f\n", double(gain));
  return true;
}
