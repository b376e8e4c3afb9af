// Proportional gadgets page, drag and report through events 104 and 100;
// scroll bars step with their arrows and speak for their parts; group boxes
// and the BC window's frame are checked on screen.
#include "widgettest.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qgroup.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qprop.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"

#include <memory>
#include <string>

namespace {

using namespace widgettest;

// The default knob covers half the track, so its 100 pixels of travel match the default range of 0
// to 100. That lets the drag and paint tests use pixel distances as values.
class PropTest : public WidgetTest {
protected:
  // A vertical 20 x 200 gadget at (100, 20): knob 100 high, one value a pixel.
  std::unique_ptr<QProp> Vertical(int flags = 0) {
    QRect r{100, 20, 20, 200};
    return std::make_unique<QProp>(Shell(), &r, QProp::VERTICAL, flags);
  }
};

// Knob size is the visible share in percent, held between 10 and 100: 50 of 200 gives 25, while 5
// of 200 would be 2.5 and becomes 10. A total of zero counts as everything visible and gives 100.
// Each SetKnobSize also resets the step to half the size in whole numbers, so 25 gives 12; a step
// of one's own has to be set afterwards.
TEST_F(PropTest, KnobSizeStepAndRangeRules) {
  auto p = Vertical();
  EXPECT_EQ(p->GetInputMask(), 7);
  EXPECT_TRUE(p->GetFlags() & QWindow::MOTION_COALESCING);
  struct Case {
    int visible, total, size;
  } cases[] = {{5, 200, 10}, {300, 200, 100}, {1, 0, 100}, {50, 200, 25}, {-5, 10, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.visible) + "/" + std::to_string(c.total));
    p->SetKnobSize(c.visible, c.total);
    EXPECT_EQ(p->GetKnobSize(), c.size);
    EXPECT_EQ(p->GetStep(), c.size / 2);
  }
  // The sign of a step is dropped, since the direction comes from where the user presses.
  p->SetStep(-30);
  EXPECT_EQ(p->GetStep(), 30);
  p->SetStep(500);
  EXPECT_EQ(p->GetStep(), 100); // at most the maximum
  // A maximum below the minimum is raised to it, so 40..20 becomes the single value 40 and never
  // an inverted range.
  p->SetRange(40, 20);
  EXPECT_EQ(p->GetMin(), 40);
  EXPECT_EQ(p->GetMax(), 40);
  // The normal range has to be back before the clamping checks, or both values would end at 40.
  p->SetRange(0, 100);
  p->SetValue(170);
  EXPECT_EQ(p->GetValue(), 100);
  p->SetValue(-3);
  EXPECT_EQ(p->GetValue(), 0);
  // The own axis of a vertical gadget is y; x stays apart.
  p->SetValue(7, 0);
  EXPECT_EQ(p->GetValue(0), 7);
  EXPECT_EQ(p->GetValue(1), 0);
}

