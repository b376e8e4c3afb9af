// Spinners: wrap and carry, formatting, buttons and typed digits through the
// window manager. Check boxes: toggles on release, shortcut, tick pixels.
#include "platform/gl/pgl.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qspinner.h"
#include "vendax/app/tests/appkeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using appkeys::KeyFor;

// Spinners and check boxes are driven through the window manager by queued mouse events and typed
// keys, and judged by the spinner's edit text, the stored values and the events recorded on the
// way. Record copies each event into Seen and returns false, so normal handling goes on. Field 0
// is the rightmost one of a spinner, and carries run from it to the left. Make has to come before
// Text or Click on a spinner's buttons, and it clears Seen so that creation leaves no trace.
std::vector<QEvent> &Seen() {
  static std::vector<QEvent> seen;
  return seen;
}
bool Record(QEvent *e) {
  Seen().push_back(*e);
  return false;
}

class SpinnerTest : public appkeys::AppKeysTest {
protected:
  // The base fixture may skip the test, and then there may be no application to give a procedure
  // to.
  void SetUp() override {
    AppKeysTest::SetUp();
    if (IsSkipped()) return;
    a_->SetEventProc(Record);
  }
  // The widgets go while the application still exists, and Record is taken out before the base
  // fixture tears down.
  void TearDown() override {
    spinner_.reset();
    check_.reset();
    if (a_) a_->SetEventProc(nullptr);
    AppKeysTest::TearDown();
  }
  // The fixture keeps ownership; a second call replaces the spinner and leaves the earlier pointer
  // dangling.
  QSpinner *Make() {
    QRect r{20, 20, 120, 20};
    spinner_ = std::make_unique<QSpinner>(a_->GetShell(), &r);
    Settle();
    Seen().clear();
    return spinner_.get();
  }
  // Seen is not cleared here, so the caller can look for the click that results.
  void Click(QWindow *w) {
    for (int type : {QEVENT_BUTTON_PRESS, QEVENT_BUTTON_RELEASE}) {
      QEvent e;
      e.type = type, e.key = 1, e.x = 2, e.y = 2, e.target = w;
      QEventPush(&e);
    }
    Settle();
  }
  std::string Text() const { return spinner_->GetEdit()->GetText(); }

  std::unique_ptr<QSpinner> spinner_;
  std::unique_ptr<QCheck> check_;
};

TEST_F(SpinnerTest, DefaultsCountTo99AndWrapCarries) {
  QSpinner *s = Make();
  EXPECT_EQ(Text(), "0");
  EXPECT_STREQ(s->ClassName(), "QWindow");
  s->SetValue(0, 99);
  // Without WRAP the value stops at the top: 99 stays 99.
  Click(s->GetUpButton());
  EXPECT_EQ(Text(), "99");
  // The click travels on as the spinner's own.
  int clicks = 0;
  // Record sees other events as well, so only clicks whose target is the spinner itself are
  // counted.
  for (QEvent &e : Seen()) clicks += e.type == QEVENT_CLICK && e.target == s;
  EXPECT_EQ(clicks, 1);

  s->SetFlags(QSpinner::WRAP);
  Click(s->GetUpButton());
  EXPECT_EQ(Text(), "0");
  EXPECT_EQ(s->GetValue(1), 1) << "carried into the field that is not shown";
  // Going down from 0 borrows: field 0 becomes 99 and the 1 carried before is taken back.
  Click(s->GetDownButton());
  EXPECT_EQ(Text(), "99");
  EXPECT_EQ(s->GetValue(1), 0);
  s->SetFlags(0);
  // Without WRAP a value below the range is held at 0.
  s->SetValue(0, -5);
  EXPECT_EQ(Text(), "0");
  s->SetValue(5, 3); // no such field
  EXPECT_EQ(s->GetStep(3), 0);
}

