// The strip charts' model: bands and groups, the visible range, zooming,
// panning and the mapping between axis values and pixels.
#include "engine/analyser/pgraphview.h"

#include "engine/analyser/panalyzer.h"
#include "engine/analyser/plap.h"
#include "engine/analyser/prun.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qfont.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cmath>

// A null key is stored as an empty string. The band is only a back pointer; the band owns the
// group and deletes it.
PSignalGroup::PSignalGroup(const char *k, PGraphBand *b) : band(b), key(k ? k : "") {}

// Gives the union of the signal's measured and defined ranges. Without a signal, low and high are
// read as well as written: they are only widened to take in 0 to 1, so the caller must set them
// first.
void PSignalGroup::GetValueRange(float *low, float *high) const {
  const PAnalyzer *a = band && band->view ? band->view->analyzer : nullptr;
  const PSignal *s = a ? a->GetRuns().FindSignal(key.GetCString()) : nullptr;
  if (s) {
    float lo, hi, defLo, defHi;
    s->GetMinMax(&lo, &hi);
    s->GetDefRange(&defLo, &defHi);
    *low = std::min(lo, defLo);
    *high = std::max(hi, defHi);
  } else {
    *low = std::min(*low, 0.0f);
    *high = std::max(*high, 1.0f);
  }
  if (key == "rpm") *low = 0;
}

PGraphBand::~PGraphBand() {
  for (PSignalGroup *&g : groups) {
    delete g;
    g = nullptr;
  }
}

PSignalGroup *PGraphBand::AddSignalGroup(const char *key) {
  // The loop variable is a reference to the slot, so the assignment puts the new group into the
  // band itself.
  for (PSignalGroup *&g : groups)
    if (!g) return g = new PSignalGroup(key, this);
  qwarn("PGraphBand:AddSignalGroup() out of signalgroups for this band");
  return nullptr;
}

PSignalGroup *PGraphBand::FindSignalGroup(const char *key) const {
  for (PSignalGroup *g : groups)
    if (g && g->key == key) return g;
  return nullptr;
}

void PGraphBand::RemoveSignalGroup(const char *key) {
  for (int i = 0; i < MAX_GROUP; i++) {
    if (!groups[i] || !(groups[i]->key == key)) continue;
    delete groups[i];
    // Moving the later groups down keeps the slots packed. Other code relies on it: ValueToY() and
    // PGraphView::RemoveSignalGroup() look at groups[0] alone.
    for (int j = i; j < MAX_GROUP - 1; j++) groups[j] = groups[j + 1];
    groups[MAX_GROUP - 1] = nullptr;
    return;
  }
}

void PGraphBand::Layout(const QRect &r) {
  rect = r;
  // The limits start inverted so that the first group's range replaces both.
  float min = 9999999, max = -9999999;
  for (PSignalGroup *g : groups) {
    if (!g) continue;
    float lo = -99999, hi = 99999;
    g->GetValueRange(&lo, &hi);
    min = std::min(min, lo);
    max = std::max(max, hi);
  }
  float offset;
  // A range reaching below zero is made symmetrical, which puts zero at mid-height: -2 to 5
  // becomes -5 to 5 with offset 5. Otherwise the offset just brings the minimum to zero: 10 to 50
  // gives -10.
  if (min < 0) {
    const float m = max > -min ? max : -min;
    min = -m, max = m, offset = m;
  } else {
    offset = -min;
  }
  // The lower limit keeps a constant signal from causing a division by zero.
  const float range = std::max(max - min, 0.001f);
  const float scale = float(rect.height) / range;
  const int fontHeight = app && app->GetSystemFont() ? int(app->GetSystemFont()->GetHeight()) : 16;
  for (int i = 0; i < MAX_GROUP; i++) {
    PSignalGroup *g = groups[i];
    if (!g) continue;
    g->rect = rect;
    g->min = min, g->max = max;
    g->offset = offset, g->scale = scale;
    g->labelLine = fontHeight * i;
  }
}

// Holds only until the next Layout(), which computes the scale again from the ranges.
void PGraphBand::SetScale(float scale) {
  for (PSignalGroup *g : groups)
    if (g) g->scale = scale;
}

// The row counts from the band's top, with the maximum at 0: for height 100 and range 0 to 50,
// value 10 gives 100 - 100 * 10 / 50 = 80. The first group can stand for the band because Layout()
// gives all groups the same limits.
int PGraphBand::ValueToY(float value) const {
  const PSignalGroup *g = groups[0];
  if (!g) return 0;
  if (g->max <= g->min) return -1;
  const float h = float(rect.height);
  return int(h - h * (value - g->min) / (g->max - g->min));
}

