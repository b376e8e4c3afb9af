// The spline panel: free splines straight and around an arc, previewed and
// applied, "Close Loop", grip ramps over the selection, and decorators:
// read from pandel.ini, edited on their pages, placed at both edges (the
// right one mirrored) or one, and written back at exit.
#include "splinepanel.h"
#include "splinetest.h"

#include "modes.h"

#include "vendax/app/qcheck.h"
#include "vendax/app/qcombo.h"
#include "vendax/app/qspinner.h"
#include "vendax/app/qtabcontrol.h"
#include "vendax/core/qinfo.h"

#include "engine/track/ranimated.h"
#include "platform/gl/pgl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Compares each axis on its own, so a failure names the one that is off. The tolerance of 1e-4
// leaves room for float rounding in the sines and cosines.
void ExpectNear(const DVector3 &a, const DVector3 &b, const char *what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// The last line of a track: across x from -3.5 to 3.5 at z 0, so ahead is -z.
RSplineLine Across(float width = 7) {
  // cp0 is the left end and cp1 the right one. Ahead is up x across: (0, 1, 0) x (1, 0, 0) = (0,
  // 0, -1).
  RSplineLine l;
  l.cp0 = DVector3(-width / 2, 0, 0);
  l.cp1 = DVector3(width / 2, 0, 0);
  return l;
}

TEST(FreeSpline, AStraightOf8Steps) {
  RSplineRep out;
  BuildFreeSpline(Across(4), 20, 8, 7, 0, &out);
  ASSERT_EQ(out.GetLineCount(), 9);
  EXPECT_EQ(out.GetLine(0)->cp0, Across(4).cp0) << "line 0: the track's last line";
  for (int i = 1; i <= 8; i++) {
    SCOPED_TRACE("line " + std::to_string(i));
    ExpectNear(out.GetLine(i)->cp0, DVector3(-3.5f, 0, -2.5f * float(i)), "left, 7 m wide");
    ExpectNear(out.GetLine(i)->cp1, DVector3(3.5f, 0, -2.5f * float(i)), "right");
    EXPECT_EQ(out.GetLine(i)->long_grip, 1.0f);
  }
  // 9 lines have 8 gaps of two triangles each.
  EXPECT_EQ(out.GetTriangleCount(), 16);
}

// The length is measured along the middle of the road: a quarter of the circle is about 15.7 m,
// and 15.7 / 10 is 90 degrees. A positive radius puts the centre on the left, so the left edge
// runs at 10 - 3.5 = 6.5 m from it and the right edge at 13.5 m.
TEST(FreeSpline, AQuarterArcOfRadius10In4Steps) {
  RSplineRep out;
  BuildFreeSpline(Across(), float(2 * M_PI * 10 / 4), 4, 7, 10, &out);
  ASSERT_EQ(out.GetLineCount(), 5);
  const DVector3 centre(-10, 0, 0); // 10 m to the left of the middle
  for (int i = 1; i <= 4; i++) {
    SCOPED_TRACE("line " + std::to_string(i));
    const double a = M_PI / 8 * i; // 22.5 degrees a step
    ExpectNear(out.GetLine(i)->cp0,
               centre + DVector3(float(6.5 * std::cos(a)), 0, float(-6.5 * std::sin(a))),
               "left edge on radius 6.5");
    ExpectNear(out.GetLine(i)->cp1,
               centre + DVector3(float(13.5 * std::cos(a)), 0, float(-13.5 * std::sin(a))),
               "right edge on radius 13.5");
  }

  BuildFreeSpline(Across(4), float(2 * M_PI * 10 / 4), 4, 7, -10, &out);
  ExpectNear(out.GetLine(4)->cp0, DVector3(10, 0, -13.5f),
             "a negative radius turns right, widened to 7 m");
  ExpectNear(out.GetLine(4)->cp1, DVector3(10, 0, -6.5f), "");
}

// The panel and its spinners outlive each test, so a test that changes them puts the old values
// back at its end. SetUp only sets the mode and empties the selection.
class SplinePanelOnOwnTrack : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() { StartEditor(""); }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    SetMode(MODE_ROAD_SPLINES);
    editor.Splines().SplineSelection().clear();
  }
  // Sets the number and then sends a click from the spinner, as a user's change would, so that the
  // panel rebuilds its preview.
  static void Set(QSpinner *s, double value) {
    s->SetValue(0, value);
    stest::Click(s);
  }
};

