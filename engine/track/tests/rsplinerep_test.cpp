// The spline lines: what spline.ini gives (degenerate lines dropped, the
// lap closed by a repeated first line), lengths, positions along the road,
// rotation of the start, and files a user could damage.
#include "engine/track/rsplinerep.h"
#include "engine/testing/tracktest.h"
#include "kzm/math/hermitespline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

using ttest::Problems;
using ttest::SplineText;

class SplineTest : public ttest::TrackTest {
protected:
  // Loads the text through a file, as the track does.
  void LoadText(RSplineRep &rep, const std::string &text) {
    vtest::WriteFileBytes("spline.ini", text);
    QInfo info("spline.ini");
    rep.Load(&info);
  }
};

// A closed lap of three lines whose third repeats the first: 10 m along x
// (a), then 20 m back along z (b).
const std::vector<std::string> LAP = {"0 0 0|0 0 10", "10 0 0|10 0 10", "0 0 0|0 0 10"};

TEST_F(SplineTest, AClosedLapOfThreeLines) {
  RSplineRep rep;
  Problems problems;
  LoadText(rep, SplineText(LAP));
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  ASSERT_EQ(rep.GetLineCount(), 3);
  EXPECT_EQ(rep.GetTriangleCount(), 4);
  EXPECT_FLOAT_EQ(rep.GetLine(0)->distance, 0);
  EXPECT_FLOAT_EQ(rep.GetLine(1)->distance, 10);
  EXPECT_FLOAT_EQ(rep.GetLine(2)->distance, 20);
  EXPECT_FLOAT_EQ(rep.GetLine(2)->segment, 0); // the repeated line closes the lap
  EXPECT_FLOAT_EQ(rep.GetLength(), 20);
  EXPECT_FLOAT_EQ(rep.GetLine(0)->long_grip, 1);
  // Triangles 0 and 1 span lines 0 and 1, facing up (2 and 3 run back over them).
  const DVector3 *t = rep.GetTriangles();
  EXPECT_EQ(t[0], DVector3(0, 0, 0));
  EXPECT_EQ(t[1], DVector3(0, 0, 10));
  EXPECT_EQ(t[2], DVector3(10, 0, 0));
  EXPECT_EQ(t[3], DVector3(10, 0, 10));
  for (int i = 0; i < 2; i++) {
    DVector3 n;
    n.Cross(t[i * 3 + 1] - t[i * 3], t[i * 3 + 2] - t[i * 3]);
    EXPECT_GT(n.y, 0) << "triangle " << i;
  }
  EXPECT_EQ(rep.GetEdgeSpline(RSplineRep::LEFT_X)->GetCount(), 3);
}

TEST_F(SplineTest, ElevationRaisesTheTrianglesOnly) {
  RSplineRep rep;
  LoadText(rep, SplineText({LAP[0], LAP[1] + "|elevation=0.5 long_grip=0.8 flags=1", LAP[2]}));
  EXPECT_FLOAT_EQ(rep.GetLine(1)->cp0.y, 0);
  EXPECT_FLOAT_EQ(rep.GetTriangles()[2].y, 0.5f);
  EXPECT_FLOAT_EQ(rep.GetLine(1)->long_grip, 0.8f);
  EXPECT_EQ(rep.GetLine(1)->flags, RSplineLine::PIT_ENTRY);
}

TEST_F(SplineTest, DegenerateLinesAreDropped) {
  // Five lines, the third repeating the second's left point.
  RSplineRep rep;
  Problems problems;
  LoadText(rep, SplineText({"0 0 0|0 0 10", "10 0 0|10 0 10", "10 0 0|12 0 10", "20 0 0|20 0 10",
                            "30 0 0|30 0 10"}));
  EXPECT_EQ(rep.GetLineCount(), 4);
  EXPECT_TRUE(problems.contains("RSplineRep: degenerate spline detected at line 2; skipped"));
  EXPECT_EQ(rep.GetLine(2)->cp0, DVector3(20, 0, 0));
  // A repeated right point drops its line the same way.
  problems.clear();
  LoadText(rep, SplineText({"0 0 0|0 0 10", "10 0 0|0 0 10", "20 0 0|20 0 10"}));
  EXPECT_EQ(rep.GetLineCount(), 2);
  EXPECT_TRUE(problems.contains("degenerate spline detected at line 1"));
}

