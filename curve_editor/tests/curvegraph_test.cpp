/*
 * Checks the mapping between curve values and pixels, the axis ticks, and how the picker selects,
 * adds, drags and deletes points. Most tests use the fixture's ranges, where one unit is one
 * pixel, so expected positions can be worked out by hand. The picker holds only the selection and
 * drag state and is given the curve on each call; its results tell whether the curve changed.
 */
#include "curvegraph.h"

#include "vendax/core/qcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// x 0..900 and y 0..600: one unit a pixel on screen.
struct CurveGraphTest : ::testing::Test {
  QCurve c;
  const GraphLayout screen = GraphLayout::Screen();
  // With these ranges a point lands at pixel (50 + x, 650 - y), since the graph's lower left
  // corner is at (50, 650) and screen y grows downwards.
  void SetUp() override {
    c.xmin = 0;
    c.xmax = 900;
    c.ymin = 0;
    c.ymax = 600;
  }
};

TEST_F(CurveGraphTest, CurveToScreenAndBack) {
  const struct {
    // For x = 4500 in 1000..8000 the pixel is 50 + 900 * 3500 / 7000 = 500. Fractions are cut off:
    // 100.7 gives 150 and 200.9 gives 650 - 200.9 = 449.1, so 449.
    float xmin, xmax, ymin, ymax, x, y;
    int sx, sy;
  } cases[] = {
      {0, 900, 0, 600, 0, 0, 50, 650},
      {0, 900, 0, 600, 900, 600, 950, 50},
      {0, 900, 0, 600, 100.7f, 200.9f, 150, 449}, // truncated
      {-1, 1, 10, 20, 0, 15, 500, 350},
      {1000, 8000, 0, 1, 4500, 0.25f, 500, 500},
      {0, 900, 0, 600, -10.5f, 700, 39, -50}, // outside the graph
  };
  for (const auto &k : cases) {
    c.xmin = k.xmin, c.xmax = k.xmax, c.ymin = k.ymin, c.ymax = k.ymax;
    ScreenPos p = CurveToScreen(c, screen, k.x, k.y);
    EXPECT_EQ(p.x, k.sx) << k.x;
    EXPECT_EQ(p.y, k.sy) << k.y;
    float x, y;
    ScreenToCurve(c, screen, p.x, p.y, &x, &y);
    // Cutting to whole pixels loses less than one pixel, which is a 900th of the x range or a
    // 600th of the y range.
    EXPECT_NEAR(x, k.x, (k.xmax - k.xmin) / 900 + 1e-4) << k.x;
    EXPECT_NEAR(y, k.y, (k.ymax - k.ymin) / 600 + 1e-4) << k.y;
  }
}

TEST_F(CurveGraphTest, PrintingDoublesEverything) {
  const GraphLayout print = GraphLayout::Print();
  EXPECT_EQ(print.left, 2 * screen.left);
  EXPECT_EQ(print.bottom, 2 * screen.bottom);
  EXPECT_EQ(print.width, 2 * screen.width);
  EXPECT_EQ(print.height, 2 * screen.height);
  EXPECT_EQ(print.tick, 10);
  c.xmin = -3, c.xmax = 7, c.ymin = 1, c.ymax = 2;
  for (float x : {-3.0f, 0.0f, 1.7f, 7.0f})
    for (float y : {1.0f, 1.5f, 2.0f}) {
      ScreenPos s = CurveToScreen(c, screen, x, y), p = CurveToScreen(c, print, x, y);
      // The two positions are truncated separately, so the doubled one may differ by a pixel: 10.5
      // gives 10 on screen but 21 in print.
      EXPECT_NEAR(p.x, 2 * s.x, 1) << x;
      EXPECT_NEAR(p.y, 2 * s.y, 1) << y;
    }
  for (int i = 0; i <= 7; i++) {
    EXPECT_NEAR(XTickPos(print, i, 7), 2 * XTickPos(screen, i, 7), 1);
    EXPECT_EQ(YTickPos(print, i, 4), 2 * YTickPos(screen, i, 4));
  }
}

TEST_F(CurveGraphTest, FarValuesStayDefined) {
  // So small a range makes the quotient overflow. Converting an infinite, NaN or too large value
  // to int is undefined, so positions must be bounded before the conversion.
  c.xmin = 0, c.xmax = 1e-30f;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  for (float x : {1e30f, -1e30f, inf, -inf, nan}) {
    ScreenPos p = CurveToScreen(c, screen, x, 1e38f);
    EXPECT_LE(std::abs(p.x), 1000000);
    EXPECT_LE(std::abs(p.y), 1000000);
  }
}