// On a 200 pixel side the default knob is 100 long and has 100 pixels to travel. Its place is the
// value times the travel divided by the width of the range: 50 * 100 / (150 - 50) gives 50 for the
// row with minimum 50, where subtracting the minimum first would give 0. An empty range has no
// width to divide by and puts the knob at 0. Across its own axis the knob fills the gadget, except
// with BOTH, where each axis is worked out by itself.
TEST_F(PropTest, KnobRectangles) {
  struct Case {
    const char *name;
    int direction, min, max, value;
    QRect knob;
  } cases[] = {
      {"vertical middle", QProp::VERTICAL, 0, 100, 50, {0, 50, 200, 100}},
      {"vertical end", QProp::VERTICAL, 0, 100, 100, {0, 100, 200, 100}},
      {"horizontal end", QProp::HORIZONTAL, 0, 100, 100, {100, 0, 100, 200}},
      {"both", QProp::BOTH, 0, 100, 50, {50, 50, 100, 100}},
      {"empty range", QProp::VERTICAL, 5, 5, 5, {0, 0, 200, 100}},
      // Places come from the value itself: a minimum only clamps.
      {"minimum 50", QProp::VERTICAL, 50, 150, 50, {0, 50, 200, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QRect r{0, 0, 200, 200};
    QProp p(Shell(), &r, c.direction, 0);
    // Both axes get the same range and value, so one table serves all directions. The range goes
    // first because SetValue clamps to the range in force.
    p.SetRange(c.min, c.max, 0);
    p.SetRange(c.min, c.max, 1);
    p.SetValue(c.value, 0);
    p.SetValue(c.value, 1);
    QRect k;
    p.GetKnobRect(&k);
    EXPECT_EQ(k.x, c.knob.x);
    EXPECT_EQ(k.y, c.knob.y);
    EXPECT_EQ(k.width, c.knob.width);
    EXPECT_EQ(k.height, c.knob.height);
  }
}

// The default step is 25. A press below the knob at 90 would lead to 115 and is clamped to 100;
// one above it leads to 65. Press coordinates count from the gadget's own corner: at value 90 the
// knob covers rows 90 to 189, so 199 and 2 both miss it.
TEST_F(PropTest, PressesBesideTheKnobPageAndClickOnce) {
  struct Case {
    const char *name;
    int direction, value, x, y, after;
  } cases[] = {
      {"below, vertical", QProp::VERTICAL, 90, 10, 199, 100},
      {"above, vertical", QProp::VERTICAL, 90, 10, 2, 65},
      {"left, horizontal", QProp::HORIZONTAL, 60, 20, 10, 35},
      {"right of the knob at 0", QProp::HORIZONTAL, 0, 150, 10, 25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QRect r = c.direction == QProp::VERTICAL ? QRect{100, 20, 20, 200} : QRect{20, 100, 200, 20};
    QProp p(Shell(), &r, c.direction, 0);
    p.SetValue(c.value);
    // The result is dropped on purpose: this empties the queue, so that the count below holds just
    // what the press caused.
    Events();
    Send(&p, QEVENT_BUTTON_PRESS, 1, c.x, c.y);
    EXPECT_EQ(p.GetValue(), c.after);
    // A page is finished with the press itself. No drag starts and the mouse isn't captured, so no
    // release is needed to end it.
    EXPECT_FALSE(p.IsDragging());
    EXPECT_EQ(app_->GetWindowManager()->GetMouseCapture(), nullptr);
    std::vector<QEvent> seen = Events();
    // The press is used up by the gadget, and the program gets one click in its place with the new
    // value in the key field.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, QEVENT_CLICK);
    EXPECT_EQ(seen[0].target, &p);
    EXPECT_EQ(seen[0].key, c.after);
  }
  // Only the first button: the program gets the others.
  auto p = Vertical();
  // Row 199 would page with the first button, so the unchanged value shows that the button number
  // decides, not the place.
  Send(p.get(), QEVENT_BUTTON_PRESS, 3, 10, 199);
  EXPECT_EQ(p->GetValue(), 0);
  std::vector<QEvent> seen = Events();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].type, QEVENT_BUTTON_PRESS);
}

TEST_F(PropTest, DraggingReportsEachMoveAndTheEnd) {
  // The motion events themselves go on to the program (a drag doesn't take
  // them); as the capture window is also their target, the gadget sees each
  // one twice, so a click on every step comes twice.
  struct Case {
    const char *name;
    int flags;
    int clicksPerMove;
  } cases[] = {{"plain", 0, 0}, {"click on every step", QProp::CLICK_ON_DRAG, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Vertical(c.flags);
    Events();
    // At value 0 the knob covers rows 0 to 99, so this press at row 10 grabs it instead of paging.
    // The gadget takes the press and reports nothing until the mouse moves.
    Send(p.get(), QEVENT_BUTTON_PRESS, 1, 10, 10);
    EXPECT_TRUE(p->IsDragging());
    EXPECT_EQ(app_->GetWindowManager()->GetMouseCapture(), p.get());
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(p->SetMarker(20)); // not while dragging
    // From the press at row 10 to row 40 is 30 pixels and so 30 values. The second step moves
    // across the axis only: the value stays, so no drag event comes, yet the click flag still
    // reports it. Row 900 is far outside and ends at the maximum. The release reports a click with
    // or without the flag.
    struct Step {
      int type, x, y, value;
      int drags, clicks;
    } steps[] = {
        {QEVENT_MOTION, 10, 40, 30, 1, c.clicksPerMove},
        {QEVENT_MOTION, 12, 40, 30, 0, c.clicksPerMove}, // the grab point moved with the knob
        {QEVENT_MOTION, 10, 900, 100, 1, c.clicksPerMove},
        {QEVENT_BUTTON_RELEASE, 10, 900, 100, 0, 1}};
    for (size_t i = 0; i < std::size(steps); i++) {
      SCOPED_TRACE(i);
      const Step &s = steps[i];
      // The key field carries the button number for a release and 0 for a motion.
      Send(p.get(), s.type, s.type == QEVENT_MOTION ? 0 : 1, s.x, s.y);
      EXPECT_EQ(p->GetValue(), s.value);
      int drags = 0, clicks = 0;
      for (QEvent &e : Events()) {
        if (e.type == QEVENT_MOTION) continue;
        // One drag event per changed value, although the gadget sees the motion twice: the second
        // time the knob is already there and nothing changes.
        drags += e.type == QEVENT_VALUE_DRAG;
        clicks += e.type == QEVENT_CLICK;
        EXPECT_EQ(e.target, p.get());
        EXPECT_EQ(e.key, s.value);
      }
      EXPECT_EQ(drags, s.drags);
      EXPECT_EQ(clicks, s.clicks);
    }
    EXPECT_FALSE(p->IsDragging());
    EXPECT_EQ(app_->GetWindowManager()->GetMouseCapture(), nullptr);
    // Moves after the release change nothing.
    Send(p.get(), QEVENT_MOTION, 0, 10, 10);
    EXPECT_EQ(p->GetValue(), 100);
    for (QEvent &e : Events()) EXPECT_EQ(e.type, QEVENT_MOTION);
  }
}

// The gadget starts at row 20 and value 50 moves the knob by 50 pixels, so it covers rows 70 to
// 169. The black pixels at 19 and 220 show that painting stays within the gadget.
TEST_F(PropTest, PaintsTrackKnobAndMarker) {
  auto p = Vertical();
  p->SetValue(50);
  ClearShell();
  p->Paint(nullptr);
  // Column 110: track, knob outline at rows 70 and 169, face inside.
  ExpectPixels({{110, 19, BLACK},
                {110, 20, TRACK},
                {110, 69, TRACK},
                {110, 70, OUTLINE},
                {110, 120, FACE},
                {110, 169, OUTLINE},
                {110, 170, TRACK},
                {110, 219, TRACK},
                {110, 220, BLACK}});

  // A marker on a horizontal gadget: a white band between knob and marker.
  struct Case {
    const char *name;
    int value, marker;
    int bandX, trackX; // inside the band, on the track outside it
  } cases[] = {{"marker right of the knob", 0, 50, 105, 175}, {"marker left", 100, 50, 55, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QRect r{20, 100, 200, 20};
    QProp h(Shell(), &r, QProp::HORIZONTAL, 0);
    h.SetValue(c.value);
    // The gadget was made without flags, so SetMarker itself has to turn on SHOW_MARKER, which is
    // checked next.
    ASSERT_TRUE(h.SetMarker(c.marker));
    EXPECT_TRUE(h.GetPropFlags() & QProp::SHOW_MARKER);
    ClearShell();
    h.Paint(nullptr);
    // At value 0 the knob ends at 99, so 105 lies just past it; at value 100 it starts at 100, so
    // 55 lies before it. Row 101 is the second row of the gadget.
    EXPECT_EQ(Pixel(20 + c.bandX, 101), WHITE);
    EXPECT_EQ(Pixel(20 + c.trackX, 101), TRACK);
  }
}

// Paint writes the value into the window's text, so the caption is only up to date after painting.
// Each check here therefore paints first.
TEST_F(PropTest, CaptionShowsTheValueThroughTheFormatter) {
  auto p = Vertical(QProp::SHOW_VALUE);
  p->SetValue(42);
  p->Paint(nullptr);
  EXPECT_STREQ(p->GetText().GetCString(), "42");
  // The last argument is 0 for this gadget, which is why the caption ends in " %" and not in " m".
  p->SetFormatter([](QProp *, int value, int which) {
    return qstring((std::to_string(value) + (which ? " m" : " %")).c_str());
  });
  p->Paint(nullptr);
  EXPECT_STREQ(p->GetText().GetCString(), "42 %");
  // The value display goes off before the text is set, since otherwise the next Paint would
  // replace "fixed" with the value.
  p->HideValue();
  p->SetText("fixed");
  p->Paint(nullptr);
  EXPECT_STREQ(p->GetText().GetCString(), "fixed");
}

class ScrollBarTest : public WidgetTest {};

// The arrows take a fixed length at both ends and the gadget gets the rest: 200 - 2 * 17 = 166
// across, 200 - 2 * 16 = 168 down. All rectangles are in the shell's coordinates, so the bar's own
// corner at 10 is part of each of them.
TEST_F(ScrollBarTest, PartsFollowTheLayout) {
  struct Part {
    QRect r;
    const char *caption;
  };
  struct Case {
    const char *name;
    int orientation;
    QRect bar;
    Part first, second;
    QRect prop;
    int direction;
  } cases[] = {
      {"horizontal",
       QScrollBar::HORIZONTAL,
       {10, 10, 200, 20},
       {{10, 10, 17, 20}, "$LEFT"},
       {{193, 10, 17, 20}, "$RIGHT"},
       {27, 10, 166, 20},
       QProp::HORIZONTAL},
      {"vertical",
       QScrollBar::VERTICAL,
       {10, 10, 20, 200},
       {{10, 10, 20, 16}, "$UP"},
       {{10, 194, 20, 16}, "$DOWN"},
       {10, 26, 20, 168},
       QProp::VERTICAL},
  };
  auto same = [](const QRect &a, const QRect &b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QScrollBar bar(Shell(), &c.bar, c.orientation);
    EXPECT_EQ(bar.GetInputMask(), 1);
    QRect r;
    for (auto [button, part] :
         {std::pair{bar.GetFirstButton(), c.first}, {bar.GetSecondButton(), c.second}}) {
      button->GetRect(&r);
      same(r, part.r);
      EXPECT_STREQ(button->GetText().GetCString(), part.caption);
      EXPECT_EQ(button->GetTabOrder(), -1);
      EXPECT_TRUE(button->GetStyle() & QButton::NO_SHADOW);
      EXPECT_EQ(button->GetOwner(), &bar);
    }
    bar.GetProp()->GetRect(&r);
    same(r, c.prop);
    EXPECT_EQ(bar.GetProp()->GetDirection(), c.direction);
    // Compared as a whole and not as a bit: the gadget in a bar has this flag alone, so it shows
    // neither value nor marker.
    EXPECT_EQ(bar.GetProp()->GetPropFlags(), QProp::CLICK_ON_DRAG);
    EXPECT_EQ(bar.GetProp()->GetOwner(), &bar);

    // The parts are windows with a visibility of their own, so the bar has to pass on Hide and
    // Show to all three.
    bar.Hide();
    EXPECT_FALSE(bar.GetFirstButton()->IsVisible() || bar.GetSecondButton()->IsVisible() ||
                 bar.GetProp()->IsVisible());
    bar.Show();
    EXPECT_TRUE(bar.GetFirstButton()->IsVisible() && bar.GetSecondButton()->IsVisible() &&
                bar.GetProp()->IsVisible());
  }
}

// Starting at 99, the first step reaches the maximum and the second stays there but is still
// reported. Each action must give exactly one event with the bar as its target; the arrow's own
// click must not show up beside it.
TEST_F(ScrollBarTest, ArrowsStepByOneAndTheBarSpeaksForItsParts) {
  QRect r{10, 10, 200, 20};
  QScrollBar bar(Shell(), &r, QScrollBar::HORIZONTAL);
  QProp *p = bar.GetProp();
  p->SetValue(99);
  Events();
  struct Case {
    const char *name;
    bool second;
    int type; // a click by press and release, or a queued double click
    int value;
  } cases[] = {
      {"second arrow", true, QEVENT_CLICK, 100},
      {"second arrow at the maximum", true, QEVENT_CLICK, 100},
      {"first arrow", false, QEVENT_CLICK, 99},
      {"double click on the first", false, QEVENT_DOUBLE_CLICK, 98},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QButton *arrow = c.second ? bar.GetSecondButton() : bar.GetFirstButton();
    if (c.type == QEVENT_CLICK)
      Click(arrow, 5, 5);
    else
      Send(arrow, QEVENT_DOUBLE_CLICK, 0, 5, 5);
    EXPECT_EQ(p->GetValue(), c.value);
    std::vector<QEvent> seen = Events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, QEVENT_CLICK);
    EXPECT_EQ(seen[0].target, &bar);
  }

  // A drag on the gadget: 104s and clicks from the bar with the value.
  p->SetValue(0);
  Events();
  // The gadget is 166 wide and its knob 83, so x 5 grabs the knob at value 0. The 35 pixel move
  // makes a value that depends on rounding, so it's read back and not written out here.
  Send(p, QEVENT_BUTTON_PRESS, 1, 5, 5);
  Send(p, QEVENT_MOTION, 0, 40, 5);
  Send(p, QEVENT_BUTTON_RELEASE, 1, 40, 5);
  int value = p->GetValue();
  EXPECT_GT(value, 0);
  int drags = 0, clicks = 0;
  for (QEvent &e : Events()) {
    if (e.type == QEVENT_MOTION) continue;
    drags += e.type == QEVENT_VALUE_DRAG;
    clicks += e.type == QEVENT_CLICK;
    EXPECT_EQ(e.target, &bar) << e.type;
    // There is just one move, so the click during it and the one at the release carry the same
    // final value.
    EXPECT_EQ(e.key, value);
  }
  EXPECT_EQ(drags, 1);
  EXPECT_GE(clicks, 2); // during the move and at the release

  // Other events are not the bar's.
  Send(&bar, QEVENT_BUTTON_PRESS, 1, 1, 1);
  std::vector<QEvent> seen = Events();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].type, QEVENT_BUTTON_PRESS);
}