// Goes from an empty track through preview and apply to the next preview. Each step needs the
// state left by the one before, since the preview starts at whatever line is last in the track.
TEST_F(SplinePanelOnOwnTrack, ThePreviewFollowsTheSpinnersAndApplyAppendsIt) {
  stest::SwappedTrack track;
  SplinePanel &p = editor.Splines().GetSplinePanel();
  stest::Click(p.regenerate);
  EXPECT_EQ(editor.Splines().SplinePreview()->GetLineCount(), 0) << "no line to continue";
  track.Rep()->AddLine(Across());
  stest::Click(p.regenerate);
  EXPECT_EQ(editor.Splines().SplinePreview()->GetLineCount(), 9)
      << "the last line and 8 iterations";
  Set(p.iterations, 4);
  Set(p.length, 10);
  ASSERT_EQ(editor.Splines().SplinePreview()->GetLineCount(), 5);
  ExpectNear(editor.Splines().SplinePreview()->GetLine(4)->cp0, DVector3(-3.5f, 0, -10),
             "4 steps over 10 m");
  Set(p.radius, 10);
  Set(p.length, 2 * M_PI * 10 / 4);
  ExpectNear(editor.Splines().SplinePreview()->GetLine(4)->cp0, DVector3(-10, 0, -6.5f),
             "a quarter arc");

  stest::Click(p.apply);
  RSplineRep *rep = track.Rep();
  ASSERT_EQ(rep->GetLineCount(), 5);
  ExpectNear(rep->GetLine(4)->cp1, DVector3(-10, 0, -13.5f), "applied");
  EXPECT_EQ(rep->GetTriangleCount(), 8);
  EXPECT_EQ(editor.Splines().SplinePreview()->GetLine(0)->cp0, rep->GetLine(4)->cp0)
      << "the next preview continues";
  // The second quarter goes from 90 to 180 degrees around (-10, 0, 0), so the left edge ends at x
  // = -10 - 6.5 = -16.5 and z = 0.
  ExpectNear(editor.Splines().SplinePreview()->GetLine(4)->cp0, DVector3(-16.5f, 0, 0),
             "another quarter round the same centre");
  // Straight, 20 m and 8 iterations again: the drawing test below counts on 9 preview lines.
  Set(p.radius, 0);
  Set(p.length, 20);
  Set(p.iterations, 8);
}

// The preview drawn alone from above into a cleared window: its pixels of
// the left edge's cyan and the other edges' yellow.
struct PreviewPixels {
  int cyan = 0, yellow = 0;
};
// Sets up its own viewport, matrices and clear, so the picture does not depend on the camera. The
// window covers 40 by 40 m with z = -20 at the top, and a straight preview of 20 m from z = 0
// fills half its height.
PreviewPixels PaintPreviewFromAbove() {
  const int w = editor.outputWidth, h = editor.outputHeight;
  glViewport(0, 0, w, h);
  // Clearing obeys the scissor box, so with the test left on, pixels of the last frame could
  // survive outside it and be counted.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-20, 20, -20, 20, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(90, 1, 0, 0); // y up in the world is towards the eye
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  editor.Splines().Paint(0);
  glFinish();
  std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
  // Rows are read without padding. With the default alignment of 4, a window 801 pixels wide would
  // take 2404 bytes a row instead of 2403 and run past the end of rgb.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  PreviewPixels count;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    // The two tests cannot both hold for one pixel, since cyan needs blue above 200 and yellow
    // needs it below 60. Yellow has the lower threshold, so darker yellow pixels count too.
    if (r < 60 && g > 200 && b > 200) count.cyan++;
    if (r > 140 && g > 140 && b < 60) count.yellow++;
  }
  return count;
}

