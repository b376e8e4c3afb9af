// The strips laid on the road, painted on a real window and read back: the
// best line in its colours round its lateral place, the road edges at both
// edge points; and the traffic grid's debug paint.
#include "engine/testing/rtesthost.h"
#include "engine/track/railines.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rproblems.h"
#include "engine/track/replay/rghost.h"
#include "vendax/core/qinfo.h"
#include "engine/track/rtrafficgrid.h"
#include "engine/track/rbestline.h"
#include "kzm/gl/dglobal.h"
#include "kzm/shader/dshader.h"
#include "engine/track/rdrawsplineedge.h"
#include "engine/track/tests/painttest.h"
#include "engine/testing/tracktest.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"

#include <vector>

namespace {

class RoadStripPaintTest : public ttest::WindowPaintTest {
protected:
  // Four lines 10 m wide up y, at x 0, 10, 20, 30; seen face on, x -5..35
  // across the 320 pixels, y -2..12 up the 240.
  void SetUp() override {
    WindowPaintTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    glMatrixMode(GL_PROJECTION);
    glOrtho(-5, 35, -2, 12, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    host_->WriteFile("spline.ini", ttest::SplineText({"0 0 0|0 10 0", "10 0 0|10 10 0",
                                                      "20 0 0|20 10 0", "30 0 0|30 10 0"}));
    QInfo info("spline.ini");
    rep_.Load(&info);
  }
  int Row(float y) const { return int((y + 2) / 14 * 240); }

  RSplineRep rep_;
};

TEST_F(RoadStripPaintTest, TheBestLineRunsGreenThenRedRoundItsPlace) {
  // Steady, then a hard fall from line 2 on; the line at 3..5 m (4 m wide band
  // of 2 m round 4 m across).
  const float speed[4] = {30, 30, 10, 10}, lateral[4] = {0.4f, 0.4f, 0.4f, 0.4f};
  RBestLine line;
  line.flags &= ~RBestLine::BLEND; // full colours to read back
  ASSERT_TRUE(line.CreateFromLines(&rep_, speed, lateral));
  line.Paint(0, true);
  const int mid = Row(4.05f);
  EXPECT_GT(Count(45, mid - 3, 20, 6, 0, 255, 0), 60);   // x 0..10: green
  EXPECT_GT(Count(201, mid - 3, 8, 6, 255, 0, 0), 30);   // from x 20, braking hardest: red
  EXPECT_EQ(Count(0, Row(8) - 3, 320, 6, 0, 255, 0), 0); // nothing up at 8 m
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Around the car only: the windows wrap round the four lines and draw it all.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  line.Paint(3, false);
  EXPECT_GT(Count(45, mid - 3, 20, 6, 0, 255, 0), 60);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Blended over black through its programs and its texture: the strip's
// middle in a quarter of its colour, its sides fainter.
TEST_F(RoadStripPaintTest, TheBestLineIsTranslucentAndSoftAtItsSides) {
  const float speed[4] = {30, 30, 30, 30}, lateral[4] = {0.4f, 0.4f, 0.4f, 0.4f};
  // Images load as they are (the host keeps them to a stub otherwise).
  kzmGetDGlobal()->textureFlags |= DGlobal::TEXTURES_ENABLED;
  RBestLine line;
  ASSERT_TRUE(line.CreateFromLines(&rep_, speed, lateral));
  line.Paint(0, true);
  kzmGetDGlobal()->textureFlags &= ~DGlobal::TEXTURES_ENABLED;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_NE(line.shader, nullptr);
  EXPECT_STREQ(line.shader->name.GetCString(), "bestline");
  EXPECT_NE(line.shader->vertexShader, 0);
  EXPECT_NE(line.shader->fragmentShader, 0);
  uint8_t middle[4], side[4];
  glReadPixels(100, Row(4), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
  glReadPixels(100, Row(3.15f), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, side);
  EXPECT_NEAR(middle[1], 255 * 0.25, 12) << "a quarter of green";
  EXPECT_EQ(middle[0], 0);
  EXPECT_LT(side[1], middle[1] - 15) << "the texture fades the sides";
  EXPECT_GT(side[1], 0);
}

// Built on its first paint from the source the main settings name; a bad
// source or a missing ghost is not tried again until the line is freed.
TEST_F(RoadStripPaintTest, TheBestLineIsBuiltFromTheSourceTheSettingsName) {
  RAILines ai;
  ai.CreateFromSplineRep(rep_);
  RGhost ghost;
  ttest::FillGhost(ghost, 8, 20, 0.5f);
  struct Case {
    int source;
    const RGhost *ghost;
    bool built;
    const char *warning;
  } cases[] = {
      {0, nullptr, true, ""},
      {1, &ghost, true, ""},
      {1, nullptr, false, "one of aiLines or ghost must be non-zero"},
      {2, &ghost, false, "Bestline source must be 0 (AI) or 1 (ghost) - it now is 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    RCTX->info->SetInt("gfx.bestline.source", c.source);
    RProblems problems;
    RBestLine line;
    line.Paint(&rep_, &ai, c.ghost, 0, true);
    EXPECT_EQ(line.GetVertexCount() > 0, c.built);
    EXPECT_EQ((line.flags & RBestLine::BUILD_FAILED) != 0, !c.built);
    EXPECT_TRUE(problems.contains(c.warning)) << problems.all();
    if (c.built) continue;
    // Not again, even with a good source, until freed.
    RCTX->info->SetInt("gfx.bestline.source", 0);
    problems.clear();
    line.Paint(&rep_, &ai, c.ghost, 0, true);
    EXPECT_EQ(line.GetVertexCount(), 0);
    EXPECT_EQ(problems.count(), 0u);
    line.Free();
    line.Paint(&rep_, &ai, c.ghost, 0, true);
    EXPECT_EQ(line.GetVertexCount(), 8);
  }
  RCTX->info->SetInt("gfx.bestline.source", 0);
}

// The AI lines across the road coloured by the change of speed, and the
// racing line along it.
TEST_F(RoadStripPaintTest, TheAILinesShowWhereTheSpeedRisesAndFalls) {
  RAILines lines;
  lines.CreateFromSplineRep(rep_);
  const float speed[4] = {10, 20, 5, 5}; // first, faster, slower, the same
  for (int i = 0; i < 4; i++) {
    lines.GetLine(i)->velocity = speed[i];
    lines.GetLine(i)->u_racingline = 0.2f;
  }
  lines.Paint();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Columns at x 0, 10, 20, 30, read from 6 to 9 m up (clear of the racing line).
  const int top = Row(6), rows = Row(9) - Row(6);
  struct Case {
    int column;
    int r, g, b;
  } cases[] = {{40, 255, 255, 255}, {120, 0, 255, 0}, {200, 255, 0, 0}, {280, 255, 255, 255}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_GE(Count(c.column - 2, top, 5, rows, c.r, c.g, c.b), rows) << "a line all the way";
  }
  EXPECT_EQ(Count(80, top, 5, rows, 255, 255, 255) + Count(80, top, 5, rows, 0, 255, 0), 0)
      << "nothing between";
  // The racing line, green, 2 m up between the lines.
  EXPECT_GT(Count(60, Row(2.05f) - 2, 40, 5, 0, 255, 0), 30);
  EXPECT_EQ(Count(60, Row(5) - 2, 40, 5, 0, 255, 0), 0);
}

TEST_F(RoadStripPaintTest, TheEdgesAreDrawnAtBothEdgePoints) {
  RDrawSplineEdge edge;
  edge.Paint(&rep_, 0); // built on first paint
  EXPECT_EQ(edge.GetVertexCount(), 8);
  // x 0..30 is columns 40..280.
  EXPECT_GT(Count(45, Row(0.05f) - 1, 230, 3, 255, 255, 255), 400);
  EXPECT_GT(Count(45, Row(10.05f) - 1, 230, 3, 255, 255, 255), 400);
  EXPECT_EQ(Count(40, Row(5) - 5, 240, 10, 255, 255, 255), 0);

  // From line 1 the window runs to the end of the lines; the piece wrapped
  // to the start is a single line and draws nothing.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  edge.Paint(&rep_, 1);
  EXPECT_GT(Count(125, Row(0.05f) - 1, 150, 3, 255, 255, 255), 250);
  EXPECT_EQ(Count(45, Row(0.05f) - 1, 70, 3, 255, 255, 255), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RoadStripPaintTest, TheTrafficGridShowsItsWayPointsAndLinks) {
  RTrafficGrid grid;
  for (float x : {0.0f, 30.0f}) {
    RTrafficWayPoint *wp = grid.AddWayPoint();
    wp->pos[0] = x;
    wp->pos[1] = 5;
  }
  grid.GetWayPoint(0)->forward = 1;
  grid.SetSelected(1);
  grid.Paint();
  const int row = Row(5);
  EXPECT_GT(Count(80, row - 1, 160, 3, 0, 255, 0), 150);    // the link, green
  EXPECT_GT(Count(35, row + 2, 10, 4, 255, 0, 0), 10);      // waypoint 0, red
  EXPECT_GT(Count(275, row + 2, 10, 4, 255, 204, 204), 10); // the selected one, pale
  EXPECT_EQ(Count(35, row + 2, 10, 4, 255, 204, 204), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
