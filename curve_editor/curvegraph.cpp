/*
 * Maps curve values to pixels and back for one layout, and turns mouse and key input into edits of
 * the points. The forward mappings end in ToPixel, and PickPoint compares in pixels, so its reach
 * doesn't depend on the axis ranges. CurvePicker keeps just an index and a drag flag, and its
 * edits of an existing point check that index against the curve at hand through Selected.
 */
#include "curvegraph.h"

#include "vendax/core/qcurve.h"

#include <cmath>
#include <cstdlib>

namespace {

// Values from a file may lie anywhere; int conversion must stay defined.
int ToPixel(double v) {
  // NaN would fail both comparisons below and reach the cast, so it is tested first.
  if (std::isnan(v)) return -1000000;
  if (v > 1000000) return 1000000;
  if (v < -1000000) return -1000000;
  return int(v);
}

} // namespace

bool CurveDrawable(const QCurve &c) { return c.xmax != c.xmin && c.ymax != c.ymin; }

// Screen y grows downward, so y is taken off the bottom. On the screen layout with an x range of
// 0..100, x = 50 gives 50 * 900 / 100 + 50 = 500.
ScreenPos CurveToScreen(const QCurve &c, const GraphLayout &g, float x, float y) {
  double sx = double(x - c.xmin) * g.width / double(c.xmax - c.xmin) + g.left;
  double sy = g.bottom - double(y - c.ymin) * g.height / double(c.ymax - c.ymin);
  return {ToPixel(sx), ToPixel(sy)};
}

ScreenPos UnitToScreen(const QCurve &c, const GraphLayout &g, float x, float y) {
  double sx = double(x - c.xmin) * g.width / double(c.xmax - c.xmin) + g.left;
  double sy = g.bottom - double(y) * g.height;
  return {ToPixel(sx), ToPixel(sy)};
}

// The result isn't held to the axis ranges: a position left of the origin gives x below xmin.
void ScreenToCurve(const QCurve &c, const GraphLayout &g, int sx, int sy, float *x, float *y) {
  *x = float(c.xmin + double(sx - g.left) * (c.xmax - c.xmin) / g.width);
  *y = float(c.ymin + double(c.ymax - c.ymin) * (g.bottom - sy) / g.height);
}

int AxisSteps(int steps) { return steps < 1 ? 1 : steps > 1000 ? 1000 : steps; }

int XTickPos(const GraphLayout &g, int i, int steps) {
  // Multiplying before dividing keeps the rounding from adding up: with width 900, step 3 of 7 is
  // 2700 / 7 = 385, not 3 * 128 = 384.
  return g.left + (i * g.width) / AxisSteps(steps);
}

int YTickPos(const GraphLayout &g, int i, int steps) {
  return g.bottom - (i * g.height) / AxisSteps(steps);
}

double TickValue(float min, float max, int i, int steps) {
  return min + double(i) / AxisSteps(steps) * (max - min);
}

float OverlayMax(const QCurve &c) {
  float pmax = 0;
  for (int i = 0; i < c.GetCount(); i++) {
    const QCurvePoint *p = c.GetPoint(i);
    if (p->x * p->y > pmax) pmax = p->x * p->y;
  }
  return pmax;
}

int PickPoint(const QCurve &c, const GraphLayout &g, int mx, int my) {
  if (!CurveDrawable(c)) return -1;
  for (int i = 0; i < c.GetCount(); i++) {
    const QCurvePoint *p = c.GetPoint(i);
    ScreenPos s = CurveToScreen(c, g, p->x, p->y);
    // The radius grows with the layout's scale; on screen 9 pixels away is a hit, 10 is not.
    if (std::abs(s.x - mx) < PICK_RADIUS * g.scale && std::abs(s.y - my) < PICK_RADIUS * g.scale)
      return i;
  }
  return -1;
}

int CurvePicker::Selected(const QCurve &c) const {
  return selected_ >= 0 && selected_ < c.GetCount() ? selected_ : -1;
}

bool CurvePicker::MouseDown(QCurve &c, const GraphLayout &g, int mx, int my) {
  int i = PickPoint(c, g, mx, my);
  if (i >= 0) {
    selected_ = i;
    dragging_ = true;
    return false;
  }
  float x, y;
  ScreenToCurve(c, g, mx, my, &x, &y);
  selected_ = c.AddPoint(x, y, 1);
  dragging_ = false;
  return true;
}

bool CurvePicker::MouseMove(QCurve &c, const GraphLayout &g, int mx, int my) {
  int i = Selected(c);
  if (!dragging_ || i < 0) return false;
  float x, y;
  ScreenToCurve(c, g, mx, my, &x, &y);
  c.MovePoint(i, x, y);
  return true;
}

bool CurvePicker::KeyDown(QCurve &c, Key key) {
  int i = Selected(c);
  switch (key) {
    case KEY_PAGE_UP:
      if (i > 0) selected_ = i - 1;
      return false;
    case KEY_PAGE_DOWN:
      // With nothing selected i is -1, so this selects point 0; on an empty curve -1 < -1 fails
      // and nothing is selected.
      if (i < c.GetCount() - 1) selected_ = i + 1;
      return false;
    default:
      break;
  }
  if (i < 0) return false;
  const QCurvePoint *p = c.GetPoint(i);
  float x = p->x, y = p->y;
  float dx = (c.xmax - c.xmin) / 1000, dy = (c.ymax - c.ymin) / 1000;
  switch (key) {
    case KEY_LEFT:
      x -= dx;
      break;
    case KEY_RIGHT:
      x += dx;
      break;
    case KEY_UP:
      y += dy;
      break;
    // Just KEY_DOWN arrives here, as the page keys have returned above.
    default:
      y -= dy;
      break;
  }
  c.MovePoint(i, x, y);
  return true;
}

bool CurvePicker::Delete(QCurve &c) {
  int i = Selected(c);
  if (i < 0) return false;
  c.RemovePoint(i);
  // Left as it was, the index could name a different point after the removal.
  selected_ = -1;
  dragging_ = false;
  return true;
}
