// The viewer's dialogs with a fake controller, on the test run's display.
#include "fake_joy.h"
#include "joyselectdialog.h"
#include "wx_support.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

namespace {

// Caption and text joined by a slash, as the captured boxes are compared. They have to match
// JoyScope's wording exactly.
const std::string NOT_FOUND = "Error/Controller not found or no controllers found at all";
const std::string INIT_FAILED = "Error/Error Initializing DirectInput";
const std::string READ_FAILED = "Error/Error Reading Input State";

struct JoyScopeDialogTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(WxStart()) << "no display";
    // The preset answer is shared by the whole process, so it is put back both before and after
    // each test; otherwise one test's index would leak into the next.
    JoySetSelectAnswer(1, "0");
  }
  void TearDown() override { JoySetSelectAnswer(1, "0"); }
  FakeJoyWorld world;
  BoxCapture boxes;
};

TEST_F(JoyScopeDialogTest, ShowsTheControllerUntilClosed) {
  using T = JoyAxisType;
  // Three axes, one slider and one hat; Z, RX and RY are left out so their fields must stay
  // disabled.
  world.devices = {{{T::X, T::Y, T::RZ, T::Slider}, 1}};
  // Filled by position: lX -1000, lY 250, lRz 999, first slider 1 and first hat 18000, which is
  // south.
  world.state = JoyState{-1000, 250, 0, 0, 0, 999, {1, 0}, {18000}, {}};
  world.state.rgbButtons[0] = world.state.rgbButtons[3] = JOY_BUTTON_DOWN;
  JoyScopeDialog dlg(nullptr, FakeFactory(&world));
  EXPECT_EQ(dlg.GetTitle(), "Joyscope v2.1 (DX8)");
  EXPECT_EQ(ItemText(&dlg, IDC_X_AXIS_TEXT), "X Axis:");
  EXPECT_FALSE(ItemEnabled(&dlg, IDC_X_AXIS)) << "fields start disabled";

  // ReadState writes the buttons last, so once their text is there the other fields have been
  // updated too.
  int result = RunModal(dlg, [&] { return ItemText(&dlg, IDC_BUTTONS) == "0 3 "; });
  EXPECT_EQ(result, JOY_END_CLOSED);
  EXPECT_FALSE(dlg.TimerRunning());
  // The single slider axis is expected to enable both slider fields.
  for (int id : {IDC_X_AXIS, IDC_X_AXIS_TEXT, IDC_Y_AXIS, IDC_Y_AXIS_TEXT, IDC_Z_ROT,
                 IDC_Z_ROT_TEXT, IDC_SLIDER0, IDC_SLIDER0_TEXT, IDC_SLIDER1, IDC_SLIDER1_TEXT})
    EXPECT_TRUE(ItemEnabled(&dlg, id)) << id;
  for (int id : {IDC_Z_AXIS, IDC_Z_AXIS_TEXT, IDC_X_ROT, IDC_X_ROT_TEXT, IDC_Y_ROT, IDC_Y_ROT_TEXT})
    EXPECT_FALSE(ItemEnabled(&dlg, id)) << id;
  EXPECT_EQ(ItemText(&dlg, IDC_X_AXIS), "-1000");
  EXPECT_EQ(ItemText(&dlg, IDC_Y_AXIS), "250");
  EXPECT_EQ(ItemText(&dlg, IDC_Z_AXIS), "0") << "disabled fields show their value too";
  EXPECT_EQ(ItemText(&dlg, IDC_Z_ROT), "999");
  EXPECT_EQ(ItemText(&dlg, IDC_SLIDER0), "1");
  EXPECT_EQ(ItemText(&dlg, IDC_POV), "18000");
  EXPECT_TRUE(boxes.Boxes().empty());
  // Ending the modal loop does not close the controller; it stays open until Release or the
  // dialog's destructor.
  EXPECT_EQ(world.devicesAlive, 1);
  dlg.Scope().Release();
  EXPECT_EQ(world.devicesAlive, 0);
}