TEST_F(SplinePanelOnOwnTrack, ThePreviewIsDrawnAsLinesUnlessHidden) {
  stest::SwappedTrack track;
  track.Rep()->AddLine(Across());
  stest::Click(editor.Splines().GetSplinePanel().regenerate);
  ASSERT_EQ(editor.Splines().SplinePreview()->GetLineCount(), 9);
  const PreviewPixels shown = PaintPreviewFromAbove();
  EXPECT_GT(shown.cyan, 100) << "the left edge";
  EXPECT_GT(shown.yellow, 300) << "cross-sections, diagonals and the right edge";
  editor.Splines().GetSplinePanel().hidePreview->SetState(1);
  const PreviewPixels hidden = PaintPreviewFromAbove();
  // The box is cleared before the checks, so that it is back in place whatever they find.
  editor.Splines().GetSplinePanel().hidePreview->SetState(0);
  EXPECT_EQ(hidden.cyan, 0);
  EXPECT_EQ(hidden.yellow, 0);
}

TEST_F(SplinePanelOnOwnTrack, CloseLoopNeedsSixLines) {
  stest::SwappedTrack track;
  stest::FillLines(track.Rep(), 5);
  stest::Click(editor.Splines().GetSplinePanel().closeLoop);
  EXPECT_EQ(track.Rep()->GetLineCount(), 5);
  stest::FillLines(track.Rep(), 6);
  stest::Click(editor.Splines().GetSplinePanel().closeLoop);
  EXPECT_EQ(stest::LeftXs(track.Rep()), (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(track.Rep()->GetTriangleCount(), 12);
}

TEST_F(SplinePanelOnOwnTrack, ApplyGripRampsFromTheFirstSelectedLineToTheLast) {
  stest::SwappedTrack track;
  RSplineRep *rep = track.Rep();
  SplinePanel &p = editor.Splines().GetSplinePanel();
  p.gripFrom->SetValue(0, 0.5);
  p.gripTo->SetValue(0, 2.5);
  struct Case {
    std::vector<int> selected;
    std::vector<float> grips; // of lines 0..5 afterwards
  } cases[] = {
      {{4}, {1, 1, 1, 1, 0.5f, 1}},
      {{5, 1, 3}, {1, 1.5f, 1, 2.5f, 1, 0.5f}},
      {{0, 2, 99, 4}, {0.5f, 1, 0.5f + 2.0f / 3, 1, 2.5f, 1}},
  };
  for (const Case &c : cases) {
    stest::FillLines(rep, 6);
    editor.Splines().SplineSelection() = c.selected;
    stest::Click(p.applyGrip);
    std::vector<float> grips;
    for (int i = 0; i < 6; i++) grips.push_back(rep->GetLine(i)->long_grip);
    for (size_t i = 0; i < grips.size(); i++) EXPECT_FLOAT_EQ(grips[i], c.grips[i]) << "line " << i;
  }
  // Back to 1 for both, since the spinners belong to the suite's shared panel.
  p.gripFrom->SetValue(0, 1);
  p.gripTo->SetValue(0, 1);
}

// The editor on the sample oval with two decorators in its settings: the
// oval's ground model, and one whose path has no dot.
const char *const DECORATED_INI = R"(settings
{
  auto_load=1
}
track
{
  lasttrack=oval
}
freespline
{
  decorate
  {
    enable=1
    model0
    {
      enable=1
      model=ground.dof
      pos_offset=1 0.5 2
      rot_offset=0 0 0
      side=0
    }
    model1
    {
      enable=0
      model=models/nodot
      side=3
    }
  }
}
)";

// All tests here share one editor and its two decorators. A test that changes a decorator restores
// it, except the last one, which edits them for good and then closes the editor.
class SplineDecorators : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() { StartEditor(DECORATED_INI); }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(editor.trackReady);
    SetMode(MODE_ROAD_SPLINES);
  }
  // The oval's last line, and a straight of two lines continuing it.
  static const RSplineRep &StraightOfTwo() {
    // The spinners are set without clicks, and the one click on regenerate builds the preview from
    // all three: two steps of 5 m. The result is a reference to the live preview, which the next
    // rebuild changes.
    SplinePanel &p = editor.Splines().GetSplinePanel();
    p.iterations->SetValue(0, 2);
    p.length->SetValue(0, 10);
    p.radius->SetValue(0, 0);
    stest::Click(p.regenerate);
    return *editor.Splines().SplinePreview();
  }
  // The scratch file names its object after the decorator's caption, "ground" here, so this reads
  // only placements of that model.
  static DVector3 Placed(QInfo &scratch) {
    return DVector3(scratch.GetFloat("objects.ground.offset_dyn.x"),
                    scratch.GetFloat("objects.ground.offset_dyn.y"),
                    scratch.GetFloat("objects.ground.offset_dyn.z"));
  }
};

