// The road edges' strips: 0.2 m wide round each edge point, lifted off the
// road, rebuilt after Free, and a clear warning without spline lines.
#include "engine/track/rdrawsplineedge.h"
#include "engine/testing/tracktest.h"

namespace {

using ttest::Problems;

// Spline files are written as text, loaded into the fixture's spline rep and turned into one strip
// per road edge, whose vertices are compared with coordinates worked out by hand. LoadLines has to
// fill the rep before a strip is built from it. The last test goes through a whole track load
// instead and looks only at the show flag.
class SplineEdgeTest : public ttest::TrackTest {
protected:
  void LoadLines(const std::vector<std::string> &lines) {
    vtest::WriteFileBytes("spline.ini", ttest::SplineText(lines));
    QInfo info("spline.ini");
    rep_.Load(&info);
  }
  RSplineRep rep_;
};

TEST_F(SplineEdgeTest, EachEdgeIsAThinStripRoundItsPoint) {
  // Roads 10 m and 4 m wide across z, and one slanting.
  LoadLines({"0 0 0|0 0 10", "10 1 0|10 1 4", "20 0 0|23 0 4"});
  RDrawSplineEdge edge;
  EXPECT_EQ(edge.flags, uint32_t(RDrawSplineEdge::SHOW));
  edge.CreateFromSpline(&rep_);
  ASSERT_EQ(edge.GetLineCount(), 3);
  ASSERT_EQ(edge.GetVertexCount(), 6);
  struct Case {
    int line, edge;
    float x0, y0, z0, x1, y1, z1;
  } cases[] = {
      {0, 0, 0, 0.05f, -0.1f, 0, 0.05f, 0.1f},
      {0, 1, 0, 0.05f, 9.9f, 0, 0.05f, 10.1f},
      {1, 0, 10, 1.05f, -0.1f, 10, 1.05f, 0.1f},
      {1, 1, 10, 1.05f, 3.9f, 10, 1.05f, 4.1f},
      {2, 1, 22.94f, 0.05f, 3.92f, 23.06f, 0.05f, 4.08f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line * 10 + c.edge);
    const float *v = edge.GetStrip(c.edge) + c.line * 6;
    const float expected[6] = {c.x0, c.y0, c.z0, c.x1, c.y1, c.z1};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(v[k], expected[k], 1e-5f) << k;
  }

  edge.Free();
  EXPECT_EQ(edge.GetVertexCount(), 0);
  EXPECT_EQ(edge.GetLineCount(), 0);
}

TEST_F(SplineEdgeTest, WithoutSplineLinesNothingIsBuilt) {
  LoadLines({"0 0 0|0 0 10"});
  RDrawSplineEdge edge;
  edge.CreateFromSpline(&rep_);
  Problems problems;
  edge.CreateFromSpline(nullptr);
  EXPECT_TRUE(problems.contains("RDrawSplineEdge:CreateFromSpline(); Splineline not available"));
  EXPECT_EQ(edge.GetVertexCount(), 0);
  // Hidden: the paint doesn't even build.
  edge.SetShow(false);
  edge.Paint(&rep_, 0);
  EXPECT_EQ(edge.GetVertexCount(), 0);
}

TEST_F(SplineEdgeTest, TheTrackShowsItsEdgesBySpecialData) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    WriteTrack("t", std::string("tcam.count=0\ngfx.show_splineedge=") + (show ? "1" : "0") + "\n");
    Problems quiet;
    std::unique_ptr<RTrack> track = Load("t");
    EXPECT_EQ((track->GetSplineEdge()->flags & RDrawSplineEdge::SHOW) != 0, show);
  }
}

} // namespace
