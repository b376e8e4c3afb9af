// Finding the controls file and its fall-back.
#include "engine/testing/rcontrolstest.h"

#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/testing/rtesthost.h"
#include "vendax/app/tests/joy_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A data tree as the working folder, a home folder inside it, and the main
// settings naming the controls files.
struct Tree {
  // The relative paths need dir to be the working folder already, which holds because members are
  // built before this body runs. The settings file must be written before the QInfo that reads it
  // is created.
  explicit Tree(const std::string &fallback,
                const std::string &mainLines = "controllers.keyboard.horn.key=h") {
    std::filesystem::create_directories("data/controls");
    std::filesystem::create_directories("home");
    // Has to be read before the setenv below replaces it; the destructor puts it back.
    oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dir.file("home").c_str(), 1);
    vtest::WriteFileBytes("data/controls/main.ini", RInfoText(mainLines));
    vtest::WriteFileBytes("velkor.ini",
                          RInfoText("ini.controls=main.ini\nini.controls_fallback=" + fallback));
    settings = std::make_unique<QInfo>("velkor.ini");
    RCTX->info = settings.get();
  }
  ~Tree() {
    // The context holds a plain pointer to settings, so it is cleared here, before the members are
    // destroyed.
    RCTX->info = nullptr;
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("VK_CONTROLS_DIR");
  }
  // Declared first and so destroyed last: the folder outlives the settings object that was read
  // from it.
  vtest::TempDir dir{true};
  std::string oldHome;
  std::unique_ptr<QInfo> settings;
};

const char *const FALLBACK_LINES = "controllers.keyboard.throttle.key=a";

// Horn is only in main.ini and throttle only in spare.ini, so finding both shows that the two
// files are combined and the main one is not replaced.
TEST(RControlsFile, TheFallBackAnswersKeysTheFileLacks) {
  Tree t("spare.ini");
  vtest::WriteFileBytes("data/controls/spare.ini", RInfoText(FALLBACK_LINES));
  vtest::MessageCapture mc;
  RControllerEngine engine;
  ASSERT_TRUE(engine.LoadControllers());
  EXPECT_NE(engine.GetControl(RCTL_HORN), nullptr);
  EXPECT_NE(engine.GetControl(RCTL_THROTTLE), nullptr);
  EXPECT_TRUE(mc.contains("Controls: fall back to 'data/controls/spare.ini'")) << mc.all();
}

TEST(RControlsFile, EnvironmentReferencesMustStayInsideTheDataOrHomeFolder) {
  vtest::TempDir outside;
  // The file exists and holds a valid throttle line, so a missing throttle control below means the
  // path was refused, not that nothing was there to read.
  vtest::WriteFileBytes(outside.file("evil.ini"), RInfoText(FALLBACK_LINES));
  {
    Tree t("%VK_CONTROLS_DIR%/evil.ini");
    // Set after the Tree exists, which is early enough because the reference is resolved in
    // LoadControllers. The Tree's destructor unsets it, so the next block starts without it.
    setenv("VK_CONTROLS_DIR", outside.path().c_str(), 1);
    vtest::MessageCapture mc;
    RControllerEngine engine;
    engine.LoadControllers();
    EXPECT_EQ(engine.GetControl(RCTL_THROTTLE), nullptr);
    EXPECT_TRUE(mc.contains("lies outside the data and home folders")) << mc.all();
  }
  {
    Tree t("%VK_CONTROLS_DIR%/mine.ini");
    vtest::WriteFileBytes("home/mine.ini", RInfoText(FALLBACK_LINES));
    // The same kind of reference, now pointing into the tree's home folder, is accepted.
    setenv("VK_CONTROLS_DIR", t.dir.file("home").c_str(), 1);
    RControllerEngine engine;
    engine.LoadControllers();
    EXPECT_NE(engine.GetControl(RCTL_THROTTLE), nullptr);
  }
  {
    Tree t("missing.ini"); // ignored
    RControllerEngine engine;
    // A fall-back that can't be found costs only its own keys: horn from main.ini still loads.
    engine.LoadControllers();
    EXPECT_NE(engine.GetControl(RCTL_HORN), nullptr);
    EXPECT_EQ(engine.GetControl(RCTL_THROTTLE), nullptr);
  }
}

} // namespace