TEST_F(CurveGraphTest, TicksAndSteps) {
  // Step counts are held within 1 to 1000.
  const std::pair<int, int> steps[] = {{-5, 1},  {0, 1},       {1, 1},
                                       {20, 20}, {1000, 1000}, {2000000000, 1000}};
  for (auto [in, out] : steps) EXPECT_EQ(AxisSteps(in), out) << in;
  EXPECT_EQ(XTickPos(screen, 0, 0), 50);
  EXPECT_EQ(XTickPos(screen, 1, 0), 950); // no division by zero
  EXPECT_EQ(XTickPos(screen, 1, 7), 50 + 900 / 7);
  // The product is divided last: 3 * 600 / 7 is 257, while 3 * (600 / 7) would give 255 and let
  // the ticks drift.
  EXPECT_EQ(YTickPos(screen, 3, 7), 650 - 1800 / 7);
  EXPECT_EQ(XTickPos(screen, 1000, 2000000000), 950);
  EXPECT_DOUBLE_EQ(TickValue(-1, 1, 1, 2), 0);
  EXPECT_DOUBLE_EQ(TickValue(-1, 1, 2, 2), 1);
  EXPECT_DOUBLE_EQ(TickValue(5, 6, 1, 0), 6);
}

TEST_F(CurveGraphTest, PickRadius) {
  c.AddPoint(100, 100, 1); // at (150, 550)
  c.AddPoint(300, 100, 1); // at (350, 550)
  const struct {
    // The pick area is a square reaching 9 pixels each way, checked per axis: (9, 9) picks
    // although it is more than 12 pixels away, and (10, 0) doesn't.
    int dx, dy;
    bool picks;
  } cases[] = {{0, 0, true},   {9, 9, true},   {-9, -9, true},  {9, -9, true},
               {10, 0, false}, {0, 10, false}, {-10, 9, false}, {10, 10, false}};
  for (const auto &k : cases) {
    EXPECT_EQ(PickPoint(c, screen, 350 + k.dx, 550 + k.dy), k.picks ? 1 : -1)
        << k.dx << "," << k.dy;
    CurvePicker picker;
    // A miss adds a point, so each case gets a curve of its own and c keeps its two points.
    QCurve copy;
    copy.xmin = 0, copy.xmax = 900, copy.ymin = 0, copy.ymax = 600;
    copy.AddPoint(100, 100, 1);
    bool changed = picker.MouseDown(copy, screen, 150 + k.dx, 550 + k.dy);
    EXPECT_EQ(changed, !k.picks);
    EXPECT_EQ(picker.Dragging(), k.picks);
    EXPECT_EQ(copy.GetCount(), k.picks ? 1 : 2);
    if (!k.picks) {
      const QCurvePoint *added = copy.GetPoint(picker.Selected(copy));
      EXPECT_EQ(added->x, 100 + k.dx);
      // Moving down the screen lowers the value, hence the minus.
      EXPECT_EQ(added->y, 100 - k.dy);
      EXPECT_EQ(added->type, 1);
    }
  }
}

TEST_F(CurveGraphTest, FirstPointInIndexOrderIsPicked) {
  c.AddPoint(100, 100, 1);
  c.AddPoint(105, 100, 1);
  // 154 is within reach of both points, at 150 and 155, and the lower index wins even though the
  // other is nearer. 162 reaches only the second.
  EXPECT_EQ(PickPoint(c, screen, 154, 550), 0);
  EXPECT_EQ(PickPoint(c, screen, 162, 550), 1);
}

TEST_F(CurveGraphTest, EmptyRangesPickNothing) {
  // A zero-width range has no mapping to pixels, so even a click on the graph's corner finds
  // nothing.
  c.xmax = c.xmin;
  c.AddPoint(0, 0, 1);
  EXPECT_FALSE(CurveDrawable(c));
  EXPECT_EQ(PickPoint(c, screen, 50, 650), -1);
}

