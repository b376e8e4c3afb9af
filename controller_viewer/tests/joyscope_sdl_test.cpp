// The viewer's dialog reading an SDL virtual controller on the test run's
// display; the test keeps a screenshot of the dialog.
#include "sdljoyinput.h"
#include "wx_support.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

// A virtual controller held open by the test.
struct VirtualJoystick {
  // Stays -1 when nothing is attached, and is set back to -1 by a test that detaches the device
  // itself; the destructor then skips the detach.
  int index = -1;
  SDL_Joystick *joy = nullptr;
  // A failure at any step leaves joy null, with SDL_GetError holding the reason. The constructor
  // can't fail the test itself, so users of the struct assert on joy first.
  VirtualJoystick(int axes = 8, int buttons = 12, int hats = 1) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
    if (index >= 0) joy = SDL_JoystickOpen(index);
  }
  // Undoes the constructor in reverse: the handle is closed before its device goes away, and the
  // subsystem is left last. SDL counts the starts of a subsystem, so a second stick going away
  // doesn't shut it down for the first.
  ~VirtualJoystick() {
    if (joy) SDL_JoystickClose(joy);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // Axes are numbered from 0 in list order, and axes beyond the list keep their old value. Buttons
  // are written in full: those not in pressed are released. The 12 matches the constructor's
  // default button count.
  void Set(std::initializer_list<int16_t> axes, uint8_t hat, std::set<int> pressed) {
    int n = 0;
    for (int16_t v : axes) SDL_JoystickSetVirtualAxis(joy, n++, v);
    SDL_JoystickSetVirtualHat(joy, 0, hat);
    for (int b = 0; b < 12; b++) SDL_JoystickSetVirtualButton(joy, b, pressed.count(b) ? 1 : 0);
  }
};

// These ids are the keys of the maps Shown returns. The expected maps below need exactly the same
// ten keys, because comparing maps compares keys as well as values.
const int VALUE_IDS[] = {IDC_X_AXIS, IDC_Y_AXIS,  IDC_Z_AXIS,  IDC_X_ROT, IDC_Y_ROT,
                         IDC_Z_ROT,  IDC_SLIDER0, IDC_SLIDER1, IDC_POV,   IDC_BUTTONS};

// A control that doesn't exist yields the "<no control N>" text of ItemText, so it shows up as a
// mismatch and not as an empty field.
std::map<int, std::string> Shown(wxWindow *dlg) {
  std::map<int, std::string> m;
  for (int id : VALUE_IDS) m[id] = ItemText(dlg, id);
  return m;
}

// Copies the dialog's area of the screen into a PNG file.
bool SaveScreenshot(wxWindow *dlg, const std::string &path) {
  wxRect r = dlg->GetScreenRect();
  wxBitmap bmp(r.width, r.height, 24);
  {
    // The inner block ends the memory DC before the bitmap is saved; a bitmap should not be used
    // elsewhere while it is still selected into a DC.
    wxMemoryDC mem(bmp);
    wxScreenDC screen;
    if (!mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y)) return false;
  }
  // wxImage takes ownership of the handler, so it is added once per process and not deleted here.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return bmp.SaveFile(path, wxBITMAP_TYPE_PNG);
}

// The stick is attached when the fixture is constructed, before SetUp runs, and detached after
// TearDown. As the sole controller it has index 0, which is why "0" is the answer prepared for the
// selection.
struct JoyScopeSDLTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(WxStart()) << "no display";
    JoySetSelectAnswer(1, "0");
    ASSERT_NE(stick.joy, nullptr) << SDL_GetError();
    // Only the virtual controller may be attached here.
    ASSERT_EQ(SDL_NumJoysticks(), 1);
  }
  void TearDown() override { JoySetSelectAnswer(1, "0"); }
  VirtualJoystick stick;
  BoxCapture boxes;
};

