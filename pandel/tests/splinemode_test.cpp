// The road-spline mode's editing: adding the first line, rolling the lines
// by keys and by buttons with modifiers, the selection keys, the HUD's
// selection lines and the grip label, and strokes drawn across the sample
// oval's cross-sections with and without Ctrl.
#include "splinepanel.h"
#include "splinetest.h"

#include "editorpick.h"
#include "editorview.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One editor serves the whole suite, so the mode, modifiers and selection a test leaves behind
// would reach the next one. SetUp resets all three. The tests work on lines they make themselves,
// in the track that stest::SwappedTrack gives them.
class SplineMode : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() { StartEditor(""); }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    EditorSuite::SetUp();
    // A skip in the base SetUp only marks the test and does not leave this function, so it has to
    // return here before it touches the editor.
    if (IsSkipped()) return;
    SetMode(MODE_ROAD_SPLINES);
    app->SetModifiers(0);
    editor.Splines().SplineSelection().clear();
  }
};

TEST_F(SplineMode, TheFirstLineMakesRoomFor1000AndLinesAddAtThePickLine) {
  stest::SwappedTrack track;
  editor.pickStart = DVector3(1, 2, 3);
  editor.pickEnd = DVector3(4, 5, 6);
  stest::Click(editor.widgets.ops[1]); // "(A)dd longitudinal spline"
  RSplineRep *rep = track.Rep();
  ASSERT_EQ(rep->GetLineCount(), 1);
  const RSplineLine &l = *rep->GetLine(0);
  EXPECT_EQ(l.cp0, editor.pickStart);
  EXPECT_EQ(l.cp1, editor.pickEnd);
  EXPECT_EQ(l.flags, 0);
  EXPECT_EQ(l.elevation, 0);
  EXPECT_EQ(l.long_grip, 1.0f);
  const RSplineLine *first = rep->GetLine(0);
  // The added line is a copy held outside the list, so the argument does not refer into the
  // storage that is being added to.
  const RSplineLine copy = *first;
  for (int i = 1; i < 1000; i++) rep->AddLine(copy);
  EXPECT_EQ(rep->GetLine(0), first) << "room for 1000 lines: none moved";
}