TEST_F(SplineTest, AFileThatRunsPastOneLapIsPointedOut) {
  RSplineRep rep;
  Problems problems;
  LoadText(rep, SplineText({"0 0 0|0 0 10", "10 0 0|10 0 10", "0 0 0|0 0 10", "10 0 1|10 0 11"}));
  EXPECT_EQ(rep.GetLineCount(), 4);
  EXPECT_TRUE(problems.contains("RSplineRep: spline 2 seems to overlap itself for more than 1 "
                                "lap; fix spline.ini count to 3 and paint_end to 2?"))
      << problems.all();
}

TEST_F(SplineTest, AnOpenLookingLoopIsPointedOutUnlessPointToPoint) {
  std::string text = SplineText({"0 0 0|0 0 10", "100 0 0|100 0 10", "200 0 0|200 0 10"});
  RSplineRep closed, open;
  Problems problems;
  LoadText(closed, text);
  EXPECT_TRUE(problems.contains("Spline LEFT-X would loop from last to first point with 200.0 "
                                "distance. Are you sure this is not a point_to_point track?"));
  EXPECT_TRUE(problems.contains("Spline RIGHT-X"));
  problems.clear();
  open.SetPointToPoint();
  LoadText(open, text);
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  EXPECT_FALSE(open.GetEdgeSpline(0)->flags & DNonUniformHermiteSpline::CLOSED);
  // The finish is the last line: nothing is added for a way back to the
  // start, and no position lies on that way.
  EXPECT_FLOAT_EQ(open.GetLength(), 200);
  DVector3 p, back;
  ASSERT_TRUE(open.GetPosition(150, 0, &p, &back));
  EXPECT_EQ(p, DVector3(150, 0, 0));
  for (float s : {200.0f, 250.0f}) {
    ASSERT_TRUE(open.GetPosition(s, 0, &p, &back));
    EXPECT_EQ(p, DVector3(0, 0, 0)) << s; // beyond the end: the start, as on a lap
  }
}

TEST_F(SplineTest, PositionsAlongTheRoad) {
  RSplineRep rep;
  DVector3 p, back;
  EXPECT_FALSE(rep.GetPosition(5, 0.5f, &p, &back));
  EXPECT_EQ(p, DVector3(0, 0, 0));
  LoadText(rep, SplineText(LAP));
  struct Case {
    float s, u;
    DVector3 position, back;
  } cases[] = {
      {5, 0.5f, {5, 0, 5}, {4, 0, 5}},   // the centre of the first quad
      {0, 0, {0, 0, 0}, {-1, 0, 0}},     // line 0's left point
      {10, 1, {10, 0, 10}, {11, 0, 10}}, // line 1's right point, heading back
      {15, 0, {5, 0, 0}, {6, 0, 0}},     // half way back
      {20, 0, {0, 0, 0}, {-1, 0, 0}},    // the full length: line 0's start
      {25, 0.5f, {0, 0, 5}, {-1, 0, 5}}, // beyond it too
      {-2, 0, {-2, 0, 0}, {-3, 0, 0}},   // before the start, along line 0
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(rep.GetPosition(c.s, c.u, &p, &back));
    EXPECT_NEAR(p.DistanceTo(c.position), 0, 1e-5) << c.s << " " << c.u;
    EXPECT_NEAR(back.DistanceTo(c.back), 0, 1e-5) << c.s << " " << c.u;
  }
}