namespace {

// The shipped default drives a car from the keyboard alone.
TEST(RControlsFile, TheShippedDefaultDrivesWithTheKeyboard) {
  // Read from the source folder and passed straight to Load, so no Tree or fall-back file can
  // supply a key that the default lacks.
  QInfo info((std::string(RTestHost::GetSourceDir()) + "/data/controls/default.ini").c_str());
  ASSERT_TRUE(info.FileExists());
  vtest::MessageCapture mc;
  RControllerEngine engine;
  engine.Load(&info, "controllers");
  EXPECT_EQ(mc.count(), 0u) << mc.all();
  ASSERT_EQ(engine.GetControllerCount(), 1);
  EXPECT_STREQ(engine.GetController(0)->GetTypeName(), "keyboard");
  const int driving[] = {RCTL_STEERLEFT, RCTL_STEERRIGHT, RCTL_THROTTLE, RCTL_BRAKES,
                         RCTL_SHIFTUP,   RCTL_SHIFTDOWN,  RCTL_CLUTCH,   RCTL_HANDBRAKE};
  for (int slot : driving) {
    ASSERT_NE(engine.GetControl(slot), nullptr) << slot;
    // 0 is what a control without a usable key returns, so a slot driven by something other than a
    // key would fail here too.
    EXPECT_NE(engine.GetControl(slot)->GetKey(), 0) << slot;
  }
}

} // namespace

namespace {

// Loads a file, saves it and compares the result key by key. Keys the engine doesn't know, such as
// global.stale, are gone afterwards, and settings the file never gave, such as free_shifting and
// max_torque, are written with the values in use.
TEST(RControlsFile, SavingRewritesTheControllersAsLoaded) {
  jtest::ForceDeviceScope scope;
  jtest::VirtualStick stick;
  ASSERT_NE(stick.joy, nullptr);
  Tree t("",
         "global.gearbox_c2=1\nglobal.stale=5\ncontrollers.mouse.pov_yaw.axis=x\n"
         "controllers.keyboard.lock=300\ncontrollers.keyboard.throttle.key=a\n"
         "controllers.keyboard.throttle.make_analog=1\ncontrollers.keyboard.throttle.sensitivity_"
         "rise=5\n"
         "controllers.wheeljoystick.index=" +
             std::to_string(stick.Index()) +
             "\n"
             "controllers.wheeljoystick.force_feedback=1\ncontrollers.wheeljoystick.friction=100\n"
             "controllers.wheeljoystick.stick_friction=1000\ncontrollers.wheeljoystick.steerleft."
             "axis=x\n"
             "controllers.wheeljoystick.brakes.min=1000\ncontrollers.wheeljoystick.brakes.max=0\n"
             "controllers.wheeljoystick.brakes.axis=z");
  {
    // The engine is destroyed before the file is read again, so the checks depend only on what was
    // saved. The Tree has to stay alive, since the path is relative to its folder.
    RControllerEngine engine;
    ASSERT_TRUE(engine.LoadControllers());
    ASSERT_EQ(engine.GetControllerCount(), 3);
    ASSERT_TRUE(engine.SaveControls());
  }
  QInfo saved("data/controls/main.ini");
  EXPECT_FALSE(saved.PathExists("global.stale"));
  EXPECT_EQ(saved.GetInt("global.gearbox_c2"), 1);
  // The default of -1 tells a written 0 from a key that is absent. The same goes for the index and
  // brakes.min checks.
  EXPECT_EQ(saved.GetInt("global.free_shifting", -1), 0);
  EXPECT_FLOAT_EQ(saved.GetFloat("controllers.keyboard.lock"), 300);
  // The device's own settings move from wheeljoystick, the name in the loaded file, to joystick0.
  EXPECT_EQ(saved.GetInt("controllers.joystick0.index", -1), 0);
  EXPECT_STREQ(saved.GetStringTemp("controllers.joystick0.name"), "Test Wheel");
  EXPECT_EQ(saved.GetInt("controllers.joystick0.force_feedback"), 1);
  EXPECT_EQ(saved.GetInt("controllers.joystick0.max_torque"), 20);
  EXPECT_EQ(saved.GetInt("controllers.joystick0.friction"), 100);
  EXPECT_EQ(saved.GetInt("controllers.joystick0.stick_friction"), 1000);
  EXPECT_STREQ(saved.GetStringTemp("controllers.keyboard.throttle.key"), "a");
  EXPECT_EQ(saved.GetInt("controllers.keyboard.throttle.make_analog"), 1);
  EXPECT_FLOAT_EQ(saved.GetFloat("controllers.keyboard.throttle.sensitivity_rise"), 5);
  EXPECT_STREQ(saved.GetStringTemp("controllers.mouse.pov_yaw.axis"), "x");
  // Controls go under their controller's own name; an inverted range is
  // written normalised with the flag.
  EXPECT_STREQ(saved.GetStringTemp("controllers.wheeljoystick.steerleft.axis"), "x");
  EXPECT_EQ(saved.GetInt("controllers.wheeljoystick.brakes.min", -1), 0);
  EXPECT_EQ(saved.GetInt("controllers.wheeljoystick.brakes.max"), 1000);
  EXPECT_EQ(saved.GetInt("controllers.wheeljoystick.brakes.negate"), 1);
}

} // namespace