TEST_F(JoyScopeDialogTest, NothingPressedAndCentredHat) {
  world.devices = {{ALL_AXES, 1}};
  // Set explicitly, because the zeroed state would mean a hat held north and show "0".
  world.state.rgdwPOV[0] = JOY_POV_CENTERED;
  JoyScopeDialog dlg(nullptr, FakeFactory(&world));
  int result = RunModal(dlg, [&] { return ItemText(&dlg, IDC_BUTTONS) == "none pressed"; });
  EXPECT_EQ(result, JOY_END_CLOSED);
  EXPECT_EQ(ItemText(&dlg, IDC_POV), "-1");
}

TEST_F(JoyScopeDialogTest, ReadFailureShowsTheMessageAndEnds) {
  world.devices = {{ALL_AXES}};
  int ticks = 0;
  JoyScopeDialog dlg(nullptr, FakeFactory(&world));
  int result = RunModal(dlg, [&] {
    // Waits for a first read, then queues one failure. The counter keeps later calls from queueing
    // it again, and since the lambda returns false throughout, the failed read is what ends the
    // dialog.
    if (world.reads > 0 && ticks++ == 0) world.stateResults = {JoyResult::Failed};
    return false;
  });
  EXPECT_EQ(result, JOY_END_FAILED);
  EXPECT_FALSE(dlg.TimerRunning());
  EXPECT_EQ(boxes.Boxes(), std::vector<std::string>{READ_FAILED});
}

// With no devices scripted, Open reports that none was found and Reopen adds its own message,
// which gives two boxes in that order.
TEST_F(JoyScopeDialogTest, NoControllerEndsAtOnce) {
  JoyScopeDialog dlg(nullptr, FakeFactory(&world));
  int result = RunModal(dlg, [] {
    ADD_FAILURE() << "the dialog ran without a controller";
    return true;
  });
  EXPECT_EQ(result, JOY_END_FAILED);
  EXPECT_FALSE(dlg.IsShown());
  EXPECT_EQ(boxes.Boxes(), (std::vector<std::string>{NOT_FOUND, INIT_FAILED}));
}

TEST_F(JoyScopeDialogTest, SelectingAnIndexBeyondTheControllersEnds) {
  world.devices = {{ALL_AXES}};
  // The only controller has index 0, so index 1 starts the search past the end and no device is
  // made.
  JoySetSelectAnswer(1, "1");
  JoyScopeDialog dlg(nullptr, FakeFactory(&world));
  bool pressed = false;
  int result = RunModal(dlg, [&] {
    if (!pressed && world.reads > 0) {
      // Set before the press, because the handler runs error boxes and the condition must not
      // press a second time if it is called meanwhile.
      pressed = true;
      PressButton(&dlg, IDC_SELECT);
    }
    return false;
  });
  EXPECT_EQ(result, JOY_END_FAILED);
  EXPECT_EQ(boxes.Boxes(), (std::vector<std::string>{NOT_FOUND, INIT_FAILED}));
  // Select stores the index before it tries to open, so the failed choice remains.
  EXPECT_EQ(dlg.Scope().Index(), 1);
}

TEST_F(JoyScopeDialogTest, SelectingAnotherControllerOpensIt) {
  world.devices = {{ALL_AXES}, {{JoyAxisType::X}}};
  JoySetSelectAnswer(1, "1");
  JoyScopeDialog dlg(nullptr, FakeFactory(&world));
  int phase = 0;
  int result = RunModal(dlg, [&] {
    if (phase == 0 && world.reads > 0) {
      phase = 1;
      EXPECT_TRUE(ItemEnabled(&dlg, IDC_Z_AXIS_TEXT));
      PressButton(&dlg, IDC_SELECT);
      // Changed only after the switch, so "42" can appear only through a read from the newly
      // opened controller.
      world.state.lX = 42;
      return false;
    }
    return phase == 1 && ItemText(&dlg, IDC_X_AXIS) == "42";
  });
  EXPECT_EQ(result, JOY_END_CLOSED);
  EXPECT_EQ(world.opened, 1);
  // The first controller had a Z axis and the second has none, so Open must have cleared the old
  // fields.
  EXPECT_FALSE(ItemEnabled(&dlg, IDC_Z_AXIS_TEXT));
  EXPECT_TRUE(ItemEnabled(&dlg, IDC_X_AXIS_TEXT));
  EXPECT_TRUE(boxes.Boxes().empty());
  // Reopen releases the old device before it creates the new one, so two are never alive together.
  EXPECT_EQ(world.maxDevicesAlive, 1);
}