// The caption is the path up to its last dot: "ground.dof" gives "ground", and "models/nodot",
// which has none, gives an empty one. Side 0 ticks both edge boxes and side 3 neither.
TEST_F(SplineDecorators, TheSettingsGiveThePagesAndTheListShowsPathsUpToTheLastDot) {
  SplinePanel &p = editor.Splines().GetSplinePanel();
  ASSERT_EQ(p.decorators.size(), 2u);
  EXPECT_EQ(p.tabs->GetTabCount(), 3);
  ASSERT_NE(p.decoratorList, nullptr);
  EXPECT_EQ(std::string(DecoratorCaption(p.decorators[0]).GetCString()), "ground");
  EXPECT_EQ(std::string(DecoratorCaption(p.decorators[1]).GetCString()), "");
  EXPECT_EQ(p.decorators[0].pos_offset[1], 0.5f);
  EXPECT_EQ(p.decorators[1].side, SplineDecorator::NEITHER);
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_EQ(p.pages[0]->left->GetState(), 1);
  EXPECT_EQ(p.pages[0]->right->GetState(), 1);
  EXPECT_EQ(p.pages[1]->left->GetState(), 0);
  EXPECT_EQ(p.pages[1]->enable->GetState(), 0);
}

TEST_F(SplineDecorators, BothEdgesWithTheRightOffsetMirroredOrTheLeftOnly) {
  SplinePanel &p = editor.Splines().GetSplinePanel();
  SplineDecorator &d = p.decorators[0];
  RTrackVRML *track = editor.track;
  struct Case {
    int side;
    int placed;       // objects added: edges times two lines
    bool lastOnRight; // the last placement, the one the scratch file keeps
  } cases[] = {{SplineDecorator::BOTH, 4, true}, {SplineDecorator::LEFT, 2, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE("side " + std::to_string(c.side));
    d.side = c.side;
    const RSplineRep &preview = StraightOfTwo();
    ASSERT_EQ(preview.GetLineCount(), 3);
    // Copied by value, because apply rebuilds the preview and GetLine(2) would then be a line
    // further along.
    const RSplineLine last = *preview.GetLine(2);
    const int nodes = track->GetNodeCount(), lines = track->GetSplineRep()->GetLineCount();
    stest::Click(p.apply);
    EXPECT_EQ(track->GetSplineRep()->GetLineCount(), lines + 2);
    EXPECT_EQ(track->GetNodeCount(), nodes + c.placed);
    // Opened after the click. The entry holds one object, so it tells of the last placement: the
    // right edge of the last line when both edges are decorated.
    QInfo scratch("t/t.ini");
    EXPECT_EQ(std::string(scratch.GetStringTemp("objects.ground.file", "")), "ground.dof");
    EXPECT_EQ(scratch.GetInt("objects.ground.type", -1), 0);
    // The offset in the cross-section's frame: x outwards from the road,
    // y up, z ahead (the way the spline runs).
    DVector3 across = last.cp1 - last.cp0, ahead;
    across.Normalize();
    ahead.Cross(DVector3(0, 1, 0), across);
    // Mirroring the right side means that x points away from the road at both edges. With the
    // edges at x = -3.5 and 3.5 and an offset of 1, the objects stand at -4.5 and 4.5.
    const DVector3 outwards = c.lastOnRight ? across : across * -1.0f;
    const DVector3 edge = c.lastOnRight ? last.cp1 : last.cp0;
    const DVector3 expected = edge + outwards * 1.0f + DVector3(0, 0.5f, 0) + ahead * 2.0f;
    ExpectNear(Placed(scratch), expected, "the last placement");
    const RAnimated *object = track->GetNode(track->GetNodeCount() - 1)->movable;
    ASSERT_NE(object, nullptr) << "the placements are movable objects of the track";
    ExpectNear(object->offset, expected, "the last object placed there");
  }
  d.side = SplineDecorator::BOTH;
}

TEST_F(SplineDecorators, AModelMissingFromTheTrackFolderIsSkipped) {
  SplinePanel &p = editor.Splines().GetSplinePanel();
  SplineDecorator &d = p.decorators[0];
  // Kept to be put back at the end, as the later test uses the same decorator.
  const qstring model = d.model;
  d.model = "missing.dof";
  StraightOfTwo();
  const int nodes = editor.track->GetNodeCount(),
            lines = editor.track->GetSplineRep()->GetLineCount();
  stest::Click(p.apply);
  EXPECT_EQ(editor.track->GetNodeCount(), nodes);
  EXPECT_EQ(editor.track->GetSplineRep()->GetLineCount(), lines + 2) << "the lines still go in";
  d.model = model;
}

TEST_F(SplineDecorators, APageEditsItsDecoratorAndTheListPicksThePage) {
  SplinePanel &p = editor.Splines().GetSplinePanel();
  editor.Splines().ShowSplinePanel();
  p.tabs->SelectTab(2);
  SplineDecoratorGui *page = p.pages[0];
  // Gives the click directly to the page's own handler, with the widget as its target, so no mouse
  // position is needed.
  auto click = [](SplineDecoratorGui *g, QWindow *w) {
    QEvent e;
    e.type = QEVENT_CLICK;
    e.target = w;
    return g->Event(&e);
  };
  struct Case {
    int left, right, side;
  } cases[] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 2}, {0, 0, 3}};
  for (const Case &c : cases) {
    // Both boxes are set before a single click on the right one, so the handler has to read the
    // pair, not just the box that was clicked. Left alone is side 1, right alone side 2.
    page->left->SetState(c.left);
    page->right->SetState(c.right);
    EXPECT_TRUE(click(page, page->right));
    EXPECT_EQ(p.decorators[0].side, c.side);
  }
  page->enable->SetState(0);
  click(page, page->enable);
  EXPECT_EQ(p.decorators[0].flags & SplineDecorator::ENABLED, 0);
  page->rotation[1]->SetValue(0, 45);
  click(page, page->rotation[1]);
  EXPECT_EQ(p.decorators[0].rot_offset[1], 45.0f);
  page->position[0]->SetValue(0, -2);
  click(page, page->position[0]);
  EXPECT_EQ(p.decorators[0].pos_offset[0], -2.0f);

  EXPECT_TRUE(page->IsVisible());
  EXPECT_FALSE(p.pages[1]->IsVisible());
  p.decoratorList->Select(1);
  // Select only moves the list's choice. The click after it is what the panel answers by switching
  // pages.
  stest::Click(p.decoratorList);
  EXPECT_EQ(SplineDecoratorGui::current, 1);
  EXPECT_FALSE(page->IsVisible());
  EXPECT_TRUE(p.pages[1]->IsVisible());
  editor.Splines().HideSplinePanel();

  // What the pages changed goes to pandel.ini at exit.
  exitFunc();
  // Tells the suite that the editor is no longer running, so the teardown does not take it for a
  // live one.
  started_ = false;
  QInfo written("pandel.ini");
  // Side 3 and enable 0 are what the last row of the table and the cleared box left behind.
  EXPECT_EQ(written.GetInt("freespline.decorate.model0.side", -1), 3);
  EXPECT_EQ(written.GetInt("freespline.decorate.model0.enable", -1), 0);
  float rot[3] = {}, pos[3] = {};
  written.GetFloats("freespline.decorate.model0.rot_offset", 3, rot);
  written.GetFloats("freespline.decorate.model0.pos_offset", 3, pos);
  EXPECT_EQ(rot[1], 45.0f);
  EXPECT_EQ(pos[0], -2.0f);
  // Only the x offset was edited. The height from the starting settings must come through
  // unchanged, as must the second decorator, which no test edits.
  EXPECT_EQ(pos[1], 0.5f);
  EXPECT_EQ(std::string(written.GetStringTemp("freespline.decorate.model1.model", "")),
            "models/nodot");
  EXPECT_EQ(written.GetInt("freespline.decorate.model1.side", -1), 3);
}

} // namespace