// Works in phases driven by RunModal's timer: wait for the first set of values, let them paint and
// take the screenshot, change the stick, then wait for the second set. Values that never arrive
// end in the deadline's -99 and not in a hang.
TEST_F(JoyScopeSDLTest, ShowsTheValuesTheControllerReports) {
  const std::string shot = std::string(VELKOR_BINARY_DIR) + "/artifacts/joyscope_dialog.png";
  std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
  std::filesystem::remove(shot);

  // Raw values are shown on a scale of -1000 to 1000: 16384 of 32767 gives 500, 8192 gives 250,
  // and -1 is too small to show as anything but 0. The hat to the right is 90 degrees, shown as
  // 9000.
  stick.Set({32767, -32768, 0, 16384, -16384, -1, 8192, -8192}, SDL_HAT_RIGHT, {0, 3, 11});
  const std::map<int, std::string> first = {
      {IDC_X_AXIS, "1000"}, {IDC_Y_AXIS, "-1000"},    {IDC_Z_AXIS, "0"},    {IDC_X_ROT, "500"},
      {IDC_Y_ROT, "-500"},  {IDC_Z_ROT, "0"},         {IDC_SLIDER0, "250"}, {IDC_SLIDER1, "-250"},
      {IDC_POV, "9000"},    {IDC_BUTTONS, "0 3 11 "},
  };
  const std::map<int, std::string> second = {
      {IDC_X_AXIS, "-1000"}, {IDC_Y_AXIS, "1000"},
      {IDC_Z_AXIS, "100"},   {IDC_X_ROT, "0"},
      {IDC_Y_ROT, "0"},      {IDC_Z_ROT, "-100"},
      {IDC_SLIDER0, "0"},    {IDC_SLIDER1, "1000"},
      {IDC_POV, "-1"},       {IDC_BUTTONS, "none pressed"},
  };

  JoyScopeDialog dlg(nullptr, SDLJoyInput::Create);
  int phase = 0, settle = 0;
  std::map<int, std::string> seenFirst, seenSecond;
  bool saved = false;
  int result = RunModal(dlg, [&] {
    switch (phase) {
      case 0: // the set values arrive
        // The whole map is compared, so a dialog caught with just some fields updated simply waits
        // for the next step.
        if (Shown(&dlg) != first) return false;
        seenFirst = Shown(&dlg);
        phase = 1;
        return false;
      case 1: // a few rounds for the toolkit to paint them
        // Ten calls return here, about 100 ms at the timer's 10 ms, and the eleventh goes on.
        if (settle++ < 10) return false;
        dlg.Update();
        saved = SaveScreenshot(&dlg, shot);
        stick.Set({-32768, 32767, 3277, 0, 0, -3277, 0, 32767}, SDL_HAT_CENTERED, {});
        phase = 2;
        return false;
      default: // and change with the controller
        if (Shown(&dlg) != second) return false;
        seenSecond = Shown(&dlg);
        return true;
    }
  });
  EXPECT_EQ(result, JOY_END_CLOSED);
  EXPECT_EQ(seenFirst, first);
  EXPECT_EQ(seenSecond, second);
  for (const auto &[value, label] : {std::pair{IDC_X_AXIS, IDC_X_AXIS_TEXT},
                                     {IDC_Z_AXIS, IDC_Z_AXIS_TEXT},
                                     {IDC_Z_ROT, IDC_Z_ROT_TEXT},
                                     {IDC_SLIDER1, IDC_SLIDER1_TEXT}}) {
    EXPECT_TRUE(ItemEnabled(&dlg, value)) << value;
    EXPECT_TRUE(ItemEnabled(&dlg, label)) << label;
  }
  EXPECT_TRUE(boxes.Boxes().empty());

  // The screenshot shows the dialog, not an empty area.
  ASSERT_TRUE(saved);
  wxImage img;
  ASSERT_TRUE(img.LoadFile(shot, wxBITMAP_TYPE_PNG));
  EXPECT_EQ(img.GetSize(), dlg.GetSize());
  // Every second pixel in both directions is packed into one number. A blank area would give a
  // single colour, while text, frames and buttons give more than 8.
  std::set<uint32_t> colours;
  for (int y = 0; y < img.GetHeight(); y += 2)
    for (int x = 0; x < img.GetWidth(); x += 2)
      colours.insert(img.GetRed(x, y) << 16 | img.GetGreen(x, y) << 8 | img.GetBlue(x, y));
  EXPECT_GT(colours.size(), 8u);
}

