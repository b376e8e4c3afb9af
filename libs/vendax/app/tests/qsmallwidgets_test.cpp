// The title bar, radio buttons and the progress bar: their geometry, what
// they do with input, and their pixels read back from the shell.
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdialog.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qprogress.h"
#include "vendax/app/qradio.h"
#include "vendax/app/qtitlebar.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The tests put real widgets in the shell of a live application, feed them input through the event
// queue and read the painted result back from the shell's canvas. Note is installed as the
// application's event procedure and copies what reaches it into Seen, so a test learns both which
// events a widget passed on and which it took. Send runs the queue dry and keeps that record,
// while Settle runs it dry and then clears it. Pixel checks need ClearShell and a paint first.
std::vector<int> Box(const QRect &r) { return {r.x, r.y, r.width, r.height}; }

// One list serves all tests in the process, so the Settle in SetUp matters: it keeps one test's
// events out of the next test's exact comparisons.
std::vector<QEvent> &Seen() {
  static std::vector<QEvent> seen;
  return seen;
}
// Focus changes are left out because tests compare the whole list. Events are stored as copies,
// since they are examined after the step that delivered them.
bool Note(QEvent *e) {
  if (e->type != QEVENT_FOCUS_IN && e->type != QEVENT_FOCUS_OUT) Seen().push_back(*e);
  return true;
}

struct RGB {
  int r, g, b;
};

// The tolerance is inclusive and applies to each channel separately: with 3, a red of 83 matches
// 80 and 84 does not.
bool Near(RGB c, int r, int g, int b, int tolerance = 3) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance &&
         std::abs(c.b - b) <= tolerance;
}

class SmallWidgetTest : public ::testing::Test {
protected:
  static constexpr int W = 320, H = 240;
  // After a skip or a failed assertion here the test body doesn't run but TearDown still does; a_
  // may then be null, which delete accepts.
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    a_ = new QApp("widgettest", nullptr);
    a_->NoBC();
    QRect r{0, 0, W, H};
    a_->SetWindowRect(&r);
    ASSERT_TRUE(a_->Create());
    a_->SetEventProc(Note);
    Settle();
  }
  // Widgets go before the application because they were created as children of its shell.
  void TearDown() override {
    owned_.clear();
    delete a_;
  }
  // Ownership passes to the fixture; the returned pointer is for use only and is good until
  // TearDown.
  template <class T> T *Own(T *w) {
    owned_.emplace_back(w);
    return w;
  }
  void Settle() {
    while (QEventPending()) a_->Step();
    Seen().clear();
  }
  // Stepping until the queue is empty also handles events that the first one causes, such as the
  // click after a release.
  void Send(QWindow *target, int type, int key) {
    QEvent e;
    e.type = type, e.key = key, e.target = target;
    QEventPush(&e);
    while (QEventPending()) a_->Step();
  }
  std::vector<int> SeenTypes() {
    std::vector<int> t;
    for (QEvent &e : Seen()) t.push_back(e.type);
    return t;
  }
  // The shell's back buffer, black, before a widget paints.
  void ClearShell() {
    // The GL calls below act on the current context, so the canvas has to be selected first.
    a_->GetShell()->GetCanvas()->Select();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // x, y from the shell's top left.
  RGB Pixel(int x, int y) {
    QBitMap bm(32, 1, 1);
    a_->GetShell()->GetCanvas()->ReadPixels(&bm, x, y, 1, 1);
    const uint8_t *p = bm.GetPixelPointer(0, 0);
    return {p[0], p[1], p[2]};
  }
  // Columns of row y, between x0 and x1, that look like the colour.
  std::vector<int> Columns(int y, int x0, int x1, int r, int g, int b) {
    // The columns come out in ascending order, so the first entry is the leftmost match. The wide
    // tolerance of 60 counts blended glyph edges too: a red of 195 still passes for 255.
    std::vector<int> xs;
    for (int x = x0; x < x1; x++)
      if (Near(Pixel(x, y), r, g, b, 60)) xs.push_back(x);
    return xs;
  }

  QApp *a_ = nullptr;
  std::vector<std::unique_ptr<QWindow>> owned_;
};

