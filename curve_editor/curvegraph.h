// The curve view's arithmetic, free of the toolkit: where the graph lies,
// curve to screen and back, ticks, and what mouse and keys do to the points.
#pragma once

class QCurve;

// The graph area in view coordinates. Printing doubles everything.
struct GraphLayout {
  int left, bottom; // the origin
  int width, height;
  int tick;  // tick length
  int scale; // 1 on screen, 2 printing

  static GraphLayout Screen() { return {50, 650, 900, 600, 5, 1}; }
  static GraphLayout Print() { return {100, 1300, 1800, 1200, 10, 2}; }
};

enum { VIEW_WIDTH = 1100, VIEW_HEIGHT = 750 }; // the scrolled area
enum { PICK_RADIUS = 10 };                     // a click picks a point closer than this in x and y

struct ScreenPos {
  int x, y;
};

// Both ranges are non-empty: only then the curve is drawn and points are picked.
bool CurveDrawable(const QCurve &c);
// Truncated toward zero; positions far outside the view are held at +-1000000.
ScreenPos CurveToScreen(const QCurve &c, const GraphLayout &g, float x, float y);
// The same with the x range and a y range of 0..1 (the power overlay).
ScreenPos UnitToScreen(const QCurve &c, const GraphLayout &g, float x, float y);
void ScreenToCurve(const QCurve &c, const GraphLayout &g, int sx, int sy, float *x, float *y);

// Steps as drawn: below 1 counts as 1, above 1000 as 1000.
int AxisSteps(int steps);
int XTickPos(const GraphLayout &g, int i, int steps); // the steps as drawn
int YTickPos(const GraphLayout &g, int i, int steps);
double TickValue(float min, float max, int i, int steps);

// The largest x times y over the points (0 when none is positive).
float OverlayMax(const QCurve &c);

// Selection, dragging and key moves of one view.
class CurvePicker {
public:
  enum Key { KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN };

  // -1 when the selected index names no point.
  int Selected(const QCurve &c) const;
  void Select(int i) { selected_ = i; }
  bool Dragging() const { return dragging_; }

  // Picks the first point within PICK_RADIUS (and starts dragging) or adds
  // a point of type 1 there. True when the curve changed.
  bool MouseDown(QCurve &c, const GraphLayout &g, int mx, int my);
  bool MouseMove(QCurve &c, const GraphLayout &g, int mx, int my); // true when dragging
  void MouseUp() { dragging_ = false; }
  // Page Up/Down select; arrows move the selected point by 1/1000 of the
  // range. True when the curve changed.
  bool KeyDown(QCurve &c, Key key);
  bool Delete(QCurve &c); // the selected point; true when one was removed

private:
  int selected_ = -1;
  bool dragging_ = false;
};

// The index of the first point within PICK_RADIUS of (mx, my), or -1.
int PickPoint(const QCurve &c, const GraphLayout &g, int mx, int my);