// The parts keep their distances from the bar's corner: the gadget goes to 50 + 17 = 67 and the
// second arrow to 67 + 166 = 233.
TEST_F(ScrollBarTest, MovingTheBarMovesAndRepaintsItsParts) {
  QRect r{10, 10, 200, 20};
  QScrollBar bar(Shell(), &r, QScrollBar::HORIZONTAL);
  bar.Move(50, 160);
  QRect first, prop, second;
  bar.GetFirstButton()->GetRect(&first);
  bar.GetProp()->GetRect(&prop);
  bar.GetSecondButton()->GetRect(&second);
  EXPECT_EQ(first.x, 50);
  EXPECT_EQ(first.y, 160);
  EXPECT_EQ(prop.x, 67);
  EXPECT_EQ(second.x, 67 + 166);
  EXPECT_EQ(second.y, 160);
  // The gadget paints at its new place: knob at 0..82, track after it.
  ClearShell();
  bar.GetProp()->Paint(nullptr);
  EXPECT_EQ(Pixel(67 + 120, 165), TRACK);
  // The old place must stay black, which shows that the gadget paints by its moved rectangle and
  // not by the one it was made with.
  EXPECT_EQ(Pixel(67 + 120, 15), BLACK);
  EXPECT_EQ(Pixel(67, 160), OUTLINE);
}