// Runs in phases: 0 waits for a read and deactivates the dialog, 1 checks after a pause that
// nothing was read and activates it again, 2 waits for the new value.
TEST_F(JoyScopeDialogTest, InactiveDialogStopsUpdating) {
  world.devices = {{ALL_AXES}};
  JoyScopeDialog dlg(nullptr, FakeFactory(&world));
  int phase = 0, readsWhenInactive = 0;
  auto since = std::chrono::steady_clock::now();
  int result = RunModal(dlg, [&] {
    if (phase == 0) {
      if (world.reads == 0) return false;
      SendActivate(&dlg, false);
      EXPECT_FALSE(world.acquired);
      readsWhenInactive = world.reads;
      // Changed while inactive, so any stray tick would show 77 in the field that must still read
      // "0".
      world.state.lZ = 77;
      since = std::chrono::steady_clock::now();
      phase = 1;
      return false;
    }
    // Several timer periods pass without a read.
    if (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(200)) return false;
    if (phase == 1) {
      EXPECT_EQ(world.reads, readsWhenInactive);
      EXPECT_EQ(ItemText(&dlg, IDC_Z_AXIS), "0");
      SendActivate(&dlg, true);
      EXPECT_TRUE(world.acquired);
      phase = 2;
    }
    return ItemText(&dlg, IDC_Z_AXIS) == "77";
  });
  EXPECT_EQ(result, JOY_END_CLOSED);
}

// Each case starts with index 9, so a result of 9 shows that Cancel left it alone. Parsing skips
// the leading blank of " 17 " and stops at the trailing one, and "abc" gives 0.
TEST_F(JoyScopeDialogTest, SelectDialogAnswers) {
  struct Case {
    int result;
    const char *text;
    int wantResult, wantIndex;
  } cases[] = {
      {1, "2", 1, 2},
      {1, "abc", 1, 0},
      {1, " 17 ", 1, 17},
      {0, "5", 0, 9},
  };
  for (const Case &c : cases) {
    int index = 9;
    JoySelectDialog dlg(nullptr, &index);
    EXPECT_EQ(dlg.GetTitle(), "Select controller");
    EXPECT_EQ(static_cast<wxTextCtrl *>(dlg.FindWindow(IDC_INDEX))->GetValue(), "0");
    // The dialog is not modal here, so Finish stores the result and Answer reads it back.
    EXPECT_EQ(dlg.Answer(c.result, c.text), c.wantResult) << c.text;
    EXPECT_EQ(index, c.wantIndex) << c.text;
  }
  // Closing the window counts as OK with the index unchanged.
  int index = 4;
  JoySelectDialog dlg(nullptr, &index);
  // Puts a different number in the field, so that reading it on close would turn the index into 8.
  static_cast<wxTextCtrl *>(dlg.FindWindow(IDC_INDEX))->ChangeValue("8");
  dlg.Close();
  EXPECT_EQ(dlg.GetReturnCode(), 1);
  EXPECT_EQ(index, 4);
  // Headless, the preset answer is taken at once.
  JoySetSelectAnswer(1, "3");
  EXPECT_EQ(JoyAskControllerIndex(nullptr, &index), 1);
  EXPECT_EQ(index, 3);
}

} // namespace
