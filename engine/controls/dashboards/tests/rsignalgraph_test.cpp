// Signal graphs: the ring and the curve it gives, the manager's sampling at
// the physics rate against the frame rate (the first empty graph ends the
// list), and graph 0's panel and curve read back from the frame.
#include "engine/testing/rscreentest.h"

#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"

#include <cmath>

namespace {

using screentest::ScreenTest;

TEST(RSignalGraph, TheRingFillsToTheWidthThenScrolls) {
  RSignalGraph g(0, RSignalGraph::STEP_MODE);
  EXPECT_FALSE(g.IsInUse());
  // Sample returns the number of samples held, here and for the frozen graph in the next test.
  EXPECT_EQ(g.Sample(), 0) << "no source: nothing appended";
  float v = 0;
  g.SetSource(&v, "load", "N", 1);
  EXPECT_TRUE(g.IsInUse());
  // The graph keeps the address of v and reads it at each Sample, so v is set first and sample i
  // holds the value i.
  for (int i = 0; i < 5; i++) v = float(i), g.Sample();
  const RSignalGraph::Curve *c = &g.Compose();
  ASSERT_EQ(c->points, 5);
  EXPECT_EQ(c->column[0], 10.0f) << "the panel's left edge";
  EXPECT_EQ(c->column[4], 14.0f);
  for (int i = 5; i < 1000; i++) v = float(i), g.Sample();
  EXPECT_EQ(g.Compose().points, 1000);
  EXPECT_EQ(g.GetSample(0), 0.0f);
  // Index 0 is the oldest sample held. The ring is full with 0 to 999, so the value 1000 pushes
  // out the 0: index 0 now gives 1, index 999 gives 1000, and the lost 0 no longer counts for the
  // seen minimum.
  v = 1000, g.Sample();
  c = &g.Compose();
  EXPECT_EQ(c->points, 1000);
  EXPECT_EQ(g.GetSample(0), 1.0f) << "sample 1001 replaced the oldest";
  EXPECT_EQ(g.GetSample(999), 1000.0f);
  EXPECT_EQ(c->seenMin, 1.0f);
  EXPECT_EQ(c->seenMax, 1000.0f);
  g.Reset();
  EXPECT_EQ(g.GetCount(), 0);
  EXPECT_TRUE(g.IsInUse()) << "Reset keeps the source";
  g.Clear();
  EXPECT_FALSE(g.IsInUse());
}

TEST(RSignalGraph, CurveRowsRangeDeltaAndScale) {
  RSignalGraph g(0, 0);
  float five = 5;
  // With no range set, a constant 5 lies at 0.525 of the 96 usable rows. Rows count downwards, so
  // that is 117 - 50.4 = 66.6.
  g.SetSource(&five, "c", "-", 1);
  g.Sample(), g.Sample();
  const RSignalGraph::Curve &c = g.Compose();
  // Minimum 3 pixels above the bottom (20 + 100), maximum 1 below the top.
  EXPECT_NEAR(c.row[0], 117.0f - 0.525f * 96.0f, 1e-4);
  EXPECT_EQ(c.seenMin, 5.0f);
  EXPECT_EQ(c.seenMax, 5.0f);

  RSignalGraph down(1, 0);
  float v = 10;
  down.SetSource(&v, "d", "-", 1);
  // v drops before each sample, so 9, 8, 7 and 6 are stored and the starting 10 never is.
  for (int i = 0; i < 4; i++) v -= 1, down.Sample();
  EXPECT_EQ(down.Compose().seenMax, 9.0f) << "the first sample";
  EXPECT_EQ(down.Compose().seenMin, 6.0f) << "the last";

  RSignalGraph delta(2, RSignalGraph::DELTA_MODE);
  delta.SetSource(&five, "d", "-", 1);
  delta.SetRange(-10, 10);
  // Three samples of 5 give the differences 5, 0 and 0. In the range -10 to 10 these lie at 0.75
  // and 0.5 of the height, rows 45 and 69.
  for (int i = 0; i < 3; i++) delta.Sample();
  const RSignalGraph::Curve &d = delta.Compose();
  const float zeroRow = 117.0f - 0.5f * 96.0f, fiveRow = 117.0f - 0.75f * 96.0f;
  EXPECT_NEAR(d.row[0], fiveRow, 1e-4) << "at ring index 0 the previous value counts as 0";
  EXPECT_NEAR(d.row[1], zeroRow, 1e-4);
  EXPECT_NEAR(d.row[2], zeroRow, 1e-4);
  EXPECT_EQ(d.seenMax, 5.0f) << "the range is seen before the delta";

  RSignalGraph scaled(3, 0);
  int32_t i = 3;
  scaled.SetSource(&i, "i", "-", 2);
  scaled.Sample();
  // The scale is applied when a sample is taken, not when it is drawn: 3 was stored as 6 under
  // scale 2, and setting the source again neither rescales nor drops it.
  scaled.SetSource(&i, "i", "-", 1);
  scaled.Sample();
  EXPECT_EQ(scaled.GetSample(0), 6.0f);
  EXPECT_EQ(scaled.GetSample(1), 3.0f) << "a new scale leaves stored samples";

  // A range without width draws in the middle rather than dividing by 0.
  scaled.SetRange(1, 1);
  EXPECT_NEAR(scaled.Compose().row[0], zeroRow, 1e-4);
  // Add freezes the graph: drawn, but no source to sample.
  EXPECT_EQ(scaled.Add(4), 3);
  EXPECT_EQ(scaled.GetSample(2), 4.0f);
  EXPECT_TRUE(scaled.IsInUse());
  // The count stays at 3: Add took the source away, though the graph still counts as in use.
  EXPECT_EQ(scaled.Sample(), 3);
}

// The colours repeat after eight, so graph 8 is white like graph 0.
TEST(RSignalGraph, ColoursByNumber) {
  const int expected[9][3] = {{255, 255, 255}, {55, 255, 55},  {255, 55, 55},
                              {55, 55, 255},   {255, 55, 255}, {55, 255, 255},
                              {255, 255, 55},  {55, 55, 55},   {255, 255, 255}};
  for (int n = 0; n < 9; n++) {
    int r, g, b;
    RSignalGraph::GetColor(n, &r, &g, &b);
    EXPECT_EQ(r, expected[n][0]) << n;
    EXPECT_EQ(g, expected[n][1]) << n;
    EXPECT_EQ(b, expected[n][2]) << n;
  }
}

class SignalGraphEngineTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it touches the engine.
    if (IsSkipped()) return;
    ASSERT_TRUE(Start("limits.max_sim_time_per_frame=200\n"));
    for (RSignalGraph *g : m_->signalGraphs) {
      ASSERT_NE(g, nullptr);
      EXPECT_TRUE(g->IsStepMode()) << "the manager makes all four in step mode";
      EXPECT_FALSE(g->IsInUse());
    }
    // The step graphs follow simulation time, which has to be running for them to fill.
    m_->Pause(false);
  }
  // Graph n sampled once a frame instead.
  void MakeFrameRate(int n) {
    // The new graph goes into the same slot, where the manager looks for it. It starts without a
    // source, so call this before SetSource.
    delete m_->signalGraphs[n];
    m_->signalGraphs[n] = new RSignalGraph(n, 0);
  }
  // A member rather than a local of the test, because the graphs keep its address and the engine
  // lives on until TearDown.
  float value_ = 1;
};

