// The automatic cross-section search on generated roads: which vertex is
// the next edge vertex, stepping pair by pair, the stop rules of the
// semi-automatic search (closure, a jump past 20 m, the road's end), the
// keys that stop it, and the full search under its progress dialog.
#include "splinetest.h"

#include "vendax/app/qkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Neighbouring vertices lie about 3.1 m apart on the inner edge (2 * 20 * sin 4.5°) and 4.2 m on
// the outer, far below the 20 m limit, so a ring has no gap that ends a search. Closed, it has 40
// quads of six indices, 240 in all.
constexpr int RING_PAIRS = 40;

// One editor serves the whole suite, so what a test leaves in it reaches the next one. SetUp
// therefore puts back the mode, the search and the modifier keys, and empties the transcript so
// that TakeDialogs returns just the test's own messages.
class SplineSearch : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() { StartEditor(""); }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    SetMode(MODE_ROAD_SPLINES);
    editor.Splines().StopSplineSemiAuto();
    app->SetModifiers(0);
    transcript_.Take();
  }
  // A failed ASSERT can leave a test with its search still running; it is ended here.
  void TearDown() override { editor.Splines().StopSplineSemiAuto(); }

  // The pick line on pair i of the vertices.
  static void PickPair(const std::vector<DVector3> &v, int i) {
    // Pair i takes vertices 2i (left) and 2i + 1 (right): pair 3 is vertices 6 and 7.
    editor.pickStart = v[size_t(2 * i)];
    editor.pickEnd = v[size_t(2 * i + 1)];
  }
  // Frames of the semi-automatic search until it ends (at most limit).
  static int RunSemiAuto(int limit) {
    // The limit keeps a search that doesn't end from hanging the test. A return value below the
    // limit proves that the search ended by itself.
    int frames = 0;
    while (editor.Splines().IsSplineSemiAutoOn() && frames < limit) {
      editor.Splines().SplineSemiAutoStep();
      frames++;
    }
    return frames;
  }

  etest::Transcript transcript_;
};

TEST_F(SplineSearch, TheNextEdgeVertexLiesAheadBetween60And120DegreesAndIsTheNearest) {
  // From (0, 0, 0) towards the right edge point (7, 0, 0): ahead is -z, the
  // way back along the cross-section -x. One candidate vertex per case,
  // 2 m away at the given angle from the way back.
  struct Case {
    double degrees;
    bool found;
  } cases[] = {{59, false},  {60, true}, {90, true},  {120, true},
               {121, false}, {0, false}, {180, false}};
  const DVector3 p(0, 0, 0), t(7, 0, 0);
  // The angle a is measured from -x, so v = (-2 cos a, 0, -2 sin a): 0 degrees gives (-2, 0, 0),
  // 90 gives (0, 0, -2), straight ahead, and 180 gives (2, 0, 0), towards t. Both bounds, 60 and
  // 120, count as found.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.degrees) + " degrees");
    const double a = c.degrees * M_PI / 180;
    const DVector3 v(float(-2 * std::cos(a)), 0, float(-2 * std::sin(a)));
    stest::SwappedTrack track;
    // The same vertex four times makes two pairs, the fewest for which PairMesh writes a quad.
    track.Add(stest::PairMesh({v, v, v, v}, false));
    DVector3 out(99, 99, 99);
    EXPECT_EQ(FindNextEdgeVertex(track.Track(), p, t, &out), c.found);
    EXPECT_EQ(out, c.found ? v : DVector3(99, 99, 99)) << "untouched when nothing qualifies";
  }

  stest::SwappedTrack track;
  // From p the distances are 5 m, about 3.04 m and 1 m. By distance alone the vertex behind would
  // win, so the angle has to rule it out first.
  const DVector3 far(0, 0, -5), near(0.5f, 0, -3), behind(0, 0, 1);
  track.Add(stest::PairMesh({far, behind, p, near}, false));
  DVector3 out;
  ASSERT_TRUE(FindNextEdgeVertex(track.Track(), p, t, &out));
  EXPECT_EQ(out, near) << "the nearest ahead; the origin itself and the vertex behind never";
  // The mirror image of near in x: the same distance, and at about 80 degrees it qualifies too. It
  // sits in the second model, so it is visited later and must not replace near.
  const DVector3 twin(-0.5f, 0, -3);
  track.Add(stest::PairMesh({twin, twin}, false));
  ASSERT_TRUE(FindNextEdgeVertex(track.Track(), p, t, &out));
  EXPECT_EQ(out, near) << "on equal distances the first visited";
}