class GroupTest : public WidgetTest {};

// A caption pushes the top of the frame down by half the font's ascent, cut to a whole number,
// while the other sides stay. Without a caption the inset is 0. The frame is two pixels thick,
// hence the checks on two neighbouring rows.
TEST_F(GroupTest, FrameStartsBelowHalfTheCaption) {
  QFont *font = app_->GetSystemFont();
  ASSERT_NE(font, nullptr);
  int inset = int(font->GetAscent() * 0.5f);
  // With a smaller inset the rows checked above the frame would touch the frame itself.
  ASSERT_GT(inset, 2);
  QRect r{20, 20, 100, 60};
  QGroup plain(Shell(), &r, nullptr);
  EXPECT_EQ(plain.GetInset(), 0);
  ClearShell();
  plain.Paint(nullptr);
  ExpectPixels({{70, 20, FRAME},
                {70, 21, FRAME},
                {70, 22, BLACK},
                {20, 50, FRAME},
                {119, 50, FRAME},
                {70, 79, FRAME},
                {70, 80, BLACK}});

  QGroup titled(Shell(), &r, qstring("Hi"));
  EXPECT_EQ(titled.GetInset(), inset);
  ClearShell();
  titled.Paint(nullptr);
  // The caption's band covers the frame from x 6 on.
  ExpectPixels({{70, 20, BLACK},
                {70, 20 + inset, FRAME},
                {70, 21 + inset, FRAME},
                {20 + 7, 20 + inset, FACE},
                {20 + 5, 20 + inset, FRAME}});
  // Without a caption colour the band shows the window background, picture included.
  vtest::TempDir dir;
  // A picture of one pixel gives the same colour wherever the band samples it, so its placement
  // doesn't matter here.
  QBitMap picture(32, 1, 1);
  picture.SetColorAt(0, 0, QColor(0, 160, 0));
  ASSERT_TRUE(picture.Write(dir.file("bg.tga").c_str(), QBitMap::FORMAT_TGA));
  ASSERT_TRUE(app_->GetWindowManager()->SetBackgroundImage(dir.file("bg.tga").c_str()));
  // The shell is black again, so green in the band can only come from painting the group.
  ClearShell();
  titled.Paint(nullptr);
  ExpectPixels({{20 + 7, 20 + inset, RGB{0, 160, 0}},
                {20 + 7, 20 + 1, RGB{0, 160, 0}},
                {20 + 5, 20 + inset, FRAME}});
  QColor blue(0, 0, 200);
  // A caption colour wins over the background picture, which is still set.
  titled.SetCaptionBackground(&blue);
  titled.Paint(nullptr);
  EXPECT_EQ(Pixel(20 + 7, 20 + inset), (RGB{0, 0, 200}));
  // An empty text counts as no caption, just like the null given to the first group.
  titled.SetText("");
  EXPECT_EQ(titled.GetInset(), 0);
}

