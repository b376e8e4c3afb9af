// The controller engine: controls files, the per-step mapping into the
// slots, the safety word and the shift-mode detection.
#include "engine/testing/rcontrolstest.h"

#include "engine/car/rcarcontrols.h"
#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rcontrolnames.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/core/rflags.h"
#include "engine/testing/rscopedvalue.h"
#include "vaska/toolkit/pvalues.h"

#include <gtest/gtest.h>

using ctest::ConsoleCapture;
using ctest::ControlsFile;

namespace {

// Loads a controller engine from text lines, presses simulated keys and checks what arrives in the
// slots, the shared context and the car record. Key states are static and outlive an engine, so
// they are cleared both before loading and on destruction to keep tests independent. A test sets
// keys and then calls Update, since slot values follow the keys only at that step. Values persist
// between updates, and so do the last reported safety word, the shift mode and the lever state,
// which makes the sequence of steps part of what is tested.
struct Engine {
  explicit Engine(const std::string &lines) : file(lines) {
    RKeyboardController::ClearKeys();
    engine.Load(file.info(), "controllers");
  }
  ~Engine() { RKeyboardController::ClearKeys(); }
  ControlsFile file;
  RControllerEngine engine;
};

// The type word may stand anywhere in the name, and mouse wins over keyboard where both occur.
// Seven names are given and four controllers result, numbered without gaps: skipped entries take
// up no index.
TEST(RControllerEngineLoad, TypeWordsPickTheDeviceAndUnknownOnesAreSkipped) {
  vtest::MessageCapture mc;
  Engine e("controllers.mykeyboardmouse.enable=1\ncontrollers.wheel.enable=1\ncontrollers.pedals."
           "enable=1\n"
           "controllers.keyboard.enable=1\ncontrollers.screen_monitor.project_up=0.5\n"
           "controllers.delay.min_delay=10\ncontrollers.dbox.enable=1\nglobal.free_shifting=1");
  ASSERT_EQ(e.engine.GetControllerCount(), 4);
  EXPECT_STREQ(e.engine.GetController(0)->GetTypeName(), "mouse");
  EXPECT_STREQ(e.engine.GetController(0)->GetName(), "mykeyboardmouse");
  EXPECT_STREQ(e.engine.GetController(1)->GetTypeName(), "keyboard");
  EXPECT_STREQ(e.engine.GetController(2)->GetTypeName(), "monitor");
  // The cast relies on the type name checked just above, because GetProjectUp exists only on the
  // monitor type.
  EXPECT_FLOAT_EQ(static_cast<RMonitorController *>(e.engine.GetController(2))->GetProjectUp(),
                  0.5f);
  EXPECT_STREQ(e.engine.GetController(3)->GetTypeName(), "delay");
  EXPECT_EQ(e.engine.FindController("keyboard"), e.engine.GetController(1));
  // Lookup by name is case sensitive.
  EXPECT_EQ(e.engine.FindController("Keyboard"), nullptr);
  EXPECT_TRUE(mc.contains("RControllerEngine: unknown controller type 'controllers.wheel'"));
  EXPECT_TRUE(mc.contains("RControllerEngine: unknown controller type 'controllers.pedals'"));
  EXPECT_TRUE(e.engine.IsFreeShifting());
}

// Names run from keyboard1 to keyboard21, so the last one kept is keyboard20 at index 19. Reaching
// the limit gives a message and drops the extra controller, while those already loaded remain.
TEST(RControllerEngineLoad, TheTwentyFirstControllerIsDropped) {
  std::string lines;
  for (int i = 1; i <= 21; i++) lines += "controllers.keyboard" + std::to_string(i) + ".enable=1\n";
  vtest::MessageCapture mc;
  Engine e(lines);
  EXPECT_EQ(e.engine.GetControllerCount(), RControllerEngine::MAX_CONTROLLER);
  EXPECT_STREQ(e.engine.GetController(19)->GetName(), "keyboard20");
  EXPECT_EQ(e.engine.FindController("keyboard21"), nullptr);
  EXPECT_TRUE(mc.contains("RControllerEngine: too many controllers defined (max=20)"));
}

TEST(RControllerEngineLoad, ALaterControlOwnsTheSlotAndDisabledControllersGo) {
  Engine e("controllers.keyboard.throttle.key=a\ncontrollers.mouse.throttle.axis=x\n"
           "controllers.keyboard2.enable=0\ncontrollers.keyboard2.throttle.key=b\n"
           "controllers.keyboard2.brakes.key=c\ncontrollers.monitor.enable=0");
  ASSERT_EQ(e.engine.GetControllerCount(), 2);
  RControl *throttle = e.engine.GetControl(RCTL_THROTTLE);
  ASSERT_NE(throttle, nullptr);
  // Both controllers define the throttle, and mouse comes later in the file. keyboard2 comes later
  // still, but being disabled it neither takes the throttle nor fills the brakes slot.
  EXPECT_EQ(throttle->GetOwner(), e.engine.FindController("mouse"));
  EXPECT_EQ(e.engine.GetControl(RCTL_BRAKES), nullptr);
  EXPECT_EQ(e.engine.FindController("keyboard2"), nullptr);
  EXPECT_EQ(e.engine.FindController("monitor"), nullptr);
}

TEST(RControllerEngineLoadDeathTest, ADuplicateNameIsFatal) {
  // In this style the child process runs the test again from its start, so it creates its own
  // folder and file before it reaches the load.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vtest::TempDir dir;
  // Written out as raw text so that the file really holds two blocks of the same name.
  vtest::WriteFileBytes(dir.file("dup.ini"), "controllers\n{\n  keyboard\n  {\n    enable=1\n  }\n"
                                             "  keyboard\n  {\n    enable=1\n  }\n}\n");
  EXPECT_EXIT(
      {
        QInfo info(dir.file("dup.ini").c_str());
        RControllerEngine engine;
        engine.Load(&info, "controllers");
      },
      testing::ExitedWithCode(1), "RControllerEngine: name 'keyboard' is seen more than once");
}

// One run goes through the whole path: key state, control, engine slot, context and car record.
// The keys stay held between the updates, which the release and typing checks further down depend
// on.
TEST(RControllerEngineUpdate, KeysReachTheSlotsTheCarRecordAndTheContext) {
  Engine e("controllers.keyboard.throttle.key=a\ncontrollers.keyboard.steerleft.key=left\n"
           "controllers.keyboard.steerright.key=right\ncontrollers.keyboard.horn.key=h\n"
           "controllers.keyboard.indicator_left.key=i\ncontrollers.keyboard.shiftup.key=u\n"
           "controllers.keyboard.shift_3.key=t");
  RKeyboardController::SetKeyDown('A', true);
  RKeyboardController::SetKeyDown(VK_KEY_LEFT, true);
  RKeyboardController::SetKeyDown('I', true);
  RKeyboardController::SetKeyDown('U', true);
  RKeyboardController::SetKeyDown('T', true);
  e.engine.Update(true);
  EXPECT_FLOAT_EQ(e.engine.GetControlValue(RCTL_THROTTLE), 1);
  EXPECT_FLOAT_EQ(RCTX->controls.value[RCTL_THROTTLE], 1);
  RCarControls cc;
  e.engine.GetCarControls(&cc);
  EXPECT_FLOAT_EQ(cc.throttle, 1);
  // Left is the positive direction, so a held left key with the right one up gives +1.
  EXPECT_FLOAT_EQ(cc.steer, 1);
  EXPECT_FLOAT_EQ(cc.indicatorLeft, 1);
  EXPECT_FLOAT_EQ(cc.brakes, 0); // unassigned
  // The gear controls ride in the record, where the gearbox reads them by
  // their slots.
  EXPECT_FLOAT_EQ(cc.shiftUp, 1);
  // shift is indexed from 0, so shift_3 is element 2 and slot RCTL_SHIFT_1 + 2.
  EXPECT_FLOAT_EQ(cc.shift[2], 1);
  EXPECT_FLOAT_EQ(cc.Slot(RCTL_SHIFTUP), 1);
  EXPECT_FLOAT_EQ(cc.Slot(RCTL_SHIFT_1 + 2), 1);
  EXPECT_FLOAT_EQ(cc.Slot(RCTL_SHIFTDOWN), 0);
  EXPECT_FLOAT_EQ(cc.Slot(RCTL_THROTTLE), cc.throttle);

  // The car asks for a release; typing into the console reads no keys.
  RCTX->RequireRelease(RCTL_THROTTLE); // no hook: nothing happens
  // A is still held, so the throttle has to read 0 from here until the engine has seen the key up.
  e.engine.RequireRelease(RCTL_THROTTLE);
  e.engine.Update(true);
  EXPECT_FLOAT_EQ(RCTX->controls.value[RCTL_THROTTLE], 0);
  // While typing, held keys read as up. That keeps the horn at 0, and it also counts as the
  // release the throttle is waiting for, although A was never let go.
  RKeyboardController::SetTyping(true);
  RKeyboardController::SetKeyDown('H', true);
  e.engine.Update(true);
  EXPECT_FLOAT_EQ(e.engine.GetControlValue(RCTL_HORN), 0);
  RKeyboardController::SetTyping(false);
  e.engine.Update(true);
  EXPECT_FLOAT_EQ(e.engine.GetControlValue(RCTL_HORN), 1);
  EXPECT_FLOAT_EQ(e.engine.GetControlValue(RCTL_THROTTLE), 1); // released once meanwhile

  e.engine.SetControlValue(RCTL_HORN, 0.25f);
  // The write reaches the context at once, with no Update in between.
  EXPECT_FLOAT_EQ(RCTX->controls.value[RCTL_HORN], 0.25f);
  e.engine.SetControlValue(RCTL_BRAKES, 1); // unassigned: nothing
  EXPECT_FLOAT_EQ(e.engine.GetControlValue(RCTL_BRAKES), 0);
}

// The lock is taken from the controller that owns the steering slot: mouse with 900, not keyboard
// with 240, though both are loaded. A steerLock of 0 means that no controller supplies one.
TEST(RControllerEngineUpdate, TheSteeringControllersLockReachesTheCar) {
  {
    // The inner scope destroys this engine before the check that follows it, which expects the
    // lock in the context to be back at 0.
    Engine e("controllers.keyboard.throttle.key=a\ncontrollers.keyboard.lock=240\n"
             "controllers.mouse.steerleft.axis=x\ncontrollers.mouse.lock=900\n");
    e.engine.Update(true);
    EXPECT_FLOAT_EQ(RCTX->controls.steerLock, 900);
  }
  EXPECT_EQ(RCTX->controls.steerLock, 0); // the controllers are gone
  // Nothing on the steering slot: the car assumes its own default.
  Engine e("controllers.keyboard.throttle.key=a\ncontrollers.keyboard.lock=540\n");
  e.engine.Update(true);
  EXPECT_EQ(RCTX->controls.steerLock, 0);
}

// Counts are totals since the capture began, so each expected number includes the earlier prints.
// The capture is created ahead of the engine so that it covers the first step.
TEST(RControllerEngineUpdate, SafetyChangesArePrintedOnce) {
  ConsoleCapture console;
  Engine e("controllers.keyboard.enable=1");
  e.engine.Update(false); // the first step always reports
  EXPECT_EQ(console.Count("Safety changed to: SAFE"), 1);
  // Two bits are set, and the message lists a name for each.
  e.engine.SetSafetyMask(0x3);
  e.engine.Update(false);
  e.engine.Update(false);
  EXPECT_EQ(console.Count("#safety 3"), 1);
  EXPECT_EQ(console.Count("Safety changed to: Emergency button, Panic button\n"), 1);
  EXPECT_EQ(e.engine.GetSafety(), 3);
  EXPECT_EQ(RCTX->controls.safety, 3);
  // Makes the next Update print the state again although nothing changed, which raises the count
  // from 1 to 2.
  e.engine.ReportSafety();
  e.engine.Update(false);
  EXPECT_EQ(console.Count("Safety changed to: Emergency button, Panic button\n"), 2);

  // Ignoring the safety hides the fault, loudly, and reports the change once.
  {
    // The switch is restored when the scope ends. No Update follows, so the checks below still see
    // the result of the steps that ignored the safety word.
    RScopedValue ignoreSafety(RCTX->debugSwitches2, RCTX->debugSwitches2 | RDBG2_IGNORE_SAFETY);
    e.engine.Update(false);
    e.engine.Update(false);
  }
  EXPECT_EQ(e.engine.GetSafety(), 0);
  // One print is from the very first step and one from the change to 0. The second ignoring step
  // adds nothing.
  EXPECT_EQ(console.Count("Safety changed to: SAFE"), 2);
  EXPECT_EQ(console.Count("IGNORING SAFETY FLAGS 0x3"), 1);
}

// Pressing shiftup turns free shifting off, and pressing a watched gear key turns it on again. U
// stays held to the end, yet C still switches the mode, so a key that is merely held does not
// decide it.
TEST(RControllerEngineUpdate, ShiftModeFollowsTheLastShifterMoved) {
  Engine e("global.free_shifting=1\ncontrollers.keyboard.shiftup.key=u\ncontrollers.keyboard.shift_"
           "3.key=c\n"
           "controllers.keyboard.shift_8.key=e");
  RCTX->stepPhase = RPHASE_16MS;
  // stepPhase belongs to the shared context and would leak into later tests, so it is reset even
  // if an assertion ends this one early.
  RScopeExit endPhase([] { RCTX->stepPhase = 0; });
  e.engine.Update(true);
  EXPECT_TRUE(e.engine.IsFreeShifting());
  RKeyboardController::SetKeyDown('U', true);
  e.engine.Update(true);
  EXPECT_FALSE(e.engine.IsFreeShifting());
  EXPECT_FALSE(RCTX->controls.freeShifting);
  RKeyboardController::SetKeyDown('E', true); // shift_8 is not watched
  e.engine.Update(true);
  EXPECT_FALSE(e.engine.IsFreeShifting());
  RKeyboardController::SetKeyDown('C', true);
  // The press of C is not lost in a step outside the 16 ms phase: with the key still held, the
  // next step inside the phase picks it up.
  RCTX->stepPhase = 0; // only every 16 ms
  e.engine.Update(true);
  EXPECT_FALSE(e.engine.IsFreeShifting());
  RCTX->stepPhase = RPHASE_16MS;
  e.engine.Update(true);
  EXPECT_TRUE(e.engine.IsFreeShifting());
  EXPECT_TRUE(RCTX->controls.freeShifting);
}

// The u and j keys give the two shift slots a control but are never pressed here, so the up and
// down values come from the lever alone.
TEST(RControllerEngineUpdate, FourButtonsWorkASequentialLever) {
  Engine e("global.gearbox_c2=1\ncontrollers.keyboard.generic1.key=a\ncontrollers.keyboard."
           "generic2.key=b\n"
           "controllers.keyboard.generic3.key=c\ncontrollers.keyboard.generic4.key=d\n"
           "controllers.keyboard.shiftup.key=u\ncontrollers.keyboard.shiftdown.key=j");
  PGearLever *lever = e.engine.GetShiftState();
  ASSERT_NE(lever, nullptr);
  EXPECT_TRUE(e.engine.GetFlags() & RControllerEngine::GEARBOX_C2);
  // The rows form one continuous sequence, since each starts in the state the previous one left. C
  // gives + and A gives -, and both drop back to D on release. A and D together select R without a
  // shift. Still holding D does not leave R; it has to be released and pressed again to reach N.
  struct Step {
    const char *keys; // held this step
    const char *state;
    float up, down;
  } steps[] = {
      {"", "N", 0, 0}, {"C", "+", 1, 0},  {"C", "+", 1, 0}, {"", "D", 0, 0}, {"A", "-", 0, 1},
      {"", "D", 0, 0}, {"AD", "R", 0, 0}, {"D", "R", 0, 0}, {"", "R", 0, 0}, {"D", "N", 0, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "keys '" << s.keys << "' to " << s.state);
    // Clearing and setting again happens between updates, so a key listed in two rows running,
    // such as C, looks held to the engine and not pressed twice.
    RKeyboardController::ClearKeys();
    for (const char *k = s.keys; *k; k++) RKeyboardController::SetKeyDown(*k, true);
    e.engine.Update(true);
    EXPECT_STREQ(lever->GetStateName(), s.state);
    EXPECT_FLOAT_EQ(e.engine.GetControlValue(RCTL_SHIFTUP), s.up);
    EXPECT_FLOAT_EQ(RCTX->controls.value[RCTL_SHIFTUP], s.up);
    EXPECT_FLOAT_EQ(e.engine.GetControlValue(RCTL_SHIFTDOWN), s.down);
  }
}

} // namespace
