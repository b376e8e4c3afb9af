// The motion family of console commands. The steps send the platforms'
// records and read their answers, so everything here that touches a
// platform holds the step lock, procedures included: those block until the
// platform answers, and no step meanwhile sends a record of its own.
#include "engine/scripting/rmotioncommands.h"

#include "engine/car/rcar.h"
#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/motion/qmotionplatformfcs.h"
#include "engine/controls/debug/rdebugmotion.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vendax/core/log.h"

#include <cstring>

namespace {

// Each offset is the length of the command's fixed words with their blanks: "motion heave " has 13
// characters, so its amplitude starts at 13. HEAVE_FREQUENCY is one further, where the search for
// the blank after the amplitude begins.
constexpr int HEAVE_AMPLITUDE = 13, HEAVE_FREQUENCY = 14, SEATING_MODE = 19, DOORS_OPEN = 17,
              PARK_MODE = 16, TUNING_SET = 17;
constexpr int NO_MOTION = -2; // the state shown without a platform

// Looks the driver up anew on each call and gives null when the engine has no E2M controller, so
// callers test the result. Whether the controller is enabled plays no part here.
QMotionPlatformE2M *E2M() {
  RMotionE2MController *c = vkFindMotionE2MController(vkGetControllerEngine());
  return c ? c->GetDriver() : nullptr;
}

// Recovering and parking move the platform with nobody racing on it.
bool InMenu(const char *what) {
  // Game state 0 counts as the menu. In any other state the refusal goes to both the console and
  // the log, and the caller must leave before touching a platform.
  RScriptingSession &h = vkScriptingSession();
  if (h.GameState() == 0) return true;
  vkConsolePrintf("** Can only %s motion while in menu!\n", what);
  qwarn("Can only %s motion while in menu!", what);
  return false;
}

} // namespace

bool CmdMotionHeave(const char *line) {
  const float amplitude = vkCommandFloat(line, HEAVE_AMPLITUDE);
  // For "motion heave 0.5 2" the search from position 14 finds the blank at 16, and the frequency
  // is read from there. Without a second number there is no blank and no test starts.
  const char *blank = strchr(vkCommandRest(line, HEAVE_FREQUENCY), ' ');
  if (!blank) {
    static const char FORMAT[] = "Format is wrong, should be 'test motion <float> <float>'";
    qwarn("%s", FORMAT);
    vkConsolePrintf("%s\n", FORMAT);
    return true;
  }
  const float frequency = vkCommandFloat(blank, 0);
  RStepLock lock;
  RDebugMotionHeaveTest(vkGetControllerEngine(), amplitude, frequency);
  return true;
}

bool CmdMotionSeatingMode(const char *line) {
  RStepLock lock;
  QMotionPlatformE2M *p = E2M();
  if (!p) {
    vkConsolePrintf("** motion seatingmode: no E2M motion detected\n");
    return true;
  }
  p->SetSeatingMode(vkCommandInt(line, SEATING_MODE));
  return true;
}

bool CmdMotionDoorsOpen(const char *line) {
  RStepLock lock;
  if (QMotionPlatformE2M *p = E2M()) p->SetDoorsMode(vkCommandInt(line, DOORS_OPEN));
  return true;
}

bool CmdMotionParkMode(const char *line) {
  RStepLock lock;
  if (QMotionPlatformE2M *p = E2M()) p->SetParkMode(vkCommandInt(line, PARK_MODE));
  return true;
}

bool CmdMotionPark(const char *) {
  if (!InMenu("park")) return true;
  vkConsolePrintf("Attempting motion park...\n");
  RStepLock lock;
  if (QMotionPlatformE2M *p = E2M()) {
    p->SetAllowed(true);
    p->Park();
  }
  return true;
}

bool CmdRecoverMotion(const char *) {
  if (!InMenu("recover")) return true;
  vkConsolePrintf("Attempting motion recover...\n");
  RStepLock lock;
  // Both platform kinds are tried one after the other, so an FCS and an E2M found together are
  // both recovered. The FCS driver is asked to engage only after its recovery call has returned.
  if (RMotionFCSController *fcs = vkFindMotionFCSController(vkGetControllerEngine())) {
    vkConsolePrintf("Recovering motion (FCS).\n");
    QMotionPlatformFCS *p = fcs->GetDriver();
    p->SetAllowed(true);
    p->RecoverMotion();
    p->GotoEngage(true);
  }
  if (QMotionPlatformE2M *p = E2M()) {
    vkConsolePrintf("Recovering motion (E2M).\n");
    p->SetAllowed(true);
    p->RecoverMotion(false);
  }
  return true;
}

bool CmdShowMotionState(const char *) {
  RStepLock lock; // the steps read the platforms' states
  RControllerEngine *engine = vkGetControllerEngine();
  RMotionFCSController *fcs = vkFindMotionFCSController(engine);
  // A controller that is present but disabled counts as absent. With both enabled both states are
  // printed; the -2 line appears only when neither is.
  const bool fcsShown = fcs && fcs->IsEnabled();
  if (fcsShown) fcs->GetDriver()->PrintMotionState();
  RMotionE2MController *e2m = vkFindMotionE2MController(engine);
  if (e2m && e2m->IsEnabled()) {
    e2m->GetDriver()->PrintMotionState();
    return true;
  }
  if (fcsShown) return true;
  vkConsolePrintf("No motion controllers found (FCS/E2M).\n");
  vkConsolePrintf("#motion_state %d", NO_MOTION);
  return true;
}

bool CmdMotionTuningSet(const char *line) {
  const int n = vkCommandInt(line, TUNING_SET);
  RControllerEngine *engine = vkGetControllerEngine();
  RScriptingDevices &h = vkScriptingDevices();
  RCar *car = RCTX->GetLocalCar();
  // The level's tuning set changes only with an FCS controller and a local car; the E2M driver
  // gets the number independently, so either, both or neither may happen.
  if (vkFindMotionFCSController(engine) && car) {
    vkConsolePrintf("Setting motion tuningset to %d.\n", n);
    h.SetLevelTuningSet(car->level, n);
  }
  RStepLock lock;
  if (QMotionPlatformE2M *p = E2M()) p->SetTuningSet(n);
  return true;
}

bool CmdAccepted(const char *) { return true; }
