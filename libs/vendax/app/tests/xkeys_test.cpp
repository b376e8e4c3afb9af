// Real key presses on the X display, made by xdotool through XTest, arrive
// as the toolkit's key codes.
#include "apptest.h"

#include "vendax/core/tests/support.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>

namespace {

using apptest::AppTest;

constexpr int QK_NUMLOCK = 144;

class RealKeysTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    if (IsSkipped()) return;
    std::string out;
    if (!getenv("DISPLAY") || vtest::RunCommand("command -v xdotool", &out) != 0)
      GTEST_SKIP() << "needs an X display and xdotool";
  }

  // Key-down codes as the application's step finishes them: the modifier
  // keys themselves set the word the later keys carry.
  std::vector<int> TakeKeyDowns(size_t wanted) {
    std::vector<int> downs;
    int modifiers = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (downs.size() < wanted && std::chrono::steady_clock::now() < end) {
      if (!QEventPending()) {
        SDL_Delay(5);
        continue;
      }
      QEvent e;
      QEventNext(&e);
      int low = e.key & 0xFFFF;
      int bit = low == QK_SHIFT  ? QKEY_SHIFT
                : low == QK_CTRL ? QKEY_CTRL
                : low == QK_ALT  ? QKEY_ALT
                                 : 0;
      if (e.type == QEVENT_KEY_PRESS) modifiers |= bit;
      if (e.type == QEVENT_KEY_RELEASE) modifiers &= ~bit;
      QAppSetModifiers(modifiers);
      // xdotool toggles Num Lock itself to type a keypad digit.
      if (e.type == QEVENT_KEY_PRESS && low != QK_NUMLOCK) downs.push_back(low | modifiers);
    }
    return downs;
  }
};

TEST_F(RealKeysTest, XKeyPressesBecomeVirtualKeyCodes) {
  SDL_Window *sw = Native()->GetSDLWindow();
  ASSERT_NE(sw, nullptr);
  SDL_ShowWindow(sw);
  SDL_RaiseWindow(sw);
  SDL_SetWindowInputFocus(sw);
  // Let the window be mapped and focused before typing into it.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(SDL_GetWindowFlags(sw) & SDL_WINDOW_INPUT_FOCUS) &&
         std::chrono::steady_clock::now() < end) {
    QEventPumpMessages();
    SDL_Delay(10);
    SDL_SetWindowInputFocus(sw);
  }
  ASSERT_TRUE(SDL_GetWindowFlags(sw) & SDL_WINDOW_INPUT_FOCUS)
      << "the window never got the keyboard";
  apptest::Drain();

  std::string out;
  ASSERT_EQ(vtest::RunCommand("xdotool key --delay 20 a shift+a Return KP_Enter Tab F11 ctrl+s "
                              "KP_7 semicolon Escape 2>&1",
                              &out),
            0)
      << out;
  // A modifier key carries its own bit once the step has taken it.
  std::vector<int> expected = {
      'A',    QKEY_SHIFT | QK_SHIFT, QKEY_SHIFT | 'A', QK_ENTER, QK_ENTER, QK_TAB,
      QK_F11, QKEY_CTRL | QK_CTRL,   QKEY_CTRL | 'S',  103,      0xBA,     QK_ESCAPE};
  std::vector<int> got = TakeKeyDowns(expected.size());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(QKeyToASCII(got.size() > 2 ? got[2] : 0), 'A');
}

} // namespace
