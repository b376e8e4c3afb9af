/*
 * Turns one console call into a start, an adjustment or a stop of the platform's heave test. No
 * state is kept here: the frequency and the driver's own report of a running test select the
 * branch. A start passes seat mode and engagement in that order, and a failure in either returns
 * before the test begins.
 */
#include "engine/controls/debug/rdebugmotion.h"

#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/rcontext.h"
#include "vendax/core/log.h"

void RDebugMotionHeaveTest(RControllerEngine *engine, float amplitude, float frequency) {
  RMotionE2MController *c = vkFindMotionE2MController(engine);
  if (!c) {
    qwarn("RDebugMotionHeaveTest() No E2M motion controller found, skipping motion test.");
    return;
  }
  QMotionPlatformE2M *p = c->GetDriver();
  if (frequency == 0) {
    // Stopping with no test running leaves the platform and the info text as they are.
    if (!p->IsHeaveTest()) return;
    RCTX->SetInfoText("");
    qdbg("Quiting motion heavetest.\n");
    p->SetAllowed(true);
    p->Scale(0);
    p->GetCommand()->controlCommand = QMotionPlatformE2M::CMD_STOP;
    p->StopHeaveTest();
    p->Disengage();
    RCTX->ExecCommand("hide motion");
    return;
  }
  if (p->IsHeaveTest()) {
    RCTX->SetInfoText("Motion heave test enabled.");
    p->AdjustHeaveTest(amplitude, frequency);
    qmsg("Adjusting Heave (Amp: %.3f Freq: %.3f )\n", double(amplitude), double(frequency));
    return;
  }
  qmsg("Starting motion heavetest (Amp: %.3f Freq: %.3f )\n", double(amplitude), double(frequency));
  qmsg("Pass frequency value 0 to exit motion heavetest.\n");
  qmsg("Setting seat mode to empty for heave test.\n");
  p->SetAllowed(true);
  if (!p->SetSeatMode(1)) {
    qwarn("Failed to set empty seating mode.");
    return;
  }
  qmsg("Engaging.\n");
  // A platform that is already engaged skips the call to Engage.
  if (p->GetMotionState() != QMotionPlatformE2M::ENGAGED && !c->Engage()) {
    qwarn("Failed to engage. skipping motion heavetest.");
    return;
  }
  RCTX->SetInfoText("Motion heave test enabled.");
  p->StartHeaveTest(amplitude, frequency);
  RCTX->ExecCommand("show motion");
}