PGraphView::~PGraphView() { RemoveAllBands(); }

void PGraphView::SetRect(const QRect &r) {
  rect = r;
  flags |= LAYOUT_NEEDED;
}

// Each new key gets a band of its own in the first free slot.
PSignalGroup *PGraphView::AddSignalGroup(const char *key) {
  if (FindBand(key)) return nullptr;
  int slot = 0;
  while (slot < MAX_BAND && bands[slot]) slot++;
  if (slot == MAX_BAND) {
    qwarn("PGraphView:AddSignalGroup() out of bands");
    return nullptr;
  }
  bands[slot] = new PGraphBand(this);
  PSignalGroup *g = bands[slot]->AddSignalGroup(key);
  // Only the first band sets the visible range; later ones keep the current zoom.
  if (slot != 0) {
    flags |= LAYOUT_NEEDED;
    return g;
  }
  const PRun *first = analyzer ? analyzer->GetRuns().Get(0) : nullptr;
  const PSignal *s = first && first->signals && first->signals->GetSignalCount() > 0
                         ? first->signals->GetSignal(0)
                         : nullptr;
  if (s) {
    from = s->GetStartX();
    to = s->GetEndX();
    flags |= LAYOUT_NEEDED;
    return g;
  }
  // Without a signal there is no range to show, so the new band is taken out again and HasBands()
  // stays false.
  qdbg("AddSignalGroup: no runs or signals in run\n");
  delete bands[slot];
  bands[slot] = nullptr;
  return nullptr;
}

void PGraphView::RemoveSignalGroup(const char *key) {
  PGraphBand *band = FindBand(key);
  if (!band) return;
  band->RemoveSignalGroup(key);
  // Groups are packed, so an empty first slot means an empty band. The remaining bands are laid
  // out again to share the freed height.
  if (!band->groups[0]) {
    RemoveBand(band);
    Layout();
  }
}

PGraphBand *PGraphView::FindBand(const char *key) const {
  for (PGraphBand *b : bands)
    if (b && b->FindSignalGroup(key)) return b;
  return nullptr;
}

// Deletes the band, so the caller's pointer is dead afterwards. The rest move up because
// CountBands() and the loop here stop at the first null slot.
void PGraphView::RemoveBand(PGraphBand *band) {
  for (int i = 0; i < MAX_BAND && bands[i]; i++) {
    if (bands[i] != band) continue;
    delete band;
    for (int j = i; j < MAX_BAND - 1; j++) bands[j] = bands[j + 1];
    bands[MAX_BAND - 1] = nullptr;
    return;
  }
}

void PGraphView::RemoveAllBands() {
  for (PGraphBand *&b : bands) {
    delete b;
    b = nullptr;
  }
}

int PGraphView::CountBands() const {
  int n = 0;
  while (n < MAX_BAND && bands[n]) n++;
  return n;
}

// The ends may come in either order: (30, -5) becomes 0 to 30, and (12, 12) becomes 12 to 13.
void PGraphView::SetRange(float a, float b) {
  from = std::max(std::min(a, b), 0.0f);
  to = std::max(std::max(a, b), 0.0f);
  if (to - from < 1) to = from + 1;
}

// The pixel counts from the view's left edge, without rect.x. With left 100, plot width 600 and
// range 0 to 60, value 15 gives 250. Values outside the range are not clipped.
int PGraphView::ValueToPixel(float value) const {
  if (to <= from) return -1;
  return int(float(left) + float(PlotWidth()) * (value - from) / (to - from));
}

float PGraphView::PixelToValue(int pixel) const {
  const int w = PlotWidth();
  if (to <= from || pixel - left > w || w <= 0) return -1;
  const float v = from + (to - from) * float(pixel - left) / float(w);
  return v < 0 ? -1 : v;
}

void PGraphView::GetZoomExtents(float *min, float *max) const {
  *min = *max = 0;
  if (!analyzer) return;
  if (analyzer->GetViewType() == PAnalyzer::VIEW_BY_RUN) {
    const PRun *first = analyzer->GetRuns().Get(0);
    if (first && first->signals && first->signals->GetSignalCount() > 0) {
      *min = first->signals->GetSignal(0)->GetStartX();
      *max = first->signals->GetSignal(0)->GetEndX();
    }
    return;
  }
  // By lap the extent starts at 0. On the distance axis a track length above 1 takes precedence
  // over the longest shown lap.
  if (axis == 1) {
    *max = analyzer->GetLaps().GetMaxShownDistanceSpan();
    const float length = analyzer->GetTrackLength();
    if (length > 1) *max = length;
  } else {
    *max = analyzer->GetLaps().GetMaxShownTimeSpan();
    qmsg("GetZoomExtents: range %f\n", double(*max));
  }
}

