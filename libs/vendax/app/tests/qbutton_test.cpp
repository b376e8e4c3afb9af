// Buttons click on a release inside only, queue their configured event, and
// answer shortcut keys; labels size themselves to their text or picture.
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies of the events that reached the event procedure, which comes after the windows; an event
// the button took is therefore missing here.
std::vector<QEvent> &Seen() {
  static std::vector<QEvent> seen;
  return seen;
}
bool Record(QEvent *e) {
  Seen().push_back(*e);
  return true;
}

class ButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    a_ = new QApp("buttontest", nullptr);
    a_->NoBC();
    QRect r{0, 0, 320, 240};
    a_->SetWindowRect(&r);
    ASSERT_TRUE(a_->Create());
    // The button covers 80 x 30 pixels at (20, 20) of the shell. The positions the tests send are
    // relative to the button, so (5, 5) is inside it.
    QRect br{20, 20, 80, 30};
    button_ = new QButton(a_->GetShell(), &br, "OK");
    a_->SetEventProc(Record);
    Settle();
  }
  void TearDown() override {
    delete button_;
    delete a_;
  }
  void Settle() {
    while (QEventPending()) a_->Step();
    Seen().clear();
  }
  // Steps until the queue is empty, so events the button queues in answer, such as its click, are
  // handled too before this returns.
  void Send(int type, int key, int x, int y) {
    QEvent e;
    e.type = type, e.key = key, e.x = x, e.y = y, e.target = button_;
    QEventPush(&e);
    while (QEventPending()) a_->Step();
  }
  // What the event procedure got, by type; focus changes left out.
  std::vector<int> Drain() {
    while (QEventPending()) a_->Step();
    std::vector<QEvent> kept;
    for (QEvent &e : Seen())
      if (e.type != QEVENT_FOCUS_IN && e.type != QEVENT_FOCUS_OUT) kept.push_back(e);
    // The filtered list replaces the log, so entry i of the returned types and Seen()[i] are the
    // same event. Tests rely on that to look up targets.
    Seen() = kept;
    std::vector<int> types;
    for (QEvent &e : Seen()) types.push_back(e.type);
    return types;
  }
  QApp *a_ = nullptr;
  QButton *button_ = nullptr;
};