TEST_F(SpinnerTest, ThreeFieldClockWithLeadingZerosAndCarry) {
  QSpinner *s = Make();
  s->SetFlags(QSpinner::LEADING_ZEROS | QSpinner::WRAP);
  s->SetFieldCount(3);
  // The maximum is exclusive: with 60 the last value is 59, and with 24 it is 23.
  s->SetMax(0, 60);
  s->SetMax(1, 60);
  s->SetMax(2, 24);
  s->SetValue(2, 23);
  s->SetValue(1, 59);
  s->SetValue(0, 59);
  EXPECT_EQ(Text(), "23:59:59");
  // The carry runs through all three fields: 59 + 1 reaches 60 and becomes 0, the minutes do the
  // same, and 23 + 1 reaches 24 and becomes 0.
  s->Increment(0, 1);
  EXPECT_EQ(Text(), "00:00:00");
  s->Decrement(0, 1);
  EXPECT_EQ(Text(), "23:59:59");

  // Typing over a digit and releasing the key parses every field again.
  s->SetValue(2, 12);
  s->SetValue(1, 30);
  s->SetValue(0, 5);
  EXPECT_EQ(Text(), "12:30:05");
  a_->GetWindowManager()->SetFocus(s->GetEdit());
  Settle();
  EXPECT_EQ(s->GetActiveField(), 2);
  // The cursor starts on the first digit, so 0 replaces the 1 of "12". It then moves on, and the 9
  // below replaces the 2.
  Key(KeyFor('0'));
  EXPECT_EQ(Text(), "02:30:05");
  EXPECT_EQ(s->GetValue(2), 2);
  Key(KeyFor('9')); // "09" is fine
  EXPECT_EQ(s->GetValue(2), 9);
  Key(36);          // Home
  Key(KeyFor('7')); // "79" is past 23: it wraps to 0 and carries nowhere shown
  EXPECT_EQ(Text(), "00:30:05");

  // The buttons act on the field under the cursor.
  s->MoveCursorToField(1);
  EXPECT_EQ(s->GetActiveField(), 1);
  Click(s->GetUpButton());
  EXPECT_EQ(Text(), "00:31:05");
  s->MoveCursorToField(0);
  Click(s->GetDownButton());
  EXPECT_EQ(Text(), "00:31:04");
}

TEST_F(SpinnerTest, FormattingFollowsTheStep) {
  struct Case {
    // The step decides how many decimals show: 0.1 gives one, 0.05 two. Further digits are cut,
    // not rounded, so 9.95 shows as "9.9". Leading zeros pad to the width of the largest value:
    // two digits below 100, three below 1000.
    double step, value, max;
    int flags;
    const char *text;
  } cases[] = {
      {1, 2.5, 100, 0, "2"},
      {0.1, 2.5, 100, 0, "2.5"},
      {0.05, 2.5, 100, 0, "2.50"},
      {1, 5, 100, QSpinner::LEADING_ZEROS, "05"},
      {1, 5, 1000, QSpinner::LEADING_ZEROS, "005"},
      {0.5, 3, 10, 0, "3.0"},
      {1, 99.7, 100, 0, "99"},
      {0.1, 9.95, 10, 0, "9.9"},
  };
  QSpinner *s = Make();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    s->SetFlags(c.flags);
    // The limit is set before the value, so 99.7 meets its own maximum of 100 and not the 10 of
    // the row before.
    s->SetMax(0, c.max);
    s->SetStep(0, c.step);
    s->SetValue(0, c.value);
    EXPECT_EQ(Text(), c.text);
  }
  std::string t = "2.500000";
  QSpinnerFormatToStep(1, &t);
  EXPECT_EQ(t, "2");
  t = "12";
  // The function only shortens: text without a decimal point gets none added.
  QSpinnerFormatToStep(0.1, &t);
  EXPECT_EQ(t, "12");
}

TEST_F(SpinnerTest, LargeStepOnlyWhenSeparate) {
  QSpinner *s = Make();
  s->SetStep(0, 1);
  s->SetBigStep(0, 10);
  // Without the flag the big step of 10 has no effect, and the value goes up by 1.
  s->Increment(0, 1);
  EXPECT_EQ(Text(), "1");
  s->SetFlags(QSpinner::SEPARATE_BIG_STEP);
  s->SetBigStep(0, 10);
  s->Increment(0, -1); // the sign of the amount is ignored
  EXPECT_EQ(Text(), "11");
  // The big step applies downwards too: 11 - 10 = 1.
  s->Decrement(0, 1);
  EXPECT_EQ(Text(), "1");
}

