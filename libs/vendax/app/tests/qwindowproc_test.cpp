/*
 * Sends platform messages to QWindowProc() and checks the events it puts in the queue. Send()
 * addresses the shell's native window, and Drain() takes out what has been queued so far, in
 * order. The procedure remembers things between messages, such as the last press, the pointer
 * window and a pending dead key, so the order of the sends matters. Time and modifier keys are set
 * by hand through Clock() and QAppSetModifiers(), and stay as they are until set again.
 */
#include "apptest.h"

#include "platform/window/pmessage.h"

namespace {

using apptest::AppTest;
using apptest::Clock;
using apptest::Drain;
using apptest::Recorder;
using apptest::Types;

class WindowProcTest : public AppTest {
protected:
  void Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    PMessage m;
    m.window = Native();
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    QWindowProc(m);
  }
  // The release message of a button has the number after its press message, hence down + 1.
  void Click(uint32_t down, int x, int y) {
    Send(down, 0, PPointLParam(x, y));
    Send(down + 1, 0, PPointLParam(x, y));
  }
  void Key(int vk, int scan = 0) {
    Send(PWM_KEYDOWN, uintptr_t(vk), PKeyLParam(scan, false, false));
  }
};

TEST_F(WindowProcTest, DoubleClickWithin300Milliseconds) {
  Add("button", nullptr, 10, 10, 50, 20);
  Clock() += 100;
  Click(PWM_LBUTTONDOWN, 20, 15);
  Clock() += 250;
  Click(PWM_LBUTTONDOWN, 20, 15);
  // 7 and 8 come from the pointer entering the button. The second press, 250 ms after the first,
  // queues a normal press (4) and then the double click (50), before its release (5).
  EXPECT_EQ(Types(Drain()), (std::vector<int>{7, 8, 4, 5, 4, 50, 5}));

  // 350 ms after the last press: no double click, and the time is taken over.
  Clock() += 350;
  Click(PWM_LBUTTONDOWN, 20, 15);
  EXPECT_EQ(Types(Drain()), (std::vector<int>{4, 5}));
  // Measured from the single press just before; 299 ms is still inside the limit.
  Clock() += 299;
  Click(PWM_LBUTTONDOWN, 20, 15);
  EXPECT_EQ(Types(Drain()), (std::vector<int>{4, 50, 5}));

  // Another button is a fresh press.
  Clock() += 100;
  // Only 100 ms have passed, but the button differs, so no 50 is queued. The event's key holds the
  // button number, 3 for the right one.
  Click(PWM_RBUTTONDOWN, 20, 15);
  std::vector<QEvent> right = Drain();
  EXPECT_EQ(Types(right), (std::vector<int>{4, 5}));
  EXPECT_EQ(right[0].key, 3);
}

TEST_F(WindowProcTest, MotionBetweenPressesCancelsTheDoubleClick) {
  Add("button", nullptr, 10, 10, 50, 20);
  Clock() += 100;
  Click(PWM_LBUTTONDOWN, 20, 15);
  Send(PWM_MOUSEMOVE, 0, PPointLParam(20, 15)); // same place: kept
  Clock() += 100;
  Click(PWM_LBUTTONDOWN, 20, 15);
  EXPECT_EQ(Types(Drain()), (std::vector<int>{7, 8, 4, 5, 6, 4, 50, 5}));
  Clock() += 400;
  Click(PWM_LBUTTONDOWN, 20, 15);
  // One pixel of movement is enough to cancel, although the next press comes only 100 ms later.
  Send(PWM_MOUSEMOVE, 0, PPointLParam(21, 15));
  Clock() += 100;
  Click(PWM_LBUTTONDOWN, 21, 15);
  for (int t : Types(Drain())) EXPECT_NE(t, QEVENT_DOUBLE_CLICK);
}

TEST_F(WindowProcTest, PointerEventsAreRelativeToTheirTargetWithEnterAndLeave) {
  Recorder *a = Add("a", nullptr, 10, 10, 50, 20);
  Recorder *b = Add("b", nullptr, 100, 50, 50, 20);
  Send(PWM_MOUSEMOVE, 0, PPointLParam(15, 12));
  Send(PWM_MOUSEMOVE, 0, PPointLParam(120, 60));
  std::vector<QEvent> e = Drain();
  // Each change of window queues enter (7) for the new one, leave (8) for the old one, then the
  // motion. The first leave has no target because the pointer was in no window before.
  ASSERT_EQ(Types(e), (std::vector<int>{7, 8, 6, 7, 8, 6}));
  EXPECT_EQ(e[0].target, a);
  EXPECT_EQ(e[1].target, nullptr);
  EXPECT_EQ(e[2].target, a);
  // The window's corner is subtracted: 15 - 10 = 5 and 12 - 10 = 2. nativeX keeps the position in
  // the native window.
  EXPECT_EQ(e[2].x, 5);
  EXPECT_EQ(e[2].y, 2);
  EXPECT_EQ(e[2].nativeX, 15);
  EXPECT_EQ(e[3].target, b);
  EXPECT_EQ(e[4].target, a);
  EXPECT_EQ(e[5].x, 20);
  EXPECT_EQ(e[5].y, 10);

  // The capture window gets everything, in its own coordinates.
  wm_->SetMouseCapture(a);
  // The point lies outside both windows, yet the capture makes a the pointer window, so enter and
  // leave are queued. 200 - 10 gives 190.
  Send(PWM_MOUSEMOVE, 0, PPointLParam(200, 100));
  e = Drain();
  ASSERT_EQ(Types(e), (std::vector<int>{7, 8, 6}));
  EXPECT_EQ(e[2].target, a);
  EXPECT_EQ(e[2].x, 190);
  EXPECT_EQ(e[2].y, 90);
}