TEST_F(ButtonTest, ClicksOnlyOnAReleaseInside) {
  // The last case sits on the edge: x 79 is the last column inside, while y 30 is the first row
  // below a button 30 pixels high.
  struct Case {
    const char *name;
    std::vector<std::pair<int, int>> moves; // pointer positions while held
    int releaseX, releaseY;
    bool clicks;
  } cases[] = {
      {"straight", {}, 5, 5, true},
      {"out and released outside", {{200, 5}}, 200, 5, false},
      {"out and back in", {{200, 5}, {10, 10}}, 10, 10, true},
      {"held inside, released outside", {}, 79, 30, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Seen().clear();
    Send(QEVENT_BUTTON_PRESS, 1, 5, 5);
    EXPECT_EQ(button_->GetPressState(), QButton::PRESSED_INSIDE);
    // The capture is what keeps motion and release coming to the button while the pointer is
    // outside it; the release must give it up again.
    EXPECT_EQ(a_->GetWindowManager()->GetMouseCapture(), button_);
    for (auto [x, y] : c.moves) Send(QEVENT_MOTION, 0, x, y);
    if (!c.moves.empty()) {
      // 80 is the button's width, and the y values used all lie inside, so x alone decides: 200 is
      // outside, 10 inside.
      int want = c.moves.back().first < 80 ? QButton::PRESSED_INSIDE : QButton::PRESSED_OUTSIDE;
      EXPECT_EQ(button_->GetPressState(), want);
    }
    Send(QEVENT_BUTTON_RELEASE, 1, c.releaseX, c.releaseY);
    EXPECT_EQ(button_->GetPressState(), QButton::UP);
    EXPECT_EQ(a_->GetWindowManager()->GetMouseCapture(), nullptr);
    std::vector<int> types = Drain();
    int clicks = 0;
    for (size_t i = 0; i < types.size(); i++)
      if (types[i] == QEVENT_CLICK && Seen()[i].target == button_) clicks++;
    EXPECT_EQ(clicks, c.clicks ? 1 : 0);
  }
  // Right button and a button without clicks: not taken.
  button_->DisableClicks();
  Send(QEVENT_BUTTON_PRESS, 1, 5, 5);
  EXPECT_EQ(button_->GetPressState(), QButton::UP);
  button_->EnableClicks();
  Send(QEVENT_BUTTON_PRESS, 3, 5, 5);
  EXPECT_EQ(button_->GetPressState(), QButton::UP);
}

TEST_F(ButtonTest, AKeyEventClickDoesNotClickAgain) {
  // With a key as the event type, a click queues the shortcut as a key press instead of a click
  // event. That key is addressed to the button itself, whose own shortcut it is, so the button has
  // to leave it alone or it would click again.
  button_->SetEventType(QEVENT_KEY_PRESS);
  button_->SetShortcut(13, 7);
  int extra = 0;
  EXPECT_EQ(button_->GetShortcut(&extra), 13);
  EXPECT_EQ(extra, 7);
  Send(QEVENT_BUTTON_PRESS, 1, 5, 5);
  Send(QEVENT_BUTTON_RELEASE, 1, 5, 5);
  Drain();
  // One synthetic key reaches the program; the button didn't take it.
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].type, QEVENT_KEY_PRESS);
  // The low 16 bits are compared, so flags above them don't matter.
  EXPECT_EQ(Seen()[0].key & 0xFFFF, 13);
  EXPECT_EQ(Seen()[0].spare, QEVENT_SPARE_SYNTHETIC);
  EXPECT_EQ(Seen()[0].target, button_);

  // Without a shortcut a key-event button reports a click.
  button_->SetShortcut(0, 0);
  Seen().clear();
  Send(QEVENT_BUTTON_PRESS, 1, 5, 5);
  Send(QEVENT_BUTTON_RELEASE, 1, 5, 5);
  EXPECT_EQ(Drain(), std::vector<int>{QEVENT_CLICK});
  // Type 0 selects the default, which reads back as a click.
  button_->SetEventType(0);
  EXPECT_EQ(button_->GetEventType(), QEVENT_CLICK);
}

TEST_F(ButtonTest, ShortcutKeysClick) {
  button_->SetShortcut('S', 0);
  a_->GetWindowManager()->SetFocus(button_);
  Send(QEVENT_KEY_PRESS, 'S', 0, 0);
  EXPECT_EQ(Drain(), std::vector<int>{QEVENT_CLICK}); // the key itself was taken
  Seen().clear();
  // 'T' is not the shortcut, so the focused button declines it and it goes on to the event
  // procedure.
  Send(QEVENT_KEY_PRESS, 'T', 0, 0);
  EXPECT_EQ(Drain(), std::vector<int>{QEVENT_KEY_PRESS});
  Seen().clear();
  // A shortcut typed anywhere reaches the button (it takes every key press);
  // with pass-through the program still gets the key.
  a_->GetWindowManager()->SetFocus(nullptr);
  button_->SetKeyPassThrough(true);
  QEvent e;
  e.type = QEVENT_KEY_PRESS, e.key = 'S', e.target = a_->GetShell();
  QEventPush(&e);
  // The key is first because the click is queued behind it while the key is still being offered.
  // The event was sent to the shell with no focus set, so the button got it through its own key
  // handling.
  EXPECT_EQ(Drain(), (std::vector<int>{QEVENT_KEY_PRESS, QEVENT_CLICK}));
}

