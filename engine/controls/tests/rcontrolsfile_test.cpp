// Finding the controls file and its fall-back.
#include "controlstest.h"

#include "engine/controls/rcontrol.h"
#include "engine/controls/rcontrollerengine.h"
#include "engine/testing/rtesthost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A data tree as the working folder, a home folder inside it, and the main
// settings naming the controls files.
struct Tree {
  explicit Tree(const std::string &fallback) {
    // These relative paths land in the temporary folder only because dir is built before this body
    // runs and, made with true, becomes the working folder.
    std::filesystem::create_directories("data/controls");
    std::filesystem::create_directories("home");
    oldHome = getenv("HOME") ? getenv("HOME") : "";
    // HOME points into the tree, so the home folder the engine compares paths with is the one made
    // here and not that of the user running the test.
    setenv("HOME", dir.file("home").c_str(), 1);
    vtest::WriteFileBytes("data/controls/main.ini", RInfoText("controllers.keyboard.horn.key=h"));
    vtest::WriteFileBytes("velkor.ini", RInfoText("ini.controls=main.ini\nini.controls_fallback=" + fallback));
    settings = std::make_unique<QInfo>("velkor.ini");
    RCTX->info = settings.get();
  }
  ~Tree() {
    // The context lets go of the settings before the members are destroyed, since settings is
    // deleted right after this body and RCTX would be left pointing at it.
    RCTX->info = nullptr;
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("VK_CONTROLS_DIR");
  }
  // Declared first and so destroyed last: the folder outlasts the settings read from it.
  vtest::TempDir dir{true};
  std::string oldHome;
  std::unique_ptr<QInfo> settings;
};

const char *const FALLBACK_LINES = "controllers.keyboard.throttle.key=a";

TEST(RControlsFile, TheFallBackAnswersKeysTheFileLacks) {
  Tree t("spare.ini");
  vtest::WriteFileBytes("data/controls/spare.ini", RInfoText(FALLBACK_LINES));
  vtest::MessageCapture mc;
  RControllerEngine engine;
  ASSERT_TRUE(engine.LoadControllers());
  // The horn is only in main.ini and the throttle only in spare.ini, so both being found proves
  // that the two files were combined.
  EXPECT_NE(engine.GetControl(RCTL_HORN), nullptr);
  EXPECT_NE(engine.GetControl(RCTL_THROTTLE), nullptr);
  EXPECT_TRUE(mc.contains("Controls: fall back to 'data/controls/spare.ini'")) << mc.all();
}

TEST(RControlsFile, EnvironmentReferencesMustStayInsideTheDataOrHomeFolder) {
  vtest::TempDir outside;
  vtest::WriteFileBytes(outside.file("evil.ini"), RInfoText(FALLBACK_LINES));
  {
    Tree t("%VK_CONTROLS_DIR%/evil.ini");
    // Set after the Tree has read velkor.ini, so the reference has to be expanded when the
    // controls are loaded.
    setenv("VK_CONTROLS_DIR", outside.path().c_str(), 1);
    vtest::MessageCapture mc;
    RControllerEngine engine;
    engine.LoadControllers();
    // evil.ini exists and would bind the throttle, so a null control means the file was refused
    // and not merely absent.
    EXPECT_EQ(engine.GetControl(RCTL_THROTTLE), nullptr);
    EXPECT_TRUE(mc.contains("lies outside the data and home folders")) << mc.all();
  }
  {
    Tree t("%VK_CONTROLS_DIR%/mine.ini");
    vtest::WriteFileBytes("home/mine.ini", RInfoText(FALLBACK_LINES));
    // The same kind of reference as above, now leading into the home folder, is accepted.
    setenv("VK_CONTROLS_DIR", t.dir.file("home").c_str(), 1);
    RControllerEngine engine;
    engine.LoadControllers();
    EXPECT_NE(engine.GetControl(RCTL_THROTTLE), nullptr);
  }
  {
    Tree t("missing.ini"); // ignored
    RControllerEngine engine;
    engine.LoadControllers();
    EXPECT_NE(engine.GetControl(RCTL_HORN), nullptr);
    EXPECT_EQ(engine.GetControl(RCTL_THROTTLE), nullptr);
  }
}

} // namespace

namespace {

// The shipped default drives a car from the keyboard alone.
TEST(RControlsFile, TheShippedDefaultDrivesWithTheKeyboard) {
  QInfo info((std::string(RTestHost::GetSourceDir()) + "/data/controls/default.ini").c_str());
  ASSERT_TRUE(info.FileExists());
  vtest::MessageCapture mc;
  RControllerEngine engine;
  // Loads straight from the shipped file, without the search, the fall-back or RCTX settings the
  // other tests use.
  engine.Load(&info, "controllers");
  EXPECT_EQ(mc.count(), 0u) << mc.all();
  ASSERT_EQ(engine.GetControllerCount(), 1);
  EXPECT_STREQ(engine.GetController(0)->GetTypeName(), "keyboard");
  const int driving[] = {RCTL_STEERLEFT, RCTL_STEERRIGHT, RCTL_THROTTLE, RCTL_BRAKES,
                         RCTL_SHIFTUP,   RCTL_SHIFTDOWN,  RCTL_CLUTCH,   RCTL_HANDBRAKE};
  for (int slot : driving) {
    // An assertion that ends the test, because the next line dereferences the control.
    ASSERT_NE(engine.GetControl(slot), nullptr) << slot;
    EXPECT_NE(engine.GetControl(slot)->GetKey(), 0) << slot;
  }
}

} // namespace