TEST_F(SplineMode, RollsByKeysAndByButtonsWithCtrl50AndShift10) {
  stest::SwappedTrack track;
  RSplineRep *rep = track.Rep();
  QButton *forward = editor.widgets.ops[4], *backward = editor.widgets.ops[5];
  struct Case {
    const char *what;
    int lines;
    QButton *button; // null: the key
    int key, modifiers;
    int first; // the left x of line 0 afterwards
  } cases[] = {
      {"Shift+.", 60, nullptr, QApp::MOD_SHIFT | 0xBE, 0, 1},
      {"Shift+,", 60, nullptr, QApp::MOD_SHIFT | 0xBC, 0, 59},
      {"Ctrl+.", 60, nullptr, QApp::MOD_CTRL | 0xBE, 0, 10},
      {"Ctrl+,", 60, nullptr, QApp::MOD_CTRL | 0xBC, 0, 50},
      {"forward", 60, forward, 0, 0, 1},
      {"backward", 60, backward, 0, 0, 59},
      {"forward, Shift", 60, forward, 0, QApp::MOD_SHIFT, 10},
      {"forward, Ctrl", 60, forward, 0, QApp::MOD_CTRL, 50},
      {"backward, Ctrl and Shift", 60, backward, 0, QApp::MOD_CTRL | QApp::MOD_SHIFT, 10},
      {"one line", 1, forward, 0, QApp::MOD_CTRL, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    stest::FillLines(rep, c.lines);
    // For the buttons the modifiers are set on the application. The key cases carry theirs inside
    // the key code and leave this at 0.
    app->SetModifiers(c.modifiers);
    if (c.button)
      stest::Click(c.button);
    else
      stest::SendKey(c.key);
    app->SetModifiers(0);
    std::vector<int> expected;
    // The order goes on from the first line and wraps at the end: with first = 59 of 60 lines it
    // is 59, 0, 1 up to 58.
    for (int i = 0; i < c.lines; i++) expected.push_back((c.first + i) % c.lines);
    EXPECT_EQ(stest::LeftXs(rep), expected);
    // Two triangles fill each gap between neighbouring lines: 118 for 60 lines and none for one
    // line, which is why the next check needs more than one.
    EXPECT_EQ(rep->GetTriangleCount(), 2 * (c.lines - 1));
    if (c.lines > 1) {
      EXPECT_EQ(rep->GetTriangles()[0], rep->GetLine(0)->cp0) << "triangles rebuilt";
    }
  }
  stest::FillLines(rep, 3);
  // Called directly, because the keys and buttons above ask for a roll of at least 1.
  editor.Splines().RollSplines(0, true);
  EXPECT_EQ(stest::LeftXs(rep), (std::vector<int>{0, 1, 2})) << "by 0";
}

// Plain [ and ] move each selected index by one, modulo the line count, and keep the order of
// selection: in 6 lines {0, 5} becomes {1, 0}. Shift+] appends the last index plus one without
// wrapping, so the selection may hold 6 where 5 is the highest line. Code that reads the selection
// has to allow for such an index.
TEST_F(SplineMode, SelectionKeysWrapExtendAndShrink) {
  stest::SwappedTrack track;
  // A reference to the editor's own list: assigning to it sets the selection, and the key's effect
  // shows up in it.
  std::vector<int> &sel = editor.Splines().SplineSelection();
  struct Case {
    const char *what;
    int lines;
    std::vector<int> before;
    int key;
    std::vector<int> after;
  } cases[] = {
      {"[ on nothing", 6, {}, 0xDB, {0}},
      {"] on nothing", 6, {}, 0xDD, {0}},
      {"] wraps", 6, {0, 5}, 0xDD, {1, 0}},
      {"[ wraps", 6, {0, 5}, 0xDB, {5, 4}},
      {"[ without lines", 0, {3}, 0xDB, {3}},
      {"Shift+] extends past the end", 6, {4, 5}, QApp::MOD_SHIFT | 0xDD, {4, 5, 6}},
      {"Shift+] on nothing", 6, {}, QApp::MOD_SHIFT | 0xDD, {0}},
      {"Shift+[ shrinks", 6, {1, 2}, QApp::MOD_SHIFT | 0xDB, {1}},
      {"Shift+[ keeps the last one", 6, {1}, QApp::MOD_SHIFT | 0xDB, {1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    stest::FillLines(track.Rep(), c.lines);
    sel = c.before;
    stest::SendKey(c.key);
    EXPECT_EQ(sel, c.after);
  }
}

class SplineModeOnTheOval : public etest::EditorOnOvalSuite {
protected:
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(editor.trackReady);
    SetMode(MODE_ROAD_SPLINES);
    app->SetModifiers(0);
    editor.Splines().SplineSelection().clear();
    editor.Splines().GetSplinePanel().showGrip->SetState(0);
  }
  // TearDown runs after a failed assertion too, so the boxes the stroke test changes are put back
  // here and not at that test's end.
  void TearDown() override {
    editor.Splines().GetSplinePanel().showGrip->SetState(0);
    editor.Splines().GetSplinePanel().snap->SetState(1);
    editor.Splines().SplineSelection().clear();
  }
  // Hands a mouse event straight to the editor's event function, aimed at the shell. For a press
  // or release, key is the mouse button; for a motion it is 0.
  static bool Send(int type, int key, int x, int y) {
    QEvent e;
    e.type = type;
    e.key = key;
    e.x = x, e.y = y;
    e.target = app->GetShell();
    return eventFunc(&e);
  }
  // The mode's lines of one frame's HUD: after the empty line.
  std::vector<std::string> ModeLines() { return transcript_.ModeHudOfOneFrame(); }

  etest::Transcript transcript_;
};

TEST_F(SplineModeOnTheOval, TheHudListsUpTo11SelectedLinesAndTheLabelTheirGrip) {
  std::vector<int> &sel = editor.Splines().SplineSelection();
  RSplineRep *rep = editor.track->GetSplineRep();
  // The grip of the loaded track is changed in place and put back below, because the suite's later
  // tests use the same track.
  rep->GetLine(3)->long_grip = 0.25f;
  // The HUD prints the indices as they are held, 999 included, while the label has to look each
  // line up for its grip.
  sel = {3, 999, 0};
  EXPECT_EQ(ModeLines().back(), "Splines selected: 3 (#3 999 0 )");
  EXPECT_STREQ(editor.Splines().GetSplinePanel().gripInfo->GetText(),
               "Spline 3 : 0.250\nSpline 0 : 1.000\n")
      << "a line the track lacks is left out";
  rep->GetLine(3)->long_grip = 1.0f;

  // Eleven is the longest selection listed by number. The twelfth switches both texts to a bare
  // count.
  sel = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(ModeLines().back(), "Splines selected: 11 (#0 1 2 3 4 5 6 7 8 9 10 )");
  sel.push_back(11);
  EXPECT_EQ(ModeLines().back(), "Splinecount selected: 12");
  EXPECT_STREQ(editor.Splines().GetSplinePanel().gripInfo->GetText(), "Splinecount selected: 12");
  sel.clear();
  EXPECT_EQ(ModeLines().back(), "No splines selected");
  EXPECT_STREQ(editor.Splines().GetSplinePanel().gripInfo->GetText(), "No splines selected");
}

TEST_F(SplineModeOnTheOval, AStrokeSelectsTheLinesItCrossesAndCtrlKeepsTheSelection) {
  RSplineRep *rep = editor.track->GetSplineRep();
  ASSERT_GT(rep->GetLineCount(), 20);
  EditorView &v = *editor.view;
  v.StopMotion();
  // Looking down at line 10's middle from 60 m up, 30 degrees below level.
  const RSplineLine &l10 = *rep->GetLine(10);
  const DVector3 mid = (l10.cp0 + l10.cp1) * 0.5f;
  v.x = mid.x, v.y = mid.y + 60, v.z = mid.z + 60 * std::sqrt(3.0f);
  v.pitch = 30, v.yaw = v.roll = 0;
  // Strokes end where the mouse is, not on the nearest corner.
  editor.Splines().GetSplinePanel().snap->SetState(0);
  editor.snapToVertex = false;
  v.fov = 50;
  idleFunc();
  idleFunc();
  // The mouse position whose pick ray runs through the point: where the
  // line from the eye to it meets the plane the window unprojects to.
  const DVector3 eye(v.x, v.y, v.z);
  // Three window points unprojected at one depth span a plane parallel to the screen. On it px -
  // p0 is one pixel to the right and py - p0 one pixel up, the same everywhere.
  DVector3 p0, px, py;
  Unproject(DVector3(0, 0, 0.1f), &p0);
  Unproject(DVector3(1, 0, 0.1f), &px);
  Unproject(DVector3(0, 1, 0.1f), &py);
  auto mouseAt = [&](const DVector3 &point) {
    // a (px - p0) + b (py - p0) - t (point - eye) = eye - p0, by Cramer's rule.
    const DVector3 ex = px - p0, ey = py - p0, d = (point - eye) * -1.0f, r = eye - p0;
    // The triple product c0 . (c1 x c2) is the determinant of the matrix with these three columns.
    auto det = [](const DVector3 &c0, const DVector3 &c1, const DVector3 &c2) {
      DVector3 cross;
      cross.Cross(c1, c2);
      return c0.Dot(cross);
    };
    const float all = det(ex, ey, d);
    // Only the two pixel coordinates are needed, so t is not worked out.
    const float a = det(r, ey, d) / all, b = det(ex, r, d) / all;
    // Unproject counts y from the bottom and the mouse from the top: in a window 600 high, b = 200
    // becomes 400.
    return std::pair<int, int>(int(std::lround(a)), editor.outputHeight - int(std::lround(b)));
  };
  // The road's middle between two lines.
  auto between = [&](int a, int b) {
    const RSplineLine &la = *rep->GetLine(a), &lb = *rep->GetLine(b);
    return mouseAt((la.cp0 + la.cp1 + lb.cp0 + lb.cp1) * 0.25f);
  };
  // The stroke starts half a gap after line a and ends half a gap before line b, so it crosses a +
  // 1 to b - 1: stroke(8, 11) crosses 9 and 10.
  auto stroke = [&](int a, int b, int modifiers) {
    const auto [x0, y0] = between(a, a + 1);
    const auto [x1, y1] = between(b - 1, b);
    app->SetModifiers(modifiers);
    Send(QEVENT_BUTTON_PRESS, 1, x0, y0);
    Send(QEVENT_MOTION, 0, x1, y1);
    Send(QEVENT_BUTTON_RELEASE, 1, x1, y1);
    app->SetModifiers(0);
  };
  std::vector<int> &sel = editor.Splines().SplineSelection();
  stroke(8, 11, QApp::MOD_SHIFT);
  EXPECT_TRUE(sel.empty()) << "without the grip box no stroke selects";

  editor.Splines().GetSplinePanel().showGrip->SetState(1);
  stroke(8, 11, QApp::MOD_SHIFT);
  EXPECT_EQ(sel, (std::vector<int>{9, 10})) << "the lines between the stroke's ends";
  // Each stroke builds on the selection the one before it left. This one crosses 10, 11 and 12,
  // and 10 is already held.
  stroke(9, 13, QApp::MOD_SHIFT | QApp::MOD_CTRL);
  EXPECT_EQ(sel, (std::vector<int>{9, 10, 11, 12}))
      << "Ctrl keeps; a line already held is not taken twice";
  stroke(11, 13, QApp::MOD_SHIFT);
  EXPECT_EQ(sel, (std::vector<int>{12})) << "a press without Ctrl empties it first";
  Send(QEVENT_BUTTON_PRESS, 3, 10, 10);
  Send(QEVENT_BUTTON_RELEASE, 3, 10, 10);
  EXPECT_TRUE(sel.empty()) << "any press without Ctrl empties it";
}

} // namespace