TEST_F(CurveGraphTest, DraggingStopsAtTheNeighbours) {
  c.AddPoint(100, 100, 1);
  c.AddPoint(200, 100, 1);
  c.AddPoint(300, 100, 1);
  CurvePicker picker;
  EXPECT_FALSE(picker.MouseDown(c, screen, 250, 550)); // picks point 1
  // Pixel (280, 500) is the value (230, 150), still between the neighbours at 100 and 300.
  EXPECT_TRUE(picker.MouseMove(c, screen, 280, 500));
  EXPECT_EQ(c.GetPoint(1)->x, 230);
  EXPECT_EQ(c.GetPoint(1)->y, 150);
  // x would be 330. The whole move is refused, so y stays too instead of following the mouse.
  EXPECT_TRUE(picker.MouseMove(c, screen, 380, 450)); // past point 2: refused
  EXPECT_EQ(c.GetPoint(1)->x, 230);
  EXPECT_EQ(c.GetPoint(1)->y, 150);
  picker.MouseUp();
  EXPECT_FALSE(picker.MouseMove(c, screen, 260, 550));
  EXPECT_EQ(c.GetPoint(1)->x, 230);
}

TEST_F(CurveGraphTest, KeysSelectAndMoveByAThousandth) {
  // The ranges are 1000 wide and 2 high, so one key press moves a point by 1 in x or 0.002 in y.
  c.xmin = -500, c.xmax = 500, c.ymin = 0, c.ymax = 2;
  c.AddPoint(0, 1, 1);
  c.AddPoint(100, 1, 1);
  CurvePicker picker;
  EXPECT_FALSE(picker.KeyDown(c, CurvePicker::KEY_LEFT)); // nothing selected
  // With nothing selected, page down takes the first point. It returns false because the curve
  // itself is unchanged.
  EXPECT_FALSE(picker.KeyDown(c, CurvePicker::KEY_PAGE_DOWN));
  EXPECT_EQ(picker.Selected(c), 0);
  EXPECT_FALSE(picker.KeyDown(c, CurvePicker::KEY_PAGE_UP));
  EXPECT_EQ(picker.Selected(c), 0);
  const struct {
    CurvePicker::Key key;
    float x, y;
  } moves[] = {{CurvePicker::KEY_RIGHT, 1, 1},
               {CurvePicker::KEY_UP, 1, 1.002f},
               {CurvePicker::KEY_LEFT, 0, 1.002f},
               {CurvePicker::KEY_DOWN, 0, 1}};
  for (const auto &m : moves) {
    EXPECT_TRUE(picker.KeyDown(c, m.key));
    EXPECT_NEAR(c.GetPoint(0)->x, m.x, 1e-5);
    EXPECT_NEAR(c.GetPoint(0)->y, m.y, 1e-6);
  }
  EXPECT_FALSE(picker.KeyDown(c, CurvePicker::KEY_PAGE_DOWN));
  // The second press is already at the last point and stays there; the selection doesn't wrap
  // round.
  EXPECT_FALSE(picker.KeyDown(c, CurvePicker::KEY_PAGE_DOWN));
  EXPECT_EQ(picker.Selected(c), 1);
  // A selection that names no point any more counts as none.
  picker.Select(5);
  EXPECT_EQ(picker.Selected(c), -1);
  EXPECT_FALSE(picker.KeyDown(c, CurvePicker::KEY_UP));
  EXPECT_FALSE(picker.Delete(c));
  // A stale selection starts again at the first point, as if there were none.
  picker.KeyDown(c, CurvePicker::KEY_PAGE_DOWN);
  EXPECT_EQ(picker.Selected(c), 0);
  EXPECT_TRUE(picker.Delete(c));
  // Deleting clears the selection, so a repeated delete can't remove the point that moved into the
  // freed index.
  EXPECT_EQ(picker.Selected(c), -1);
  EXPECT_EQ(c.GetCount(), 1);
  EXPECT_EQ(c.GetPoint(0)->x, 100);
}

TEST_F(CurveGraphTest, OverlayMaximum) {
  EXPECT_EQ(OverlayMax(c), 0);
  c.AddPoint(-2, 3, 1);
  c.AddPoint(0, 9, 1);
  EXPECT_EQ(OverlayMax(c), 0); // no positive product: nothing to scale by
  c.AddPoint(2, 5, 1);
  c.AddPoint(4, 2, 1);
  // The products are -6, 0, 10 and 8.
  EXPECT_EQ(OverlayMax(c), 10);
  c.ymin = 0, c.ymax = 600;
  // Height 1 is the top of the graph although y runs to 600; x still follows the curve's own
  // range.
  EXPECT_EQ(UnitToScreen(c, screen, 450, 1).y, 50);
  EXPECT_EQ(UnitToScreen(c, screen, 450, 0.5f).x, 500);
}

} // namespace