TEST_F(SplineTest, RotatingTheStartAndBack) {
  RSplineRep rep;
  LoadText(rep, SplineText({"0 0 0|0 0 10", "10 0 0|10 0 10", "20 0 5|20 0 15", "5 0 20|5 0 30"}));
  rep.Rotate(1);
  EXPECT_EQ(rep.GetLine(0)->cp0, DVector3(10, 0, 0));
  EXPECT_EQ(rep.GetLine(3)->cp0, DVector3(0, 0, 0));
  EXPECT_FLOAT_EQ(rep.GetLine(0)->distance, 0);
  rep.Rotate(-1);
  const float x[] = {0, 10, 20, 5};
  for (int i = 0; i < 4; i++) EXPECT_EQ(rep.GetLine(i)->cp0.x, x[i]) << i;
  EXPECT_FLOAT_EQ(rep.GetLine(1)->distance, 10);
  rep.Rotate(-2);
  EXPECT_EQ(rep.GetLine(0)->cp0.x, 20);
  rep.Rotate(0);
  EXPECT_EQ(rep.GetLine(0)->cp0.x, 20);
}

TEST_F(SplineTest, PaintRangeAndMeshHits) {
  RSplineRep rep;
  LoadText(rep, SplineText(LAP, "  paint_start=2\n  paint_end=1\n  use_mesh_hits=1\n"));
  EXPECT_EQ(rep.GetPaintStart(), 2);
  EXPECT_EQ(rep.GetPaintEnd(), 4); // below the start: shifted by the count
  EXPECT_TRUE(rep.UsesMeshHits());
  LoadText(rep, SplineText(LAP));
  EXPECT_EQ(rep.GetPaintEnd(), 2);
  EXPECT_TRUE(rep.UsesMeshHits()); // a false value leaves the flag as it was
}