// Keeps three quarters of the width, centred on the mark and cut to the extents: 0 to 60 with the
// mark at 20 becomes 0 to 42.5.
void PGraphView::ZoomIn() {
  if (!HasBands()) return;
  float lo, hi;
  GetZoomExtents(&lo, &hi);
  const float half = (to - from) * 0.75f / 2;
  SetRange(std::max(mark - half, lo), std::min(mark + half, hi));
}

// Adds half the width at both ends, so 20 to 40 becomes 10 to 50 if the extents allow it.
void PGraphView::ZoomOut() {
  if (!HasBands()) return;
  float lo, hi;
  GetZoomExtents(&lo, &hi);
  const float half = (to - from) / 2;
  SetRange(std::max(from - half, lo), std::min(to + half, hi));
}

void PGraphView::ZoomOutFull() {
  if (!HasBands()) return;
  qmsg("ZoomOutFull\n");
  float lo, hi;
  GetZoomExtents(&lo, &hi);
  SetRange(lo, hi);
}

void PGraphView::ZoomToSelection() {
  if (mark != position) SetRange(mark, position);
}

// Positive notches move towards the start, a tenth of the width each: 20 to 80 becomes 14 to 74.
// At the start the shift itself is cut, not just one end, so the width is kept.
void PGraphView::Pan(int notches) {
  float shift = -(to - from) * 0.1f * float(notches);
  if (shift < 0 && from + shift < 0) shift = -from;
  from += shift;
  to += shift;
}

// Looks up where the first run's "lap" signal has this value, and shows 0 to 100 if that fails.
void PGraphView::ZoomToLap(int lap) {
  const PRun *first = analyzer ? analyzer->GetRuns().Get(0) : nullptr;
  PSignal *s = first && first->signals ? first->signals->FindSignal("lap") : nullptr;
  float a, b;
  if (s && s->FindValueRange(float(lap), &a, &b))
    SetRange(a, b);
  else
    SetRange(0, 100);
}

const char *PGraphView::GetAxisName() const {
  return axis == 0 ? "time (s)" : axis == 1 ? "distance (m)" : "<?xtype?>";
}

void PGraphView::Layout() {
  const int n = CountBands();
  if (n == 0) return;
  const int h = PlotHeight();
  // Multiplying before dividing spreads the rounding over the bands: height 100 with 3 bands gives
  // tops at 0, 33 and 66.
  for (int i = 0; i < n; i++)
    bands[i]->Layout(QRect(PlotLeft(), PlotTop() + i * h / n, PlotWidth(), h / n - gap));
}

// Rows run from large to small and the first match wins. The limit itself is excluded: a span of
// 60 gets step 5, but 50 gets step 1.
void PHorizontalAxisStep(float d, float *step, int *decimals) {
  static const struct {
    float over, step;
    int decimals;
  } TABLE[] = {{100000, 10000, 0}, {10000, 1000, 0}, {2500, 500, 0},   {1000, 100, 0},
               {500, 50, 0},       {100, 10, 0},     {50, 5, 0},       {10, 1, 0},
               {1, 0.5f, 2},       {0.1f, 0.1f, 2},  {0.01f, 0.01f, 3}};
  for (const auto &row : TABLE)
    if (d > row.over) {
      *step = row.step, *decimals = row.decimals;
      return;
    }
  *step = 0.001f, *decimals = 4;
}

// Here the limit is included, so a span of 50 gets step 10. Spans below 0.001, zero among them,
// fall through to step 1.
void PVerticalAxisStep(float d, float *step, int *decimals) {
  static const struct {
    float atLeast, step;
    int decimals;
  } TABLE[] = {{10000, 5000, 0},   {5000, 1000, 0},    {1000, 500, 0},   {500, 100, 0},
               {100, 50, 0},       {50, 10, 0},        {10, 5, 0},       {5, 1, 0},
               {2, 0.5f, 1},       {1, 0.2f, 1},       {0.1f, 0.05f, 2}, {0.05f, 0.025f, 3},
               {0.01f, 0.005f, 3}, {0.001f, 0.001f, 3}};
  for (const auto &row : TABLE)
    if (d >= row.atLeast) {
      *step = row.step, *decimals = row.decimals;
      return;
    }
  *step = 1, *decimals = 1;
}
