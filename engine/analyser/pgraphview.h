// The analyser's strip charts. A PGraphView covers one rectangle and holds
// up to 10 bands stacked top to bottom; a band (PGraphBand) draws up to 3
// signal groups (PSignalGroup), one signal key each, on one vertical scale.
// The horizontal axis is time (s) or distance (m); [from, to] is the part
// shown. By run: the first run's signal over its own axis. By lap: the
// signal once per shown lap, each shifted to start at the left edge, in the
// lap's run colour.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <cstdint>
#include <string>
#include <vector>

class PAnalyzer;
class PGraphBand;
class PGraphView;
class PSignal;

class PSignalGroup {
public:
  PSignalGroup(const char *key, PGraphBand *band);

  void GetValueRange(float *low, float *high) const;
  void Paint();
  void PaintSignal(PSignal *s, int colorIndex, int labelLine, float xShift);

  QRect rect;
  float scale = 1, offset = 0;
  float min = 0, max = 99;
  int labelLine = 0;
  PGraphBand *band;
  qstring key;

  // The read-outs of the curves the last whole paint recorded, at the
  // view's position now: where one changed, its old and new places are
  // added to rects and the record follows.
  void CollectReadOutChanges(std::vector<QRect> *rects);

private:
  // A curve as the last whole paint drew it: a cursor move draws again
  // only where its read-out changed.
  struct Curve {
    PSignal *signal = nullptr;
    float x0 = 0;
    uint32_t rgba = 0;      // its colour
    bool grid = false;      // the band's grid drawn before it
    std::vector<int> strip; // columns and rows of the line
    bool label = false;     // its label box is on the window
    QRect box;              // the label box
    std::string name;       // the label's signal name and unit
    QRect nameRect;         // where its text may draw
    QRect bar, value;       // read-out bar and value text at the cursor (empty: none)
    char valueText[64] = "";
  };
  void PaintCurves(PAnalyzer *a); // each shown curve through PaintSignal
  void PaintGrid();
  void PaintCurve(const Curve &curve);
  // A curve's bar waits while the lines after it pass it by, so that bars
  // and lines alternate less (on a software rasterizer each switch is a
  // costly change of state); the bars are drawn before anything that may
  // touch them, in their order: the same pixels.
  bool LineMeetsBars(const std::vector<int> &strip, size_t first, size_t last) const;
  bool MeetsBars(const QRect &r) const;
  void DrawBars();
  std::vector<QRect> bars_;
  void ReadOut(const Curve &curve, QRect *bar, QRect *value, char *text, size_t size) const;
  int RowAt(const PSignal *s, float at) const;
  // Off while curves are painted that a later one's grid covers again.
  bool gridWithCurve_ = true;
  std::vector<Curve> curves_; // the last whole paint's, painted_ of them
  size_t painted_ = 0;
  bool recording_ = false; // in Paint: PaintSignal records its curve
};

class PGraphBand {
public:
  enum { MAX_GROUP = 3 };

  explicit PGraphBand(PGraphView *view) : view(view) {}
  ~PGraphBand();
  PGraphBand(const PGraphBand &) = delete;
  PGraphBand &operator=(const PGraphBand &) = delete;

  PSignalGroup *AddSignalGroup(const char *key); // null when all 3 are used
  PSignalGroup *FindSignalGroup(const char *key) const;
  void RemoveSignalGroup(const char *key);
  void Layout(const QRect &r);
  void Paint();
  void PaintYAxis(float min, float max, int x, int y, int height);
  void SetScale(float scale);
  int ValueToY(float value) const; // 0 without a group, -1 for an empty range

  QRect rect;
  PGraphView *view;
  PSignalGroup *groups[MAX_GROUP] = {};
};

class PGraphView {
public:
  enum { MAX_BAND = 10 };
  enum : uint32_t { LAYOUT_NEEDED = 1 };

  explicit PGraphView(PAnalyzer *analyzer) : analyzer(analyzer) {}
  ~PGraphView();
  PGraphView(const PGraphView &) = delete;
  PGraphView &operator=(const PGraphView &) = delete;

  void SetRect(const QRect &r);
  PSignalGroup *AddSignalGroup(const char *key); // null when shown already, out of bands, or no run
  void RemoveSignalGroup(const char *key);
  PGraphBand *FindBand(const char *key) const;
  void RemoveBand(PGraphBand *band);
  void RemoveAllBands();
  void SetRange(float a, float b); // ordered, ends not below 0, at least 1 wide
  int ValueToPixel(float value) const;
  float PixelToValue(int pixel) const; // -1 off the plot or before 0
  void GetZoomExtents(float *min, float *max) const;
  void ZoomIn();
  void ZoomOut();
  void ZoomOutFull();
  void ZoomToSelection();
  void Pan(int notches);
  void ZoomToLap(int lap);
  bool HasBands() const { return bands[0] != nullptr; }
  bool HasSelection() const { return mark != position; }
  int CountBands() const;
  const char *GetAxisName() const;
  void Layout();
  void Paint();
  void PaintWithoutCursors(); // Paint, less PaintCursors at its end
  // Over the picture of the last PaintWithoutCursors with only the cursor's
  // position moved: the places where read-outs changed, as a few columns
  // for the clipped paint to draw again. The read-outs recorded follow the
  // position.
  void CollectReadOutChanges(std::vector<QRect> *rects);
  // PaintWithoutCursors from the curves it recorded, only what meets clip
  // (the caller scissors to it).
  void PaintWithoutCursors(const QRect &clip);
  const QRect *GetClip() const { return clip_; }
  // r lies within the white fill of a band painted after band.
  bool CoveredAfter(const PGraphBand *band, const QRect &r) const;
  unsigned GetPaintCount() const { return paints_; }
  void PaintAxis(float from, float to, int x, int y, int width);
  void PaintCursors();

  int PlotLeft() const { return rect.x + left; }
  int PlotTop() const { return rect.y + top; }
  int PlotWidth() const { return rect.width - left - right; }
  int PlotHeight() const { return rect.height - top - bottom; }

  QRect rect;
  uint32_t flags = 0;
  float from = 0, to = 60;
  int axis = 0;
  int left = 100, right = 50, top = 20, bottom = 20;
  int gap = 12;
  float mark = 0, position = 0, livePosition = 0;
  PAnalyzer *analyzer;
  PGraphBand *bands[MAX_BAND] = {};

private:
  const QRect *clip_ = nullptr;
  unsigned paints_ = 0; // whole paints, which record the curves
};

// Label step and decimals of an axis by the span it shows.
void PHorizontalAxisStep(float span, float *step, int *decimals);
void PVerticalAxisStep(float span, float *step, int *decimals);
