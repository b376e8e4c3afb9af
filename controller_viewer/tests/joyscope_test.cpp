// The viewer's logic against a fake controller and a recording view.
#include "fake_joy.h"
#include "joyscope.h"

#include <gtest/gtest.h>

namespace {

// Keeps the last state per control but each error box in order, so tests can check both the final
// display and the sequence of messages.
struct RecordingView : JoyScopeView {
  std::map<int, bool> enabled; // absent: as the dialog starts
  std::map<int, std::string> texts;
  std::vector<std::string> boxes; // "caption/text"
  bool timerStopped = false;

  void EnableItem(int id, bool enable) override { enabled[id] = enable; }
  void SetItemText(int id, const char *text) override { texts[id] = text; }
  void ErrorBox(const char *caption, const char *text) override {
    boxes.push_back(std::string(caption) + "/" + text);
  }
  void StopTimer() override { timerStopped = true; }
  // A control that was never touched counts as disabled, the same as one disabled explicitly.
  bool Enabled(int id) const {
    auto it = enabled.find(id);
    return it != enabled.end() && it->second;
  }
};

const std::string NOT_FOUND = "Error/Controller not found or no controllers found at all";
const std::string INIT_FAILED = "Error/Error Initializing DirectInput";
const std::string READ_FAILED = "Error/Error Reading Input State";

// The scope holds pointers to the world and the view, so it is declared after them: members are
// built in this order and destroyed in reverse, and the scope goes first.
struct JoyScopeTest : ::testing::Test {
  FakeJoyWorld world;
  RecordingView view;
  JoyScope scope{&view, FakeFactory(&world)};
};

// Each case gets its own world, view and scope, so no enabled field carries over. One slider
// object lights both slider fields. In the last case the range is refused for Z, at index 2: Z and
// the RX after it stay dark, yet Init succeeds.
TEST_F(JoyScopeTest, AxisObjectsEnableTheirFields) {
  using T = JoyAxisType;
  struct Case {
    const char *name;
    FakeDeviceSetup setup;
    std::vector<bool> lit; // per axis field: X Y Z Rx Ry Rz S0 S1
  };
  const std::vector<Case> cases = {
      {"all", {ALL_AXES}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"no z axis", {{T::X, T::Y, T::RZ}}, {1, 1, 0, 0, 0, 1, 0, 0}},
      {"one slider lights both", {{T::X, T::Slider}}, {1, 0, 0, 0, 0, 0, 1, 1}},
      {"none", {{}}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"range refused stops the walk", {{T::X, T::Y, T::Z, T::RX}, 0, 2}, {1, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeJoyWorld w;
    w.devices = {c.setup};
    RecordingView v;
    JoyScope s(&v, FakeFactory(&w));
    ASSERT_TRUE(s.Init());
    // Value and label of an axis are checked as a pair; lit uses the same order as AXIS_FIELDS.
    for (size_t f = 0; f < AXIS_FIELDS.size(); f++) {
      EXPECT_EQ(v.Enabled(AXIS_FIELDS[f].first), c.lit[f]) << "value " << AXIS_FIELDS[f].first;
      EXPECT_EQ(v.Enabled(AXIS_FIELDS[f].second), c.lit[f]) << "label " << AXIS_FIELDS[f].second;
    }
    EXPECT_TRUE(w.acquired); // the dialog starts active
    EXPECT_TRUE(v.boxes.empty());
  }
}

// The fake's numbers reach the fields unscaled. Of the four hat entries only the first is shown,
// so the 1, 2 and 3 must not appear anywhere.
TEST_F(JoyScopeTest, TickShowsValuesHatAndButtons) {
  world.devices = {{ALL_AXES, 1}};
  ASSERT_TRUE(scope.Init());
  JoyState &s = world.state;
  s = JoyState{1, -2, 3, 1000, -1000, 0, {7, -7}, {27000, 1, 2, 3}, {}};
  s.rgbButtons[0] = s.rgbButtons[3] = JOY_BUTTON_DOWN;
  ASSERT_TRUE(scope.Tick());
  std::map<int, std::string> want = {
      {IDC_X_AXIS, "1"},    {IDC_Y_AXIS, "-2"},    {IDC_Z_AXIS, "3"},  {IDC_X_ROT, "1000"},
      {IDC_Y_ROT, "-1000"}, {IDC_Z_ROT, "0"},      {IDC_SLIDER0, "7"}, {IDC_SLIDER1, "-7"},
      {IDC_POV, "27000"},   {IDC_BUTTONS, "0 3 "},
  };
  // Comparing the whole map also proves that no other control received a text.
  EXPECT_EQ(view.texts, want);

  s.rgdwPOV[0] = JOY_POV_CENTERED;
  s.rgbButtons[0] = s.rgbButtons[3] = 0;
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(view.texts[IDC_POV], "-1");
  EXPECT_EQ(view.texts[IDC_BUTTONS], "none pressed");
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_FALSE(view.timerStopped);
}

TEST_F(JoyScopeTest, WithoutHatThePovFieldStaysEmpty) {
  world.devices = {{{JoyAxisType::X}, 0}};
  ASSERT_TRUE(scope.Init());
  // The state reports a direction although the controller was set up with no hats. The field
  // follows the hat count, not the state.
  world.state.rgdwPOV[0] = 9000;
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(view.texts[IDC_POV], "");
  EXPECT_EQ(view.texts[IDC_BUTTONS], "none pressed");
}

// Any result of the poll, read or acquire chain other than success or lost input ends the tick
// with one box, a stopped timer and false.
TEST_F(JoyScopeTest, ReadFailureShowsTheMessageAndEnds) {
  struct Case {
    const char *name;
    std::deque<JoyResult> poll, state, acquire;
  };
  const std::vector<Case> cases = {
      {"poll fails", {JoyResult::Failed}, {}, {}},
      {"read fails", {}, {JoyResult::Failed}, {}},
      {"acquire after lost input fails", {}, {JoyResult::InputLost}, {JoyResult::Failed}},
      {"acquire fails after repeated loss",
       {},
       {JoyResult::InputLost},
       {JoyResult::InputLost, JoyResult::InputLost, JoyResult::Failed}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeJoyWorld w;
    w.devices = {{ALL_AXES, 1}};
    RecordingView v;
    JoyScope s(&v, FakeFactory(&w));
    ASSERT_TRUE(s.Init());
    // Queued only after Init, because Init acquires the device itself and would otherwise use up
    // the first acquire result.
    w.pollResults = c.poll, w.stateResults = c.state, w.acquireResults = c.acquire;
    EXPECT_FALSE(s.Tick());
    EXPECT_EQ(v.boxes, std::vector<std::string>{READ_FAILED});
    EXPECT_TRUE(v.timerStopped);
    // Looks for the key, not for an empty text, since even writing "" would mean the failed state
    // was displayed.
    EXPECT_EQ(v.texts.count(IDC_X_AXIS), 0u) << "nothing shown from a failed read";
  }
}

// The first tick leaves 11 in the buffer. The second loses the input, acquires twice (lost, then
// ok) and does not read again, so it still shows 11. The third reads normally and shows 22.
TEST_F(JoyScopeTest, LostInputIsAcquiredAgainAndTheBufferShown) {
  world.devices = {{ALL_AXES, 1}};
  ASSERT_TRUE(scope.Init());
  world.state.lX = 11;
  ASSERT_TRUE(scope.Tick());
  world.state.lX = 22;
  world.stateResults = {JoyResult::InputLost};
  world.acquireResults = {JoyResult::InputLost, JoyResult::Ok};
  // Init has already acquired the device, so the attempts of this tick are counted as a
  // difference.
  int before = world.acquires;
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(world.acquires - before, 2);
  EXPECT_EQ(view.texts[IDC_X_AXIS], "11") << "the tick shows the buffer as it stands";
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(view.texts[IDC_X_AXIS], "22");
  EXPECT_TRUE(view.boxes.empty());
}

// With 100000 losses queued, the tick has to give up after fewer than 100 attempts. Giving up is
// not an error: it returns true without a box, and a later tick can try again.
TEST_F(JoyScopeTest, InputLostForeverDoesNotHangTheTick) {
  world.devices = {{ALL_AXES, 1}};
  ASSERT_TRUE(scope.Init());
  world.stateResults = {JoyResult::InputLost};
  world.acquireResults.assign(100000, JoyResult::InputLost);
  int before = world.acquires;
  EXPECT_TRUE(scope.Tick());
  EXPECT_GT(world.acquires - before, 0);
  EXPECT_LT(world.acquires - before, 100);
  EXPECT_TRUE(view.boxes.empty());
}

// A missing controller produces two boxes, the specific one first and then the general one. If the
// input system itself fails, no search takes place and only the general one appears.
TEST_F(JoyScopeTest, NoControllerToOpen) {
  struct Case {
    const char *name;
    bool inputFails;
    std::vector<FakeDeviceSetup> devices;
    int index;
    std::vector<std::string> boxes;
  };
  const std::vector<Case> cases = {
      {"no controllers", false, {}, 0, {NOT_FOUND, INIT_FAILED}},
      {"index beyond the controllers", false, {{ALL_AXES}}, 1, {NOT_FOUND, INIT_FAILED}},
      {"negative index", false, {{ALL_AXES}}, -1, {NOT_FOUND, INIT_FAILED}},
      {"only one that can't open", false, {{ALL_AXES, 0, -1, true}}, 0, {NOT_FOUND, INIT_FAILED}},
      {"input system fails", true, {{ALL_AXES}}, 0, {INIT_FAILED}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeJoyWorld w;
    w.inputFails = c.inputFails;
    w.devices = c.devices;
    RecordingView v;
    JoyScope s(&v, FakeFactory(&w));
    EXPECT_FALSE(s.Select(c.index));
    EXPECT_EQ(v.boxes, c.boxes);
    EXPECT_FALSE(s.HasDevice());
    // True means the timer may go on; without a device there is nothing to read and nothing to
    // report.
    EXPECT_TRUE(s.Tick()) << "a tick without a device reads nothing";
  }
}

TEST_F(JoyScopeTest, SelectionSkipsControllersThatFailToOpen) {
  FakeDeviceSetup broken{ALL_AXES, 0, -1, true};
  world.devices = {{ALL_AXES}, broken, {{JoyAxisType::X}}, {ALL_AXES}};
  // Position 1 can't be opened, so the search moves on to position 2, while Index() keeps the 1
  // that was asked for.
  ASSERT_TRUE(scope.Select(1));
  EXPECT_EQ(world.opened, 2);
  EXPECT_EQ(scope.Index(), 1);
  // Succeeds although just three of the four controllers open, so positions count the broken ones
  // too.
  ASSERT_TRUE(scope.Select(3));
  EXPECT_EQ(world.opened, 3);
  EXPECT_TRUE(view.boxes.empty());
}

// Goes from a controller with all axes and a hat to one with X alone. What the first one enabled
// has to be disabled again, and its hat text cleared.
TEST_F(JoyScopeTest, ReselectionReleasesFirstAndResetsTheFields) {
  world.devices = {{ALL_AXES, 1}, {{JoyAxisType::X}, 0}};
  ASSERT_TRUE(scope.Init());
  world.state.rgdwPOV[0] = 4500;
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(view.texts[IDC_POV], "4500");
  ASSERT_TRUE(scope.Select(1));
  // A peak of 1 proves the old device was released before the new one was created; the other order
  // would reach 2.
  EXPECT_EQ(world.maxDevicesAlive, 1);
  EXPECT_EQ(world.maxInputsAlive, 1);
  EXPECT_TRUE(view.Enabled(IDC_X_AXIS_TEXT));
  EXPECT_FALSE(view.Enabled(IDC_Z_AXIS_TEXT));
  EXPECT_FALSE(view.Enabled(IDC_Z_AXIS));
  EXPECT_FALSE(view.Enabled(IDC_SLIDER1_TEXT));
  EXPECT_EQ(view.texts[IDC_POV], "") << "no hat on this controller";
  // The world still reports 4500 for the hat, so this tick checks that the hat count of the new
  // controller is used and not that of the old one.
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(view.texts[IDC_POV], "");
  scope.Release();
  EXPECT_EQ(world.devicesAlive, 0);
  EXPECT_EQ(world.inputsAlive, 0);
}

TEST_F(JoyScopeTest, UpdatesOnlyWhileActive) {
  world.devices = {{ALL_AXES}};
  ASSERT_TRUE(scope.Init());
  world.state.lY = 5;
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(view.texts[IDC_Y_AXIS], "5");

  scope.Activate(false);
  EXPECT_FALSE(world.acquired);
  world.state.lY = 6;
  // The unchanged read count shows that an inactive tick doesn't touch the device at all, rather
  // than reading and dropping the result. It still returns true, so the timer keeps running.
  int reads = world.reads;
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(world.reads, reads);
  EXPECT_EQ(view.texts[IDC_Y_AXIS], "5");

  scope.Activate(true);
  EXPECT_TRUE(world.acquired);
  ASSERT_TRUE(scope.Tick());
  EXPECT_EQ(view.texts[IDC_Y_AXIS], "6");

  // A controller chosen while inactive stays unacquired until activation.
  scope.Activate(false);
  ASSERT_TRUE(scope.Select(0));
  EXPECT_FALSE(world.acquired);
  EXPECT_TRUE(view.boxes.empty());
}

} // namespace