TEST_F(ButtonTest, FittedCaptionsEndInDotsAndKeepFiveLines) {
  QFont *font = a_->GetSystemFont();
  ASSERT_NE(font, nullptr);
  qstring fit = QButton::FitCaption("a rather long caption for a button", font, 60);
  std::string s = fit.GetCString();
  ASSERT_GT(s.size(), 3u);
  EXPECT_EQ(s.substr(s.size() - 3), "...");
  // Of the 60 pixels offered, the caption may use 55, dots included.
  EXPECT_LE(font->GetWidth(s.c_str()), 55);
  EXPECT_STREQ(QButton::FitCaption("ok", font, 60).GetCString(), "ok");
  // Seven lines are cut to the first five, and no dots are added for the missing ones.
  EXPECT_STREQ(QButton::FitCaption("1\n2\n3\n4\n5\n6\n7", font, 60).GetCString(), "1\n2\n3\n4\n5");
}

// Red pixels in one row of the shell's back buffer (y from the top).
int RedInRow(int y, int width, int height) {
  // GL counts rows from the bottom, so y is turned round: row 32 of 240 is read as row 207. The
  // limits on the channels allow for slight blending at edges.
  std::vector<uint8_t> raw(width * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, height - 1 - y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  int n = 0;
  for (int x = 0; x < width; x++)
    n += raw[x * 4] > 200 && raw[x * 4 + 1] < 50 && raw[x * 4 + 2] < 50;
  return n;
}

TEST_F(ButtonTest, OnlyExactPictureNamesDrawTriangles) {
  button_->SetFlat();
  button_->SetTextColor(QColor(255, 0, 0));
  // The down triangle of an 80 x 30 button: top edge x 20..60 at row 11.
  struct Case {
    const char *caption;
    bool triangle;
  } cases[] = {{"$DOWN", true}, {"$down", false}, {"$NOTHING", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caption);
    QCanvas *cv = button_->GetCanvas();
    ASSERT_NE(cv, nullptr);
    cv->Select();
    glClearColor(0, 0, 0, 1);
    // Each caption starts on black, or the triangle of the first case would still be counted in
    // the next ones.
    glClear(GL_COLOR_BUFFER_BIT);
    button_->SetText(c.caption);
    button_->Paint(nullptr);
    // Row 12 of the button, one below the triangle's top edge, where it is still nearly 40 pixels
    // wide. The button starts at row 20 of the shell, and 30 red pixels separate the triangle from
    // ordinary caption text.
    int red = RedInRow(20 + 12, 320, 240);
    if (c.triangle)
      EXPECT_GE(red, 30);
    else
      EXPECT_LT(red, 30);
  }
}

TEST_F(ButtonTest, LabelsSizeToTextOrPicture) {
  QRect r{5, 100, 50, 50};
  QLabel missing(a_->GetShell(), &r, "no/such/picture.tga", QLabel::PICTURE);
  // A picture that can't be loaded leaves a 10 x 10 label, not the 50 x 50 asked for.
  EXPECT_EQ(missing.GetWidth(), 10);
  EXPECT_EQ(missing.GetHeight(), 10);

  QFont *font = a_->GetSystemFont();
  QLabel two(a_->GetShell(), &r, "first\nsecond");
  int line = int(font->GetHeight());
  EXPECT_EQ(two.GetHeight(), 2 * line);
  two.SetText("first\nsecond");
  // The constructor makes room for both lines, whereas SetText with the same text sets the height
  // of one line.
  EXPECT_EQ(two.GetHeight(), line);

  QLabel none(a_->GetShell(), &r, nullptr);
  // Without a text there is nothing to measure, so the given width stays.
  EXPECT_EQ(none.GetWidth(), 50);

  // A press is reported as a click of the label.
  QEvent e;
  e.type = QEVENT_BUTTON_PRESS, e.key = 1, e.target = &two;
  QEventPush(&e);
  // The label takes the press, hence 0, and queues a click. The second step delivers that click,
  // which the label leaves to the event procedure.
  EXPECT_EQ(a_->Step(), 0);
  a_->Step();
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].type, QEVENT_CLICK);
  EXPECT_EQ(Seen()[0].target, &two);
}

} // namespace