TEST_F(WindowProcTest, ARemovedPointerWindowIsForgotten) {
  Recorder *a = Add("a", nullptr, 10, 10, 50, 20);
  Add("b", nullptr, 100, 50, 50, 20);
  Send(PWM_MOUSEMOVE, 0, PPointLParam(15, 12));
  ASSERT_EQ(wm_->GetPointerWindow(), a);
  // Deletes a while the pointer is in it. If the manager kept the pointer, the next motion would
  // queue a leave event for a deleted window.
  owned_.erase(owned_.begin());
  EXPECT_EQ(wm_->GetPointerWindow(), nullptr);
  Drain();
  Send(PWM_MOUSEMOVE, 0, PPointLParam(120, 60));
  std::vector<QEvent> e = Drain();
  ASSERT_EQ(Types(e), (std::vector<int>{7, 8, 6}));
  EXPECT_EQ(e[1].target, nullptr);
}

TEST_F(WindowProcTest, KeysGoToTheFocusWindowWithModifierBits) {
  Recorder *field = Add("field", nullptr, 30, 40, 50, 20);
  Key('S');
  std::vector<QEvent> e = Drain();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].target, shell_.get()) << "no focus: the window at (0, 0)";
  EXPECT_EQ(e[0].key, 'S');

  field->SetFocus();
  Drain();
  QAppSetModifiers(QKEY_SHIFT | QKEY_CTRL | 0x4);
  Key('S');
  Send(PWM_KEYUP, 'S', PKeyLParam(0, true, true));
  QAppSetModifiers(QKEY_ALT);
  Key(QK_F1 + 10);
  e = Drain();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].type, QEVENT_KEY_PRESS);
  // The modifiers sit above the key code: 0x50000 for shift and ctrl, plus 0x53 for 'S'. The extra
  // bit 0x4 is dropped.
  EXPECT_EQ(e[0].key, 0x50053);
  EXPECT_EQ(e[0].target, field);
  // Key events carry the pointer position too, relative to their target: the pointer is at (0, 0)
  // and the field at (30, 40).
  EXPECT_EQ(e[0].x, -30);
  EXPECT_EQ(e[0].y, -40);
  EXPECT_EQ(e[1].type, QEVENT_KEY_RELEASE);
  EXPECT_EQ(e[1].key, 0x50053);
  EXPECT_EQ(e[2].key, 0x8007A);
}

TEST_F(WindowProcTest, BothEnterKeysAre13) {
  Key(13, PSCAN_ENTER);
  Key(0x6C, PSCAN_KEYPAD_ENTER); // whatever the word says, the scan code decides
  Key(0x6C, 0x1D);
  std::vector<QEvent> e = Drain();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].key, 13);
  EXPECT_EQ(e[1].key, 13);
  EXPECT_EQ(e[2].key, 0x6C);
}

TEST_F(WindowProcTest, DeadKeysComposeThroughTheWindowProcedure) {
  QAppSetModifiers(QKEY_ALT);
  // The dead key is queued as a press of its own and also remembered. The E that follows becomes
  // the single code 264, which converts to 0xE9, an e with acute accent in Latin-1.
  Send(PWM_SYSKEYDOWN, 0xDE, PKeyLParam(0x28, false, false));
  QAppSetModifiers(0);
  Key('E');
  std::vector<QEvent> e = Drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].key, QKEY_ALT | 0xDE);
  EXPECT_EQ(e[1].key, 264);
  EXPECT_EQ((unsigned char)QKeyToASCII(e[1].key), 0xE9);
}

TEST_F(WindowProcTest, AltF4ClosesAndShellMessages) {
  QAppSetModifiers(QKEY_ALT);
  Send(PWM_SYSKEYDOWN, QK_F4);
  std::vector<QEvent> e = Drain();
  ASSERT_EQ(Types(e), (std::vector<int>{QEVENT_KEY_PRESS, QEVENT_CLOSE}));
  EXPECT_EQ(e[0].key, QKEY_ALT | QK_F4);
  EXPECT_EQ(e[1].target, shell_.get());

  QAppSetModifiers(QKEY_ALT | QKEY_SHIFT);
  // Neither Alt+Shift+F4 nor plain F4 closes; both are ordinary key presses.
  Send(PWM_SYSKEYDOWN, QK_F4);
  QAppSetModifiers(0);
  Send(PWM_KEYDOWN, QK_F4);
  EXPECT_EQ(Types(Drain()), (std::vector<int>{QEVENT_KEY_PRESS, QEVENT_KEY_PRESS}));

  Send(PWM_ACTIVATEAPP, 1);
  Send(PWM_ACTIVATEAPP, 0);
  Send(PWM_CLOSE);
  Send(PWM_QUIT);
  Send(PWM_PAINT);
  EXPECT_EQ(QWindowProc(PMessage{Native(), PWM_SYSCOMMAND, PSC_SCREENSAVE, 0}), 0);
  e = Drain();
  // Both activation messages give 31, close and quit give 105. The paint message and the screen
  // saver command queue nothing.
  ASSERT_EQ(Types(e), (std::vector<int>{31, 31, 105, 105}));
  for (auto &ev : e) EXPECT_EQ(ev.target, shell_.get());
}

TEST_F(WindowProcTest, WheelHasNoTargetAndReachesNoWindow) {
  Send(PWM_MOUSEWHEEL, PWheelWParam(-120));
  std::vector<QEvent> e = Drain();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, QEVENT_WHEEL);
  // The wheel's delta is stored in both x and y, in place of a position.
  EXPECT_EQ(e[0].x, -120);
  EXPECT_EQ(e[0].y, -120);
  EXPECT_EQ(e[0].target, nullptr);
  EXPECT_FALSE(wm_->ProcessEvent(&e[0]));
}

} // namespace
