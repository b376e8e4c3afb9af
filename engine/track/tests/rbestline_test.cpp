// The best line's strip: two metres wide round the line's lateral place,
// green where the speed holds or rises, yellow to red by how hard it falls.
#include "engine/track/railines.h"
#include "engine/track/rbestline.h"
#include "engine/track/replay/rghost.h"
#include "engine/testing/tracktest.h"

namespace {

class BestLineTest : public ttest::TrackTest {
protected:
  // Five lines 10 m apart along x, 10 m wide across z.
  void SetUp() override {
    TrackTest::SetUp();
    vtest::WriteFileBytes("spline.ini",
                          ttest::SplineText({"0 0 0|0 0 10", "10 0 0|10 0 10", "20 0 0|20 0 10",
                                             "30 0 0|30 0 10", "40 0 0|40 0 10"}));
    QInfo info("spline.ini");
    rep_.Load(&info);
  }
  const float *Color(const RBestLine &line, int vertex) const {
    return &line.colors[size_t(vertex) * 4];
  }
  RSplineRep rep_;
};

TEST_F(BestLineTest, AConstantSpeedIsGreenAllRound) {
  const float speed[5] = {30, 30, 30, 30, 30}, lateral[5] = {0.5f, 0.5f, 0.2f, 0.5f, 0.5f};
  RBestLine line;
  EXPECT_EQ(line.flags, uint32_t(RBestLine::SHOW | RBestLine::BLEND));
  ASSERT_TRUE(line.CreateFromLines(&rep_, speed, lateral));
  ASSERT_EQ(line.GetVertexCount(), 10);
  for (int v = 0; v < 10; v++) {
    SCOPED_TRACE(v);
    EXPECT_FLOAT_EQ(Color(line, v)[0], 0);
    EXPECT_FLOAT_EQ(Color(line, v)[1], 1);
    EXPECT_FLOAT_EQ(Color(line, v)[2], 0);
    EXPECT_FLOAT_EQ(Color(line, v)[3], 0.25f);
  }
  // Line 2 at 2 m from the left edge: one metre either side, lifted.
  const float *v = &line.vertices[2 * 2 * 3];
  const float expected[6] = {20, 0.05f, 1, 20, 0.05f, 3};
  for (int k = 0; k < 6; k++) EXPECT_NEAR(v[k], expected[k], 1e-5f) << k;
  EXPECT_FLOAT_EQ(line.texCoords[2 * 2 * 2 + 1], 1.8f);
  EXPECT_FLOAT_EQ(line.texCoords[(2 * 2 + 1) * 2], 1);
}

TEST_F(BestLineTest, BrakingRunsFromYellowToRedByItsSlope) {
  // Falls of 2, 1 and 0.5 m/s over 10 m, then a rise.
  const float speed[5] = {30, 28, 27, 26.5f, 40}, lateral[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  RBestLine line;
  ASSERT_TRUE(line.CreateFromLines(&rep_, speed, lateral));
  // The steepest fall is -0.2 per metre: the scale is 0.1.
  struct Case {
    int line;
    float red, green;
  } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 1, 0}, {3, 1, 1}, {4, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    for (int side = 0; side < 2; side++) {
      EXPECT_FLOAT_EQ(Color(line, c.line * 2 + side)[0], c.red);
      EXPECT_FLOAT_EQ(Color(line, c.line * 2 + side)[1], c.green);
    }
  }
  // Falls of 0.075 and 0.025 per metre against the same steepest one.
  const float harder[5] = {30, 28, 27.25f, 27, 27};
  ASSERT_TRUE(line.CreateFromLines(&rep_, harder, lateral));
  EXPECT_FLOAT_EQ(Color(line, 4)[0], 1);
  EXPECT_NEAR(Color(line, 4)[1], 0.5f, 1e-5f);
  EXPECT_NEAR(Color(line, 6)[0], 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(Color(line, 6)[1], 1);
}

TEST_F(BestLineTest, NothingIsBuiltWithoutASourceAndFreeEmptiesIt) {
  const float speed[5] = {1, 2, 3, 4, 5};
  RBestLine line;
  EXPECT_FALSE(line.CreateFromLines(&rep_, speed, nullptr));
  EXPECT_FALSE(line.CreateFromLines(nullptr, speed, speed));
  EXPECT_EQ(line.GetVertexCount(), 0);
  ASSERT_TRUE(line.CreateFromLines(&rep_, speed, speed));
  line.flags |= RBestLine::BUILD_FAILED;
  line.Free();
  EXPECT_EQ(line.GetVertexCount(), 0);
  EXPECT_EQ(line.GetLineCount(), 0);
  EXPECT_FALSE(line.flags & RBestLine::BUILD_FAILED);
}

// From a car's AI lines or from a ghost lap, never both or neither.
TEST_F(BestLineTest, ItIsBuiltFromExactlyOneOfTheAILinesAndTheGhost) {
  RAILines ai;
  ai.CreateFromSplineRep(rep_);
  for (int i = 0; i < 5; i++) ai.GetLine(i)->u_racingline = 0.3f;
  RGhost ghost;
  ttest::FillGhost(ghost, 10, 20, 0.7f);
  RGhost empty;
  struct Case {
    const RAILines *ai;
    const RGhost *ghost;
    bool built;
    float lateral;       // of the line's middle across its 10 m
    const char *warning; // or ""
  } cases[] = {
      {&ai, nullptr, true, 0.3f, ""},
      {nullptr, &ghost, true, 0.7f, ""},
      {&ai, &ghost, false, 0, "RBestLine:CreateFromAIorGhost(); one of aiLines or ghost must be 0"},
      {nullptr, nullptr, false, 0,
       "RBestLine:CreateFromAIorGhost(); one of aiLines or ghost must be non-zero"},
      {nullptr, &empty, false, 0,
       "RBestLine:CreateFromAIorGhost; can't find first distance in ghost playback - failed to "
       "create bestline"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.warning);
    ttest::Problems problems;
    RBestLine line;
    EXPECT_EQ(line.CreateFromAIorGhost(&rep_, c.ai, c.ghost), c.built);
    EXPECT_EQ(problems.contains(c.warning), true) << problems.all();
    if (!c.built) {
      EXPECT_EQ(problems.count(), 1u);
      EXPECT_EQ(line.GetVertexCount(), 0);
      continue;
    }
    EXPECT_EQ(problems.count(), 0u) << problems.all();
    ASSERT_EQ(line.GetVertexCount(), 10);
    // Line 2's two vertices, one metre either side of the line; all green
    // at a constant speed.
    EXPECT_NEAR(line.vertices[2 * 2 * 3 + 2], 10 * c.lateral - 1, 1e-4f);
    EXPECT_NEAR(line.vertices[(2 * 2 + 1) * 3 + 2], 10 * c.lateral + 1, 1e-4f);
    for (int v = 0; v < 10; v++) EXPECT_FLOAT_EQ(Color(line, v)[1], 1) << v;
  }
}

TEST_F(BestLineTest, TheMainSettingShowsTheTracksBestLine) {
  WriteTrack("t", "tcam.count=0\n");
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    vtest::WriteFileBytes("main.ini",
                          RInfoText(std::string("gfx.show_bestline=") + (show ? "1" : "0") + "\n"));
    QInfo settings("main.ini");
    RCTX->info = &settings;
    ttest::Problems quiet;
    std::unique_ptr<RTrack> track = Load("t");
    RCTX->info = nullptr;
    EXPECT_EQ((track->GetBestLine()->flags & RBestLine::SHOW) != 0, show);
  }
}

} // namespace