TEST_F(SplineSearch, KeyNStepsPairByPairAndKeyAAddsALineBeforeTheStep) {
  stest::SwappedTrack track;
  const std::vector<DVector3> ring = stest::RingPairs(RING_PAIRS);
  track.Add(stest::PairMesh(ring, true));
  PickPair(ring, 0);
  // The pick line starts on pair 0, so step i must land on pair i, left vertex still at the start
  // and right vertex at the end.
  for (int i = 1; i <= 3; i++) {
    stest::SendKey('N');
    EXPECT_EQ(editor.pickStart, ring[size_t(2 * i)]) << "step " << i;
    EXPECT_EQ(editor.pickEnd, ring[size_t(2 * i + 1)]) << "step " << i;
  }
  EXPECT_EQ(track.Rep()->GetLineCount(), 0) << "N adds nothing";

  // Three steps have brought the pick line to pair 3, vertices 6 and 7. A puts the line there
  // before it moves on to pair 4.
  stest::SendKey('A');
  ASSERT_EQ(track.Rep()->GetLineCount(), 1);
  EXPECT_EQ(track.Rep()->GetLine(0)->cp0, ring[6]);
  EXPECT_EQ(track.Rep()->GetLine(0)->cp1, ring[7]);
  EXPECT_FLOAT_EQ(track.Rep()->GetLine(0)->long_grip, 1.0f);
  EXPECT_EQ(editor.pickStart, ring[8]) << "then on to the next pair";
  stest::Click(editor.widgets.ops[3]); // "Find (N)ext cross-section"
  // The button does the same as N: from pair 4 to pair 5.
  EXPECT_EQ(editor.pickStart, ring[10]);
  // These two clicks add pairs 5 and 6 to the line on pair 3. Pair 4 was stepped over without a
  // line, which leaves three lines with two gaps of two triangles each.
  stest::Click(editor.widgets.ops[1]); // "(A)dd longitudinal spline"
  stest::Click(editor.widgets.ops[1]);
  EXPECT_EQ(track.Rep()->GetLineCount(), 3);
  EXPECT_EQ(track.Rep()->GetTriangleCount(), 4) << "two triangles a pair of lines";
  // Button and key remove one line each. The one line left has no neighbour, so no triangles
  // remain.
  stest::Click(editor.widgets.ops[2]); // "(R)emove last spline"
  stest::SendKey('R');
  EXPECT_EQ(track.Rep()->GetLineCount(), 1);
  EXPECT_EQ(track.Rep()->GetTriangleCount(), 0);
}

TEST_F(SplineSearch, TheSemiAutomaticSearchClosesTheRingAndSaysSo) {
  stest::SwappedTrack track;
  const std::vector<DVector3> ring = stest::RingPairs(RING_PAIRS);
  track.Add(stest::PairMesh(ring, true));
  PickPair(ring, 0);
  // Starting the search already adds the line of pair 0 and moves to pair 1, before any frame has
  // run.
  stest::SendKey(QApp::MOD_SHIFT | 'A');
  ASSERT_TRUE(editor.Splines().IsSplineSemiAutoOn());
  EXPECT_EQ(track.Rep()->GetLineCount(), 1);
  stest::SendKey(QApp::MOD_SHIFT | 0x10); // the Shift key itself keeps it going
  stest::SendKey('A');
  EXPECT_TRUE(editor.Splines().IsSplineSemiAutoOn());
  EXPECT_EQ(track.Rep()->GetLineCount(), 1) << "A while it runs adds nothing";
  // The closing message opens inside a search step, so its answer has to be queued before the run.
  PTestQueueAnswer(true, nullptr);
  // Each frame adds a line where the pick line stands and then steps. Frames 1 to 39 add pairs 1
  // to 39; the last one lands on pair 0 again and adds the closing line as well: 1 + 39 + 1 = 41
  // lines.
  EXPECT_EQ(RunSemiAuto(1000), RING_PAIRS - 1);
  EXPECT_FALSE(editor.Splines().IsSplineSemiAutoOn());
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Semi-Auto - Spline | Semi-Auto splinesearch ended -> OK"});
  const RSplineRep *rep = track.Rep();
  ASSERT_EQ(rep->GetLineCount(), RING_PAIRS + 1) << "every pair once, then the first again";
  for (int i = 0; i < RING_PAIRS; i++) {
    EXPECT_EQ(rep->GetLine(i)->cp0, ring[size_t(2 * i)]) << "line " << i;
    EXPECT_EQ(rep->GetLine(i)->cp1, ring[size_t(2 * i + 1)]) << "line " << i;
  }
  EXPECT_EQ(rep->GetLine(RING_PAIRS)->cp0, rep->GetLine(0)->cp0) << "the last line closes the loop";
  EXPECT_EQ(rep->GetLine(RING_PAIRS)->cp1, rep->GetLine(0)->cp1);
}