TEST_F(SpinnerTest, CheckBoxTogglesOnReleaseAnywhereAndByShortcut) {
  QRect r{20, 80, 10, 10};
  check_ = std::make_unique<QCheck>(a_->GetShell(), &r, "Lights");
  QCheck *c = check_.get();
  EXPECT_STREQ(c->ClassName(), "check");
  // The width follows the label plus 20 pixels for the box, not the 10 in the rectangle.
  EXPECT_EQ(c->GetWidth(), int(a_->GetSystemFont()->GetWidth("Lights")) + 20);
  Settle();
  Seen().clear();
  // Press and release are settled separately, so that the pressed state and the mouse capture can
  // be seen in between.
  QEvent press;
  press.type = QEVENT_BUTTON_PRESS, press.key = 1, press.x = 3, press.y = 3, press.target = c;
  QEventPush(&press);
  Settle();
  EXPECT_TRUE(c->IsPressed());
  EXPECT_EQ(a_->GetWindowManager()->GetMouseCapture(), c);
  // Released far outside: still a toggle.
  QEvent release;
  release.type = QEVENT_BUTTON_RELEASE, release.key = 1, release.x = 300, release.y = 300,
  release.target = c;
  QEventPush(&release);
  Settle();
  EXPECT_EQ(c->GetState(), 1);
  EXPECT_EQ(a_->GetWindowManager()->GetMouseCapture(), nullptr);
  int clicks = 0;
  for (QEvent &e : Seen()) clicks += e.type == QEVENT_CLICK && e.target == c;
  EXPECT_EQ(clicks, 1);

  // A release without a press is not taken.
  EXPECT_FALSE(c->ButtonRelease(1, 0, 0));
  // The shortcut works without the focus; other keys, Tab too, are not taken.
  c->SetShortcut('L', 0);
  c->SetEventType(0x200);
  Seen().clear();
  // The box is ticked at this point, so the shortcut clears it, and the event carries the type set
  // above instead of a click.
  Key('L');
  EXPECT_EQ(c->GetState(), 0);
  bool custom = false;
  for (QEvent &e : Seen()) custom |= e.type == 0x200 && e.target == c;
  EXPECT_TRUE(custom);
  EXPECT_FALSE(c->KeyPress(QK_TAB, 0, 0));
  // The higher bit is dropped: 0x101 reads back as 1.
  c->SetState(0x101);
  EXPECT_EQ(c->GetState(), 1);
}

TEST_F(SpinnerTest, CheckBoxPaintsItsTick) {
  QRect r{40, 120, 16, 16};
  check_ = std::make_unique<QCheck>(a_->GetShell(), &r, "");
  QCheck *c = check_.get();
  QCanvas *cv = a_->GetShell()->GetCanvas();
  ASSERT_NE(cv, nullptr);
  cv->Select();
  // GL counts rows from the bottom, hence 600 - 1 - y for a shell 600 high: y 129 reads row 470.
  // The bytes are packed as 0xRRGGBB without alpha, and the back buffer is read, so no swap is
  // needed.
  auto pixel = [&](int x, int y) {
    uint8_t p[4];
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(x, 600 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  c->Paint(nullptr);
  EXPECT_EQ(pixel(40 + 5, 120 + 9), 0xD4D0C8u) << "face without a tick";
  c->SetState(1);
  c->Paint(nullptr);
  for (auto [x, y] : {std::pair{4, 6}, {5, 11}, {6, 9}, {11, 4}, {10, 6}})
    EXPECT_EQ(pixel(40 + x, 120 + y), 0u) << x << "," << y;
  // One pixel right of the tick's end at (11, 4) the face colour is still there, so the tick
  // doesn't spill over.
  EXPECT_EQ(pixel(40 + 12, 120 + 4), 0xD4D0C8u);
}

} // namespace