TEST_F(SmallWidgetTest, ADialogGetsATitleBarThatPaintsBlueWithItsTitle) {
  QRect r{40, 40, 200, 100};
  QDialog *d = Own(new QDialog(a_->GetShell(), &r, "Settings", QDialog::DRAGGABLE));
  auto *bar = dynamic_cast<QTitleBar *>(d->GetTitleBar());
  ASSERT_NE(bar, nullptr);
  QRect br;
  bar->GetRelativeRect(&br);
  QFont *font = a_->GetSystemFont();
  // The bar sits 2 pixels inside the dialog on either side: 200 - 2 * 2 = 196.
  EXPECT_EQ(Box(br), (std::vector<int>{2, 2, 196, int(font->GetHeight() + 4)}));
  EXPECT_STREQ(bar->GetName(), "Settings");
  EXPECT_STREQ(bar->GetTitle(), "Settings");
  EXPECT_EQ(bar->GetCloseButton(), nullptr);
  d->SetTitle("Other");
  EXPECT_STREQ(bar->GetTitle(), "Other");

  ClearShell();
  bar->Paint(nullptr);
  // Dark blue at the top, light blue at the bottom, white text from x 4.
  int x0 = 42, y0 = 42, h = br.height;
  // Column 190 of 196 lies far right of the short title, so the sample shows the gradient and no
  // text.
  EXPECT_TRUE(Near(Pixel(x0 + 190, y0), 10, 36, 106, 20));
  EXPECT_TRUE(Near(Pixel(x0 + 190, y0 + h - 1), 126, 172, 220, 20));
  int white = 0;
  for (int y = y0; y < y0 + h; y++) white += int(Columns(y, x0, x0 + 60, 255, 255, 255).size());
  EXPECT_GT(white, 10);
  EXPECT_TRUE(Columns(y0 + h / 2, x0, x0 + 4, 255, 255, 255).empty());

  // The bar takes nothing: a press on it reaches the dialog, which drags.
  Send(bar, QEVENT_BUTTON_PRESS, 1);
  EXPECT_TRUE(d->IsDragging());
  Send(bar, QEVENT_BUTTON_RELEASE, 1);
  EXPECT_FALSE(d->IsDragging());
}

TEST_F(SmallWidgetTest, RadiosOfAGroupExcludeEachOther) {
  QRect r{10, 10, 100, 16};
  QRadio *a1 = Own(new QRadio(a_->GetShell(), &r, "one", 1));
  r.y = 30;
  QRadio *a2 = Own(new QRadio(a_->GetShell(), &r, "two", 1));
  r.y = 50;
  QRadio *b1 = Own(new QRadio(a_->GetShell(), &r, "three", 2));
  QFont *font = a_->GetSystemFont();
  // The radio sizes itself from its label, whatever the rectangle says; the 20 extra pixels hold
  // the circle.
  EXPECT_EQ(a1->GetWidth(), int(font->GetWidth("one") + 20));
  EXPECT_EQ(a1->GetHeight(), int(font->GetHeight()));
  a2->SetState(true);
  b1->SetState(true);
  // Drops whatever selecting the two radios caused, so that the lists below start empty.
  Settle();

  // A release without a press does nothing.
  Send(a1, QEVENT_BUTTON_RELEASE, 1);
  EXPECT_FALSE(a1->GetState());
  // The radio did not take this release, so it reached Note. After a real press both button events
  // stay with the radio and only the click arrives.
  EXPECT_EQ(SeenTypes(), std::vector<int>{QEVENT_BUTTON_RELEASE});
  Seen().clear();

  Send(a1, QEVENT_BUTTON_PRESS, 1);
  EXPECT_TRUE(a1->IsPressed());
  Send(a1, QEVENT_BUTTON_RELEASE, 1);
  EXPECT_TRUE(a1->GetState());
  EXPECT_FALSE(a2->GetState());
  EXPECT_TRUE(b1->GetState()); // another group
  ASSERT_EQ(SeenTypes(), std::vector<int>{QEVENT_CLICK});
  EXPECT_EQ(Seen()[0].target, a1);
  Seen().clear();

  // A shortcut key selects it like a click; the event type is its own.
  a2->SetShortcut('T', 7);
  int extra = 0;
  EXPECT_EQ(a2->GetShortcut(&extra), 'T');
  EXPECT_EQ(extra, 7);
  a2->SetEventType(150);
  // The key goes to the shell, not to the radio: the shortcut has to be found without the focus.
  Send(a_->GetShell(), QEVENT_KEY_PRESS, 'T');
  EXPECT_TRUE(a2->GetState());
  EXPECT_FALSE(a1->GetState());
  ASSERT_EQ(SeenTypes(), std::vector<int>{150});
  EXPECT_EQ(Seen()[0].target, a2);
  a2->SetEventType(0);
  EXPECT_EQ(a2->GetEventType(), QEVENT_CLICK);
}