TEST_F(SplineSearch, AJumpPast20MetresStopsTheSearchAnd20MetresExactlyDoesNot) {
  stest::SwappedTrack track;
  // The distances between pairs are 1, 1, 20, 1, 20.5 and 1 m, which puts one gap exactly on the
  // limit and one just past it.
  const std::vector<DVector3> strip = stest::StripPairs({0, -1, -2, -22, -23, -43.5f, -44.5f});
  track.Add(stest::PairMesh(strip, false));
  PickPair(strip, 0);
  stest::SendKey(QApp::MOD_SHIFT | 'A');
  PTestQueueAnswer(true, nullptr);
  RunSemiAuto(100);
  EXPECT_FALSE(editor.Splines().IsSplineSemiAutoOn());
  EXPECT_EQ(transcript_.TakeDialogs().size(), 1u);
  std::vector<float> zs;
  for (int i = 0; i < track.Rep()->GetLineCount(); i++)
    zs.push_back(track.Rep()->GetLine(i)->cp0.z);
  // The search notices the 20.5 m jump once it has arrived at -43.5, so that pair still gets its
  // line and -44.5 gets none. These values are exact in float, so they can be compared for
  // equality.
  EXPECT_EQ(zs, (std::vector<float>{0, -1, -2, -22, -23, -43.5f}))
      << "across the 20 m gap; stopped at the 20.5 m one with a last line there";
}

TEST_F(SplineSearch, TheRoadsEndStopsTheSearchWithoutRepeatingTheLastLine) {
  stest::SwappedTrack track;
  const std::vector<DVector3> strip = stest::StripPairs({0, -2, -4, -6});
  track.Add(stest::PairMesh(strip, false));
  PickPair(strip, 0);
  stest::SendKey(QApp::MOD_SHIFT | 'A');
  PTestQueueAnswer(true, nullptr);
  // The 100 is a guard: with four pairs, a search still running by then would be stuck at the end.
  EXPECT_LT(RunSemiAuto(100), 100) << "the search ends by itself";
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Semi-Auto - Spline | Semi-Auto splinesearch ended -> OK"});
  ASSERT_EQ(track.Rep()->GetLineCount(), 4) << "one line a pair, none twice";
  EXPECT_EQ(track.Rep()->GetLine(3)->cp0, strip[6]);
}

TEST_F(SplineSearch, AnyOtherKeyStopsTheSearchOnlyTheViewKeysStillWork) {
  stest::SwappedTrack track;
  const std::vector<DVector3> ring = stest::RingPairs(RING_PAIRS);
  track.Add(stest::PairMesh(ring, true));
  PickPair(ring, 0);
  stest::SendKey('C');
  stest::SendKey(QApp::MOD_SHIFT | 'A');
  // The start left a line on pair 0 and the pick line on pair 1. This frame adds pair 1 and moves
  // to pair 2, vertex 4.
  idleFunc(); // each editor frame takes one step
  EXPECT_EQ(track.Rep()->GetLineCount(), 2);
  EXPECT_EQ(editor.pickStart, ring[4]);
  const DVector3 at = editor.pickStart;
  const int lines = track.Rep()->GetLineCount();
  stest::SendKey('N');
  EXPECT_FALSE(editor.Splines().IsSplineSemiAutoOn());
  EXPECT_EQ(editor.pickStart, at) << "N stopped the search and did not step";
  EXPECT_EQ(track.Rep()->GetLineCount(), lines);

  // N ended the first search, so a second one is started for X to interrupt.
  stest::SendKey(QApp::MOD_SHIFT | 'A');
  stest::SendKey('X');
  EXPECT_FALSE(editor.Splines().IsSplineSemiAutoOn());
  EXPECT_EQ(editor.Splines().SplineAxisShown(), 0) << "X still changes the axis shown";
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "stopped by a key: no message";
}

