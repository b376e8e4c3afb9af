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

private:
  void PaintGrid();
  // Off while curves are painted that a later one's grid covers again.
  bool gridWithCurve_ = true;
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
};

// Label step and decimals of an axis by the span it shows.
void PHorizontalAxisStep(float span, float *step, int *decimals);
void PVerticalAxisStep(float span, float *step, int *decimals);