TEST_F(SmallWidgetTest, ARadioPaintsItsCircleDotAndLabel) {
  QRect r{100, 100, 120, 20};
  QRadio *radio = Own(new QRadio(a_->GetShell(), &r, "Label", 1));
  QColor red(255, 0, 0);
  radio->SetTextColor(&red);
  // Relative to the radio the circle starts at y 2; its middle is (6, 8).
  struct Case {
    bool selected;
    RGB middle;
  } cases[] = {{false, {255, 255, 255}}, {true, {0, 0, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selected);
    ClearShell();
    radio->SetState(c.selected);
    radio->Paint(nullptr);
    EXPECT_TRUE(Near(Pixel(100 + 6, 100 + 8), c.middle.r, c.middle.g, c.middle.b));
    // Row 7 is near the circle's middle. The left edge is dark and the right edge light, which
    // gives the sunken look.
    EXPECT_TRUE(Near(Pixel(100 + 0, 100 + 2 + 5), 80, 80, 80));     // left edge
    EXPECT_TRUE(Near(Pixel(100 + 12, 100 + 2 + 6), 255, 255, 255)); // right edge
    // Counts label pixels only: the columns start at 20, past the circle.
    int red = 0;
    for (int y = 100; y < 100 + radio->GetHeight(); y++)
      red += int(Columns(y, 100 + 20, 100 + radio->GetWidth(), 255, 0, 0).size());
    EXPECT_GT(red, 5);
  }
}

TEST_F(SmallWidgetTest, ProgressIsScaledIntoThirtyTwoBitsAndClamped) {
  QRect r{10, 10, 108, 20}; // 100 pixels of bar
  QProgress *p = Own(new QProgress(a_->GetShell(), &r, nullptr));
  EXPECT_EQ(p->GetInputMask(), 0);
  struct Case {
    // Large pairs are stored scaled down, so that multiplying by the pixel width fits 32 bits:
    // 5000 of 20000 becomes 50 of 200, and 50 * 100 / 200 gives 25 pixels. Small values can
    // vanish, as 999 does beside 123456. Clamping affects the length alone: -5 of 10 is stored as
    // it is but draws 0 pixels, and a total of 0 gives a full bar.
    int current, total, storedCurrent, storedTotal, length;
  } cases[] = {
      {5000, 20000, 50, 200, 25},
      {1, 4, 1, 4, 25},
      {0, 0, 0, 0, 100},
      {30, 10, 30, 10, 100},
      {-5, 10, -5, 10, 0},
      {1000, 1000, 1000, 1000, 100},
      {2000000000, 2000000000, 200, 200, 100},
      {999, 123456, 0, 123, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << "/" << c.total);
    p->SetProgress(c.current, c.total, false);
    EXPECT_EQ(p->GetCurrent(), c.storedCurrent);
    EXPECT_EQ(p->GetTotal(), c.storedTotal);
    EXPECT_EQ(p->GetBarLength(), c.length);
  }
  EXPECT_EQ(p->GetText(), nullptr);
  EXPECT_STREQ(p->SetText(nullptr), "");
}

TEST_F(SmallWidgetTest, ProgressPaintsItsBarAndAlignedText) {
  QRect r{20, 20, 208, 24}; // 200 pixels of bar
  QProgress *p = Own(new QProgress(a_->GetShell(), &r, nullptr));
  ClearShell();
  // The true makes the call paint by itself; no Paint follows. A quarter of 200 pixels is 50, so
  // offset 10 is inside the bar while 56 and 100 are past its end.
  p->SetProgress(5000, 20000, true);
  int mid = 20 + 12;
  EXPECT_TRUE(Near(Pixel(20 + 10, mid), 255, 255, 255));  // bar
  EXPECT_TRUE(Near(Pixel(20 + 100, mid), 140, 140, 140)); // trough
  EXPECT_TRUE(Near(Pixel(20 + 50 + 6, mid), 140, 140, 140));

  // The text: centred, or left with a 6-pixel margin.
  QColor red(255, 0, 0);
  p->SetTextColor(&red);
  p->SetText("50");
  struct Case {
    // Bounds for the leftmost red column in shell coordinates. The widget starts at 20, so the
    // 6-pixel margin puts LEFT at 26 or later.
    int alignment, minX, maxX;
  } cases[] = {
      {QProgress::CENTRED, 80, 130}, {QProgress::LEFT, 26, 32}, {QProgress::LEFT_FLUSH, 20, 26}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alignment);
    ClearShell();
    p->SetAlignment(c.alignment);
    p->Paint(nullptr);
    // Starts beyond any column, so text that was never painted fails the upper bound.
    int first = 1000;
    for (int y = 20; y < 44; y++) {
      std::vector<int> xs = Columns(y, 20, 228, 255, 0, 0);
      if (!xs.empty()) first = std::min(first, xs[0]);
    }
    EXPECT_GE(first, c.minX);
    EXPECT_LE(first, c.maxX);
  }
}

} // namespace