TEST_F(SplineSearch, TheFullSearchRunsRoundTheRingUnderItsProgressDialog) {
  stest::SwappedTrack track;
  const std::vector<DVector3> ring = stest::RingPairs(RING_PAIRS);
  track.Add(stest::PairMesh(ring, true));
  PickPair(ring, 0);
  // With no lines yet, this adds pair 0. A single line spans no triangle, so the search stops
  // there.
  stest::SendKey(QApp::MOD_ALT | 'A');
  EXPECT_EQ(track.Rep()->GetLineCount(), 1) << "a first line only: no triangle to start from";
  EXPECT_EQ(editor.pickStart, ring[0]) << "and no step";

  // R takes that line away and A lays it again, but A also steps to pair 1. The next start thus
  // adds a second line, gets its two triangles and can run on.
  stest::SendKey('R');
  stest::SendKey('A');
  // 240 indices: the progress would be shown every 0th line.
  stest::SendKey(QApp::MOD_ALT | 'A');
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "a natural end says nothing";
  const RSplineRep *rep = track.Rep();
  ASSERT_EQ(rep->GetLineCount(), RING_PAIRS + 1);
  for (int i = 0; i < RING_PAIRS; i++)
    EXPECT_EQ(rep->GetLine(i)->cp0, ring[size_t(2 * i)]) << "line " << i;
  EXPECT_EQ(rep->GetLine(RING_PAIRS)->cp0, rep->GetLine(0)->cp0);
  // 41 lines enclose 40 gaps of two triangles each, 80 in all.
  EXPECT_EQ(rep->GetTriangleCount(), 2 * RING_PAIRS);
}

TEST_F(SplineSearch, CancellingTheFullSearchSaysSoAndStillAddsALastLine) {
  stest::SwappedTrack track;
  const std::vector<DVector3> ring = stest::RingPairs(RING_PAIRS);
  track.Add(stest::PairMesh(ring, true));
  PickPair(ring, 0);
  stest::SendKey('A');
  // The full search runs to its end inside SendKey, so Escape must wait in the event queue
  // beforehand. SendKey couldn't deliver it, since it calls the event procedure directly.
  QEvent escape;
  escape.type = QEVENT_KEY_PRESS;
  escape.key = QK_ESCAPE; // taken by the progress dialog's first round of events
  escape.target = app->GetShell();
  QEventPush(&escape);
  PTestQueueAnswer(true, nullptr);
  stest::SendKey(QApp::MOD_ALT | 'A');
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Full-Auto - Spline | Full-Auto splinesearch ended -> OK"});
  // A laid pair 0, the start of the search pair 1, and the cancelled search closes with pair 2,
  // whose left vertex is ring[4].
  ASSERT_EQ(track.Rep()->GetLineCount(), 3)
      << "the first line, the start's, and the last at the pair reached";
  EXPECT_EQ(track.Rep()->GetLine(2)->cp0, ring[4]);
}

TEST_F(SplineSearch, TheStartVertexIsLookedForInTheFirstModelsFirstPart) {
  stest::SwappedTrack track;
  const std::vector<DVector3> strip = stest::StripPairs({0, -2});
  track.Add(stest::PairMesh(strip, false));
  const DGeobData *first = track.Track()->GetNodeModel(0)->GetGeob(0);
  // The result counts vertices, not floats: strip[3] is (7, 0, -2), the right vertex of the second
  // pair. A position that isn't in the part gives -1.
  EXPECT_EQ(FindVertexIndex(first, strip[3]), 3);
  EXPECT_EQ(FindVertexIndex(first, DVector3(1, 0, 0)), -1);
  const DGeobData *geob = nullptr;
  int index = -1;
  EXPECT_TRUE(FindStartVertex(track.Track(), strip[2], &geob, &index));
  EXPECT_EQ(geob, first);
  EXPECT_EQ(index, 2);
  // The vertex looked for does exist, but in the second model.
  track.Add(stest::PairMesh(stest::StripPairs({-10}), false));
  EXPECT_FALSE(FindStartVertex(track.Track(), DVector3(0, 0, -10), &geob, &index))
      << "only the first model is searched";
}

} // namespace