// This test makes an application of its own, because it needs a known window size and later takes
// the BC window away. It's skipped where no display can be opened.
TEST(BCFrameTest, TheBCWindowHasAFrameOfItsOwn) {
  if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
  QApp a("bcframetest", nullptr);
  QRect r{0, 0, 900, 700};
  a.SetWindowRect(&r);
  ASSERT_TRUE(a.Create());
  QBC *bc = a.GetBC();
  ASSERT_NE(bc, nullptr);
  QGroup *frame = bc->GetFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_STREQ(frame->ClassName(), "QGroup");
  EXPECT_EQ(frame->GetParent(), a.GetShell());
  EXPECT_TRUE(frame->GetText().IsEmpty());
  QRect f;
  frame->GetRect(&f);
  EXPECT_EQ(f.x, 43);
  EXPECT_EQ(f.y, 43);
  EXPECT_EQ(f.width, 772);
  EXPECT_EQ(f.height, 580);
  QWindowManager *wm = a.GetWindowManager();
  EXPECT_TRUE(wm->IsManaged(frame));
  // Drawn on the shell around the BC window.
  a.GetShell()->GetCanvas()->Select();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  frame->Paint(nullptr);
  glFinish();
  unsigned char p[4] = {};
  // OpenGL counts rows from the bottom, so row 43 from the top of the 700 high window is 700 - 1 -
  // 43 = 656. Column 400 lies well inside the frame's top edge.
  glReadPixels(400, 700 - 1 - 43, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_EQ((RGB{p[0], p[1], p[2]}), FRAME);
  int count = wm->GetWindowCount();
  // The application lets go of the window before it's deleted, so that it holds no pointer to a
  // dead object. The count then falls by two: the window and the frame that goes with it.
  a.SetBC(nullptr);
  delete bc;
  EXPECT_EQ(wm->GetWindowCount(), count - 2);
}

} // namespace