TEST_F(SignalGraphEngineTest, StepGraphsSampleEveryStepFrameGraphsEveryFrame) {
  MakeFrameRate(1);
  m_->signalGraphs[0]->SetSource(&value_, "steps", "-", 1);
  m_->signalGraphs[1]->SetSource(&value_, "frames", "-", 1);
  const int start = RCTX->time->GetSimTime();
  host_->RunFor(200, 10);
  const int steps = RCTX->time->GetSimTime() - start;
  // Without this, a simulation that stood still would pass the next check with 0 equal to 0. The
  // frame graph's 20 comes from 200 ms in frames of 10.
  ASSERT_GT(steps, 100);
  EXPECT_EQ(m_->signalGraphs[0]->GetCount(), steps);
  EXPECT_EQ(m_->signalGraphs[1]->GetCount(), 20) << "one a frame";
}

TEST_F(SignalGraphEngineTest, TheFirstEmptyGraphStopsTheLaterOnes) {
  m_->signalGraphs[0]->SetSource(&value_, "a", "-", 1);
  m_->signalGraphs[2]->SetSource(&value_, "c", "-", 1);
  // Graph 2 has a source but gets no samples while graph 1 before it has none; once graph 1 is
  // given one, graph 2 fills too.
  host_->RunFor(50, 10);
  EXPECT_GT(m_->signalGraphs[0]->GetCount(), 0);
  EXPECT_EQ(m_->signalGraphs[2]->GetCount(), 0) << "graph 1 is empty";
  m_->signalGraphs[1]->SetSource(&value_, "b", "-", 1);
  host_->RunFor(50, 10);
  EXPECT_GT(m_->signalGraphs[2]->GetCount(), 0);
}

TEST_F(SignalGraphEngineTest, GraphZeroDrawsThePanelAndTheCurve) {
  RSignalGraph *g = m_->signalGraphs[0];
  value_ = 5;
  g->SetSource(&value_, "constant", "m", 1);
  // Sampled by hand with no frame run, so exactly 200 points exist, in columns 10 to 209. Column
  // 100 below is therefore on the curve and column 300 past its end.
  for (int i = 0; i < 200; i++) g->Sample();
  ClearBlack();
  g->Paint();
  // The panel: (50, 150, 50) at alpha 210 over black.
  std::vector<uint8_t> panel = Pixel(600, 40);
  // 210 / 255 is about 0.82, which turns 50 into 41 and 150 into 124 over black.
  EXPECT_NEAR(panel[0], 41, 2);
  EXPECT_NEAR(panel[1], 124, 2);
  EXPECT_NEAR(panel[2], 41, 2);
  EXPECT_EQ(Pixel(5, 5)[1], 0) << "outside the panel stays black";
  // The white curve at 52.5 % of the usable height, from the left edge on.
  const int row = int(std::lround(117.0 - 0.525 * 96.0));
  // The curve's row is 66.6, rounded to 67, and rows 65 to 69 are searched for it. The red byte
  // tells them apart, as the panel has only about 41 there and the white curve far more.
  std::vector<uint8_t> column = Read(100, row - 2, 1, 5);
  int brightest = -1, best = 0;
  for (int i = 0; i < 5; i++)
    if (column[size_t(i) * 4] > best) best = column[size_t(i) * 4], brightest = i;
  EXPECT_GT(best, 150);
  EXPECT_NEAR(row - 2 + brightest, row, 1);
  EXPECT_LT(Pixel(300, row)[0], 60) << "no curve past the 200 samples";
}

} // namespace