// A paint range a user's file puts outside the lines is told and taken
// within them: the painters walk it modulo the count.
TEST_F(SplineTest, APaintRangeOutsideTheLinesIsToldAndTakenWithinThem) {
  const struct {
    const char *keys;
    int start, end;
    bool told;
  } cases[] = {
      {"  paint_start=-5\n  paint_end=1\n", 0, 1, true},
      {"  paint_start=3\n", 0, 2, true},
      {"  paint_start=2147483647\n  paint_end=2147483647\n", 0, 2, true},
      {"  paint_start=1\n  paint_end=2147483646\n", 1, 2, true},
      {"  paint_start=1\n  paint_end=-2147483647\n", 1, 2, true},
      {"  paint_start=2\n  paint_end=1\n", 2, 4, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    RSplineRep rep;
    Problems problems;
    LoadText(rep, SplineText(LAP, c.keys));
    EXPECT_EQ(rep.GetPaintStart(), c.start);
    EXPECT_EQ(rep.GetPaintEnd(), c.end);
    EXPECT_EQ(problems.contains("is not a line of the 3"), c.told) << problems.all();
  }
}

TEST_F(SplineTest, SaveAndLoadKeepEveryLine) {
  RSplineRep rep, again;
  LoadText(rep, SplineText({LAP[0], LAP[1] + "|elevation=0.25 long_grip=0.5 flags=3", LAP[2]},
                           "  paint_start=1\n"));
  {
    QInfo out("saved.ini", QInfo::NO_WARN_MISSING);
    EXPECT_EQ(rep.Save(&out), 1);
  }
  QInfo in("saved.ini");
  again.Load(&in);
  ASSERT_EQ(again.GetLineCount(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(again.GetLine(i)->cp0, rep.GetLine(i)->cp0);
    EXPECT_EQ(again.GetLine(i)->cp1, rep.GetLine(i)->cp1);
    EXPECT_EQ(again.GetLine(i)->elevation, rep.GetLine(i)->elevation);
    EXPECT_EQ(again.GetLine(i)->long_grip, rep.GetLine(i)->long_grip);
    EXPECT_EQ(again.GetLine(i)->flags, rep.GetLine(i)->flags);
  }
  EXPECT_EQ(again.GetPaintStart(), 1);
}

TEST_F(SplineTest, EditingLineByLine) {
  RSplineRep rep;
  RSplineLine line;
  for (int i = 0; i < 120; i++) {
    line.cp0.Set(float(i), 0, 0);
    line.cp1.Set(float(i), 0, 10);
    rep.AddLine(line);
  }
  EXPECT_EQ(rep.GetLineCount(), 120);
  rep.RemoveLastLine();
  rep.Rebuild();
  EXPECT_EQ(rep.GetTriangleCount(), 2 * 118);
  EXPECT_FLOAT_EQ(rep.GetLine(118)->distance, 118);
  Problems problems;
  EXPECT_TRUE(rep.Reserve(10));
  EXPECT_TRUE(problems.contains("RSplineRep:Reserve(); shrinking line array, quite unusual"));
  EXPECT_EQ(rep.GetLineCount(), 10);
  EXPECT_TRUE(rep.Reserve(0));
  rep.Free();
  EXPECT_EQ(rep.GetLineCount(), 0);
  EXPECT_FLOAT_EQ(rep.GetLength(), 0);
}

TEST_F(SplineTest, SmoothingEvensOutASingleBump) {
  RSplineRep rep;
  std::vector<std::string> lines;
  for (int i = 0; i < 12; i++) {
    std::string y = i == 6 ? "5" : "0";
    lines.push_back(std::to_string(i * 10) + " " + y + " 0|" + std::to_string(i * 10) + " " + y +
                    " 10");
  }
  LoadText(rep, SplineText(lines));
  rep.SmoothHeights(0);
  EXPECT_LT(rep.GetLine(6)->cp0.y, 5);
  EXPECT_GT(rep.GetLine(5)->cp0.y, 0); // a line takes the mean of the next five
  EXPECT_FLOAT_EQ(rep.GetLine(6)->cp0.y, rep.GetLine(6)->cp1.y);
}

// Counts and points a damaged or hostile file may hold.
TEST_F(SplineTest, DamagedFilesLoadWhatTheyHold) {
  struct Case {
    std::string text;
    int lines;
    const char *problem;
  } cases[] = {
      {"lines\n{\n  count=-4\n}\n", 0, nullptr},
      // Lines the file doesn't hold read as zero points.
      {"lines\n{\n  count=2000000000\n}\nline0\n{\n  cp0=1 0 0\n  cp1=1 0 9\n}\n", 2,
       "lines.count (2000000000) is more than spline.ini holds"},
      // Short and unreadable vectors: missing parts are 0, so line 1 repeats
      // line 0's right point and goes.
      {"lines\n{\n  count=2\n}\nline0\n{\n  cp0=1,2\n  cp1=junk\n}\nline1\n{\n  cp0=5 5 5 5\n}\n",
       1, "degenerate spline detected at line 1"},
      {"", 0, nullptr},
  };
  for (const Case &c : cases) {
    RSplineRep rep;
    Problems problems;
    LoadText(rep, c.text);
    EXPECT_EQ(rep.GetLineCount(), c.lines) << c.text;
    if (c.problem) {
      EXPECT_TRUE(problems.contains(c.problem)) << problems.all();
    }
    DVector3 p, back;
    rep.GetPosition(3, 0.5f, &p, &back);
    EXPECT_FALSE(p.IsNaN()) << c.text;
  }
}

TEST_F(SplineTest, DebugExport) {
  RSplineRep rep;
  LoadText(rep, SplineText({"0 0 0|0 0 10", "30 0 0|30 0 10", "40 0 0|40 0 10"}));
  EXPECT_EQ(rep.ExportDebug(20), 0);
  QInfo out(RSplineRep::EXPORT_FILE);
  EXPECT_EQ(out.GetInt("lines.count", 0), 5); // a line in each gap of 30 and 40
  float v[3];
  out.GetFloats("line1.cp0", 3, v);
  EXPECT_FLOAT_EQ(v[0], 15);
}

// The edge curves packed per segment give exactly what each curve gives
// for its segment: on a closed lap and an open road, at both ends, past
// them and before the start (nothing), and bit for bit all along every
// segment; after a rebuild the packed numbers of the old curves must not
// answer.
TEST_F(SplineTest, PackedEdgesGiveWhatTheCurvesGive) {
  // The last line stops short of the first: a closed lap's last segment
  // runs back to it.
  const std::vector<std::string> bent = {"0 0 0|0 0 10", "10 1 0|10 1.5 12", "25 0 5|24 0.5 16",
                                         "30 2 20|29 2 31", "3 0.5 -2|2 0 8"};
  for (bool open : {false, true}) {
    RSplineRep rep;
    Problems quiet;
    LoadText(rep, SplineText(bent));
    if (open) {
      rep.SetPointToPoint();
      rep.Rebuild();
    }
    ASSERT_TRUE(rep.PackEdgeSegments());
    const int lines = rep.GetLineCount();
    struct Case {
      int k;
      float along; // of the segment: g = the line's distance + along x its length
    } cases[] = {
        {0, 0},     {0, 0.3f}, {1, 0.5f},     {2, 0.99f}, {lines - 1, 0.5f}, {lines - 1, 1.5f},
        {0, -0.5f}, {1, 2.0f}, {lines, 0.5f}, {-1, 0.5f}};
    for (const Case &c : cases) {
      const RSplineLine *line = rep.GetLine(std::min(std::max(c.k, 0), lines - 1));
      const float g = line->distance + c.along * (line->segment > 0 ? line->segment : 10);
      float value[RSplineRep::EDGE_SPLINES], d1[RSplineRep::EDGE_SPLINES];
      rep.EvaluateEdges(c.k, g, value, d1);
      for (int e = 0; e < RSplineRep::EDGE_SPLINES; e++) {
        float want1 = 0;
        const float want = rep.GetEdgeSpline(e)->GetValueInSegment(g, &want1, nullptr, c.k);
        EXPECT_EQ(value[e], want) << (open ? "open" : "closed") << " segment " << c.k << " at " << g
                                  << " curve " << e;
        EXPECT_EQ(d1[e], want1) << (open ? "open" : "closed") << " segment " << c.k << " at " << g
                                << " curve " << e;
      }
    }
    // Every segment densely, at places that round every way, bit for bit.
    std::mt19937 random(3);
    int compared = 0;
    for (int k = 0; k < lines; k++) {
      const RSplineLine *line = rep.GetLine(k);
      for (int i = 0; i <= 400; i++) {
        const float along =
            i < 200 ? float(i) / 199 : std::uniform_real_distribution<float>(0, 1)(random);
        const float g = line->distance + along * line->segment;
        float value[RSplineRep::EDGE_SPLINES], d1[RSplineRep::EDGE_SPLINES];
        rep.EvaluateEdges(k, g, value, d1);
        for (int e = 0; e < RSplineRep::EDGE_SPLINES; e++) {
          float want1 = 0;
          const float want = rep.GetEdgeSpline(e)->GetValueInSegment(g, &want1, nullptr, k);
          ASSERT_EQ(std::bit_cast<uint32_t>(value[e]), std::bit_cast<uint32_t>(want))
              << "segment " << k << " at " << g << " curve " << e;
          ASSERT_EQ(std::bit_cast<uint32_t>(d1[e]), std::bit_cast<uint32_t>(want1))
              << "segment " << k << " at " << g << " curve " << e;
          compared++;
        }
      }
    }
    EXPECT_EQ(compared, lines * 401 * RSplineRep::EDGE_SPLINES);
  }

  // Moved lines, rebuilt: the answers follow the new curves.
  RSplineRep rep;
  Problems quiet;
  LoadText(rep, SplineText(bent));
  ASSERT_TRUE(rep.PackEdgeSegments());
  rep.GetLine(1)->cp0.y = 4;
  rep.Rebuild();
  float value[RSplineRep::EDGE_SPLINES], d1[RSplineRep::EDGE_SPLINES];
  rep.EvaluateEdges(1, rep.GetLine(1)->distance, value, d1);
  EXPECT_FLOAT_EQ(value[RSplineRep::LEFT_Y], 4);
  ASSERT_TRUE(rep.PackEdgeSegments());
  rep.EvaluateEdges(1, rep.GetLine(1)->distance, value, d1);
  EXPECT_FLOAT_EQ(value[RSplineRep::LEFT_Y], 4);
}

} // namespace