TEST_F(JoyScopeSDLTest, FewerAxesLeaveTheirFieldsDisabled) {
  // The fixture's stick already holds index 0, so this one must come up as 1. Its inputs are set
  // directly because Set would also write a hat and 12 buttons it doesn't have.
  VirtualJoystick small(2, 2, 0); // second controller: x and y only, no hat
  ASSERT_EQ(small.index, 1);
  ASSERT_NE(small.joy, nullptr);
  SDL_JoystickSetVirtualAxis(small.joy, 1, 32767);
  SDL_JoystickSetVirtualButton(small.joy, 1, 1);

  JoySetSelectAnswer(1, "1");
  JoyScopeDialog dlg(nullptr, SDLJoyInput::Create);
  bool pressed = false;
  int result = RunModal(dlg, [&] {
    if (!pressed) {
      // Set before the press, so that a timer step arriving while the press is still being handled
      // doesn't press again.
      pressed = true;
      PressButton(&dlg, IDC_SELECT);
      return false;
    }
    return ItemText(&dlg, IDC_Y_AXIS) == "1000" && ItemText(&dlg, IDC_BUTTONS) == "1 ";
  });
  EXPECT_EQ(result, JOY_END_CLOSED);
  EXPECT_TRUE(ItemEnabled(&dlg, IDC_X_AXIS_TEXT));
  EXPECT_TRUE(ItemEnabled(&dlg, IDC_Y_AXIS_TEXT));
  for (int id : {IDC_Z_AXIS_TEXT, IDC_Z_AXIS, IDC_X_ROT_TEXT, IDC_SLIDER0_TEXT, IDC_SLIDER1})
    EXPECT_FALSE(ItemEnabled(&dlg, id)) << id;
  EXPECT_EQ(ItemText(&dlg, IDC_POV), "");
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(JoyScopeSDLTest, IndexOneWithOneControllerEnds) {
  JoySetSelectAnswer(1, "1");
  JoyScopeDialog dlg(nullptr, SDLJoyInput::Create);
  bool pressed = false;
  int result = RunModal(dlg, [&] {
    // Waits until the buttons field has text, which shows that the first controller was read,
    // before asking for one that doesn't exist. The step never returns true, so the dialog has to
    // end by itself.
    if (!pressed && ItemText(&dlg, IDC_BUTTONS) != "") {
      pressed = true;
      PressButton(&dlg, IDC_SELECT);
    }
    return false;
  });
  EXPECT_EQ(result, JOY_END_FAILED);
  EXPECT_EQ(boxes.Boxes(),
            (std::vector<std::string>{"Error/Controller not found or no controllers found at all",
                                      "Error/Error Initializing DirectInput"}));
}

TEST_F(JoyScopeSDLTest, UnpluggedControllerEndsWithTheReadError) {
  JoyScopeDialog dlg(nullptr, SDLJoyInput::Create);
  bool unplugged = false;
  int result = RunModal(dlg, [&] {
    if (!unplugged && ItemText(&dlg, IDC_BUTTONS) == "none pressed") {
      unplugged = true;
      // Detached while the handle is still open, as when a cable is pulled. Clearing the index
      // keeps the destructor from detaching it again; the handle is still closed there.
      SDL_JoystickDetachVirtual(stick.index);
      stick.index = -1;
    }
    return false;
  });
  EXPECT_TRUE(unplugged);
  EXPECT_EQ(result, JOY_END_FAILED);
  EXPECT_EQ(boxes.Boxes(), std::vector<std::string>{"Error/Error Reading Input State"});
}

} // namespace
