// The strip charts' picture: bands with their grids, curves, labels and
// read-outs, both axes, the blinking cursor, the selection and the live
// markers. Drawn on the main window's canvas, y down.
#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pdrawing.h"
#include "engine/analyser/pgraphview.h"
#include "engine/analyser/plap.h"
#include "engine/analyser/prun.h"
#include "platform/gl/pgl.h"
#include "vaska/telemetry/pgraphvalues.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qtimer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Glyphs may reach a little beyond a text's measured box.
constexpr int TEXT_MARGIN = 4;

QRect TextRect(int x, int y, int width, int height) {
  QRect r(x, y, width, height);
  r.Grow(TEXT_MARGIN);
  return r;
}

bool Meets(const QRect *clip, const QRect &r) { return !clip || clip->Intersects(r); }

} // namespace

int PSignalGroup::RowAt(const PSignal *s, float at) const {
  const int t = std::clamp(int((s->GetValueAt(at) + offset) * scale), 0, rect.height - 1);
  return rect.y + rect.height - t - 1;
}

void PSignalGroup::PaintSignal(PSignal *s, int colorIndex, int labelLine, float x0) {
  QCanvas *c = PAnalyzerCanvas();
  PGraphView *view = band->view;
  PAnalyzer *a = view->analyzer;
  if (!c || !s || !a) return;
  QColor color;
  if (a->GetViewType() == PAnalyzer::VIEW_BY_LAP) {
    PGetRunColor(colorIndex, color);
  } else {
    const float *rgb = s->GetDef()->GetColor();
    color = QColor(int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255), 255);
  }
  Curve loose;
  if (recording_ && painted_ == curves_.size()) curves_.emplace_back();
  Curve &curve = recording_ ? curves_[painted_++] : loose;
  curve.signal = s;
  curve.x0 = x0;
  curve.rgba = color.GetRGBA();
  curve.grid = gridWithCurve_;
  // One strip a curve, through pixel centres as the canvas draws its lines;
  // columns without a value are bridged. A point on the straight line
  // through the two before it only lengthens the last segment: the same
  // pixels in fewer segments, which a software rasterizer sets up one by one.
  const int x = rect.x, w = rect.width;
  const float span = view->to - view->from;
  std::vector<int> &strip = curve.strip;
  strip.clear();
  for (int i = 0; i < w; i++) {
    const float at = x0 + view->from + float(i) * span / float(w);
    if (!s->HasValueAt(at)) continue;
    const int row = RowAt(s, at);
    const size_t n = strip.size();
    if (n >= 4 && (strip[n - 2] - strip[n - 4]) * (row - strip[n - 1]) ==
                      (strip[n - 1] - strip[n - 3]) * (x + i - strip[n - 2])) {
      strip[n - 2] = x + i;
      strip[n - 1] = row;
    } else {
      strip.push_back(x + i);
      strip.push_back(row);
    }
  }
  const int fh = PAnalyzerFontHeight(c);
  const int by = band->rect.y + this->labelLine + labelLine * fh;
  curve.box = QRect(band->rect.x, by, a->GetLabelWidth(), fh + 4);
  // Many laps stack their labels far below the window: those draw nothing.
  const float H = float(c->GetHeight()), oy = float(c->GetOffsetY());
  curve.label = !(oy + float(by) >= H + float(fh) || oy + float(by + curve.box.height + fh) <= 0);
  const PSignalTypeDef *def = s->GetDef();
  char text[256];
  if (def->GetUnit() == "-")
    snprintf(text, sizeof text, "%s", def->GetName().GetCString());
  else
    snprintf(text, sizeof text, "%s [%s]", def->GetName().GetCString(),
             def->GetUnit().GetCString());
  curve.name = text;
  curve.nameRect = TextRect(curve.box.x + 2, by + 2, PAnalyzerTextWidth(c, text), fh);
  ReadOut(curve, &curve.bar, &curve.value, curve.valueText, sizeof curve.valueText);
  PaintCurve(curve);
  if (!recording_) {
    DrawBars();
    glDisable(GL_LINE_SMOOTH);
  }
}

void PSignalGroup::ReadOut(const Curve &curve, QRect *bar, QRect *value, char *text,
                           size_t size) const {
  const PGraphView *view = band->view;
  const PSignal *s = curve.signal;
  const float cursor = curve.x0 + view->position;
  // The bar stands on the first column with a value at or past the cursor.
  *bar = QRect();
  const int w = rect.width;
  const float span = view->to - view->from;
  auto columnAt = [&](int i) { return curve.x0 + view->from + float(i) * span / float(w); };
  if (s->HasValueAt(cursor) && w > 0 && span > 0) {
    // Columns before the cursor's are passed over: start near it.
    int i = std::clamp(int((view->position - view->from) / span * float(w)) - 2, 0, w);
    while (i > 0 && columnAt(i - 1) >= cursor) i--;
    for (; i < w; i++) {
      const float at = columnAt(i);
      if (at < cursor || !s->HasValueAt(at)) continue;
      *bar = QRect(rect.x + i - 5, RowAt(s, at), 10, 3);
      break;
    }
  }
  snprintf(text, size, "%.*f", s->GetDef()->GetDecimals(), double(s->GetValueAt(cursor)));
  QCanvas *c = PAnalyzerCanvas();
  const int width = PAnalyzerTextWidth(c, text);
  *value = TextRect(curve.box.x + curve.box.width - 2 - width, curve.box.y + 2, width,
                    PAnalyzerFontHeight(c));
}

void PSignalGroup::PaintCurve(const Curve &curve) {
  QCanvas *c = PAnalyzerCanvas();
  const PGraphView *view = band->view;
  const QRect *clip = view->GetClip();
  // Within the clip, and not where a later band's fill covers it.
  auto shows = [&](const QRect &r) {
    if (!clip) return true;
    QRect part;
    QRectIntersect(&part, *clip, r);
    return !part.IsEmpty() && !view->CoveredAfter(band, part);
  };
  const QColor color(curve.rgba);
  if (curve.grid) {
    QRect around = rect;
    around.Grow(1);
    if (Meets(clip, around)) {
      DrawBars();
      glDisable(GL_LINE_SMOOTH);
      PaintGrid();
    }
  }
  c->SetColor(&color);
  // Smoothing stays on from curve to curve (the group turns it off after
  // its last): switching it would end the rasterizer's batch of lines.
  glEnable(GL_LINE_SMOOTH);
  glPointSize(0.5f);
  const float H = float(c->GetHeight()), ox = float(c->GetOffsetX()), oy = float(c->GetOffsetY());
  c->Select();
  const uint32_t rgb = color.GetRGB();
  auto setColor = [rgb] { glColor4ub(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255); };
  const std::vector<int> &strip = curve.strip;
  size_t first = 0, last = strip.size(); // vertices [first, last) in ints
  bool draw = !strip.empty();
  if (clip && draw) {
    // The segments whose smoothed pixels may reach the clip; the strip runs
    // left to right.
    QRect around = rect;
    around.Grow(2);
    const int left = clip->x - 2, right = clip->x + clip->width + 2;
    size_t lo = 0, hi = strip.size() / 2 - 1; // the last vertex at or left of left
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (strip[2 * mid] <= left)
        lo = mid;
      else
        hi = mid - 1;
    }
    size_t end = lo; // the first vertex at or right of right, or the last
    for (size_t upper = strip.size() / 2 - 1; end < upper;) {
      const size_t mid = (end + upper) / 2;
      if (strip[2 * mid] >= right)
        upper = mid;
      else
        end = mid + 1;
    }
    first = 2 * lo, last = 2 * end + 2;
    int top = strip[first + 1], bottom = top;
    for (size_t k = first; k < last; k += 2)
      top = std::min(top, strip[k + 1]), bottom = std::max(bottom, strip[k + 1]);
    draw = Meets(clip, around) && last - first >= 4 &&
           Meets(clip, QRect(strip[first] - 2, top - 2, strip[last - 2] - strip[first] + 5,
                             bottom - top + 5));
  }
  if (draw && LineMeetsBars(strip, first, last)) {
    DrawBars();
    c->SetColor(&color);
  }
  if (draw) {
    // A label box leaves blending on until the canvas's next text: a clip
    // that passes over the texts still draws the line as the canvas blends.
    c->ApplyBlending();
    glBegin(GL_LINE_STRIP);
    // Given within the strip, the colour travels with its vertices: given
    // before it, each curve's colour is a change of state that ends the
    // rasterizer's batch of lines.
    setColor();
    for (size_t k = first; k < last; k += 2)
      glVertex2f(ox + float(strip[k]) + 0.5f, H - (oy + float(strip[k + 1])) - 0.5f);
    glEnd();
  } else {
    setColor();
  }
  if (!curve.bar.IsEmpty() && shows(curve.bar)) bars_.push_back(curve.bar);
  if (!curve.label) return;
  const bool box = shows(curve.box), name = shows(curve.nameRect), value = shows(curve.value);
  if ((box && MeetsBars(curve.box)) || (name && MeetsBars(curve.nameRect)) ||
      (value && MeetsBars(curve.value))) {
    DrawBars();
    c->SetColor(&color);
  }
  if (box) {
    c->Blend(true);
    c->SetColor(230, 230, 230, 200);
    c->Rectfill(curve.box);
    c->Blend(false);
  }
  c->SetColor(&color);
  if (name) {
    // Within a clip, the name's letters that start right of it draw nothing there.
    int len = int(curve.name.size());
    if (clip && c->GetFont())
      while (len > 1 &&
             float(curve.box.x + 2) + c->GetFont()->GetWidth(curve.name.c_str(), len - 1) >=
                 float(clip->x + clip->width + TEXT_MARGIN))
        len--;
    c->Text(curve.name.c_str(), curve.box.x + 2, curve.box.y + 2, len);
  }
  if (value) c->Text(curve.valueText, curve.value.x + TEXT_MARGIN, curve.box.y + 2);
}

bool PSignalGroup::LineMeetsBars(const std::vector<int> &strip, size_t first, size_t last) const {
  // How far a smoothed line's pixels may reach beyond its segments.
  constexpr int REACH = 3;
  for (const QRect &b : bars_) {
    const int left = b.x - REACH, right = b.x + b.width + REACH;
    const int top = b.y - REACH, bottom = b.y + b.height + REACH;
    // The strip runs left to right: from the last vertex at or left of the
    // bar's reach, the segments until one starts right of it.
    size_t k = first;
    for (size_t lo = first / 2, hi = last / 2 - 1; lo < hi;) {
      const size_t mid = (lo + hi + 1) / 2;
      if (strip[2 * mid] <= left)
        lo = mid, k = 2 * mid;
      else
        hi = mid - 1;
    }
    for (; k + 2 < last && strip[k] <= right; k += 2)
      if (std::max(strip[k + 1], strip[k + 3]) >= top &&
          std::min(strip[k + 1], strip[k + 3]) <= bottom && strip[k + 2] >= left)
        return true;
  }
  return false;
}

bool PSignalGroup::MeetsBars(const QRect &r) const {
  for (const QRect &b : bars_)
    if (r.Intersects(b)) return true;
  return false;
}

void PSignalGroup::DrawBars() {
  if (bars_.empty()) return;
  QCanvas *c = PAnalyzerCanvas();
  c->SetColor(128, 0, 0);
  for (const QRect &b : bars_) c->Rectfill(b);
  bars_.clear();
}

void PSignalGroup::CollectReadOutChanges(std::vector<QRect> *rects) {
  auto same = [](const QRect &a, const QRect &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  QCanvas *c = PAnalyzerCanvas();
  QFont *font = c ? c->GetFont() : nullptr;
  for (size_t i = 0; i < painted_; i++) {
    Curve &curve = curves_[i];
    QRect bar, value;
    char text[sizeof curve.valueText];
    ReadOut(curve, &bar, &value, text, sizeof text);
    if (!same(bar, curve.bar)) {
      // A bar that slid along its row: the columns both fill keep their pixels.
      const QRect &a = bar.x < curve.bar.x ? bar : curve.bar;
      const QRect &b = bar.x < curve.bar.x ? curve.bar : bar;
      if (!a.IsEmpty() && !b.IsEmpty() && a.y == b.y && a.width == b.width &&
          a.height == b.height && b.x - a.x < a.width) {
        rects->push_back(QRect(a.x, a.y, b.x - a.x, a.height));
        rects->push_back(QRect(a.x + a.width, a.y, b.x - a.x, a.height));
      } else {
        if (!curve.bar.IsEmpty()) rects->push_back(curve.bar);
        if (!bar.IsEmpty()) rects->push_back(bar);
      }
      curve.bar = bar;
    }
    if (curve.label && (strcmp(text, curve.valueText) != 0 || !same(value, curve.value))) {
      // A value of the same width in the same place draws the letters it
      // starts with as before: only the glyphs after them change.
      size_t kept = 0;
      if (same(value, curve.value) && font)
        while (text[kept] && text[kept] == curve.valueText[kept]) kept++;
      if (kept > 0) {
        const int from = value.x + int(font->GetWidth(text, int(kept)));
        rects->push_back(QRect(from, value.y, value.x + value.width - from, value.height));
      } else {
        rects->push_back(curve.value);
        rects->push_back(value);
      }
    }
    curve.value = value;
    memcpy(curve.valueText, text, sizeof text);
  }
}

void PSignalGroup::PaintGrid() {
  QCanvas *c = PAnalyzerCanvas();
  const QRect *clip = band->view->GetClip();
  // A line lights the pixels from its start to before its end, each line
  // starting its own stipple: one wholly outside the clip changes nothing.
  auto line = [&](int x1, int y1, int x2, int y2) {
    if (Meets(clip, QRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1))) c->Line(x1, y1, x2, y2);
  };
  const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  c->SetColor(208, 208, 208);
  c->SetLineStipple(0xAAAA, 1);
  for (int i = 1; i <= 9; i++) line(x + i * w / 10, y, x + i * w / 10, y + h - 1);
  for (int i = 1; i <= 5; i++) line(x, y + i * h / 6, x + w - 1, y + i * h / 6);
  c->DisableLineStipple();
  if (offset > 0) {
    c->SetColor(0, 0, 0);
    line(x, y + h / 2, x + w - 1, y + h / 2);
  }
}

void PSignalGroup::Paint() {
  PAnalyzer *a = band->view->analyzer;
  if (!a) return;
  if (band->view->GetClip()) {
    for (size_t i = 0; i < painted_; i++) PaintCurve(curves_[i]);
  } else {
    painted_ = 0;
    recording_ = true;
    PaintCurves(a);
    recording_ = false;
  }
  DrawBars();
  glDisable(GL_LINE_SMOOTH);
}

void PSignalGroup::PaintCurves(PAnalyzer *a) {
  if (a->GetViewType() == PAnalyzer::VIEW_BY_RUN) {
    const PRun *first = a->GetRuns().Get(0);
    if (first && first->signals)
      if (PSignal *s = first->signals->FindSignal(key.GetCString())) PaintSignal(s, 0, 0, 0);
    return;
  }
  PLapList &laps = a->GetLaps();
  auto signalOf = [&](const PLap *lap) -> PSignal * {
    if (!lap->IsShown() || !lap->run || !lap->run->signals) return nullptr;
    return lap->run->signals->FindSignal(key.GetCString());
  };
  // Every curve comes with the band's grid over what was drawn before it;
  // the last curve's grid covers all the earlier ones' again, so only that
  // one is drawn: the same picture.
  int last = -1;
  for (int i = laps.GetCount() - 1; i >= 0 && last < 0; i--)
    if (signalOf(laps.Get(i))) last = i;
  int drawn = 0;
  for (int i = 0; i <= last; i++) {
    const PLap *lap = laps.Get(i);
    PSignal *s = signalOf(lap);
    if (!s) continue;
    gridWithCurve_ = i == last;
    PaintSignal(s, i, drawn++, band->view->axis == 1 ? lap->distanceFrom : lap->timeFrom);
  }
  gridWithCurve_ = true;
}

void PGraphBand::Paint() {
  QCanvas *c = PAnalyzerCanvas();
  if (!c) return;
  const QRect *clip = view->GetClip();
  QRect framed = rect;
  framed.Grow(1);
  if (Meets(clip, framed)) {
    c->SetColor(255, 255, 255);
    c->Rectfill(rect);
    c->SetColor(0, 0, 0);
    c->Rectangle(rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2);
  }
  for (PSignalGroup *g : groups)
    if (g) g->Paint();
  // The vertical axis's labels and ticks stand left of the band, the labels
  // centred on their rows.
  const int fh = PAnalyzerFontHeight(c);
  const QRect axis(0, rect.y - fh - TEXT_MARGIN, rect.x, rect.height + 2 * (fh + TEXT_MARGIN));
  if (groups[0] && Meets(clip, axis))
    PaintYAxis(groups[0]->min, groups[0]->max, rect.x, rect.y, rect.height + 1);
}

void PGraphBand::PaintYAxis(float min, float max, int x, int y, int height) {
  QCanvas *c = PAnalyzerCanvas();
  const float d = max - min;
  if (!c || d <= 0) return;
  float step;
  int decimals;
  PVerticalAxisStep(d, &step, &decimals);
  c->SetColor(0, 0, 0);
  const float t0 = min - std::fmod(min, step);
  const PSignalGroup *g = groups[0];
  const int fh = PAnalyzerFontHeight(c);
  const int bandHeight = rect.height;
  if (g && g->max > g->min)
    for (float t = t0; t <= max; t += step) {
      const int row = int(float(bandHeight) - float(bandHeight) * (t - g->min) / (g->max - g->min));
      if (row < 0 || row > height) continue;
      char text[32];
      snprintf(text, sizeof text, "%.*f", decimals, double(t));
      const int width = PAnalyzerTextWidth(c, text);
      if (Meets(view->GetClip(), TextRect(x - width - 10, y + row - fh / 2, width, fh)))
        c->Text(text, x - width - 10, y + row - fh / 2);
    }
  int n = 0;
  for (float t = t0; t <= max; t += step / 4, n++) {
    const int row = int(float(height) - float(height) * (t - min) / d);
    if (row < 0 || row > height) continue;
    c->Line(n % 4 == 0 ? x - 6 : x - 3, y + row - 2, x, y + row - 2);
  }
}

void PGraphView::Paint() {
  PaintWithoutCursors();
  if (PAnalyzerCanvas()) PaintCursors();
}

void PGraphView::PaintWithoutCursors() {
  QCanvas *c = PAnalyzerCanvas();
  if (!c) return;
  if (flags & LAYOUT_NEEDED) {
    Layout();
    flags &= ~LAYOUT_NEEDED;
  }
  paints_++;
  c->SetColor(208, 208, 208);
  c->Rectfill(rect);
  c->SetColor(255, 255, 255);
  c->Rectangle(rect);
  for (int i = 0; i < MAX_BAND && bands[i]; i++) bands[i]->Paint();
  c->SetColor(0, 0, 0);
  c->Text(GetAxisName(), rect.x + 5, rect.y + rect.height - bottom);
  if (analyzer) c->Text(analyzer->GetViewTypeName(), rect.x + 5, rect.y + top + 5);
  PaintAxis(from, to, PlotLeft(), rect.y + rect.height - gap - bottom, PlotWidth());
}

void PGraphView::PaintWithoutCursors(const QRect &clip) {
  QCanvas *c = PAnalyzerCanvas();
  if (!c || (flags & LAYOUT_NEEDED)) return;
  clip_ = &clip;
  c->SetColor(208, 208, 208);
  c->Rectfill(rect);
  c->SetColor(255, 255, 255);
  c->Rectangle(rect);
  for (int i = 0; i < MAX_BAND && bands[i]; i++) bands[i]->Paint();
  c->SetColor(0, 0, 0);
  const int fh = PAnalyzerFontHeight(c);
  auto text = [&](const char *t, int x, int y) {
    if (Meets(&clip, TextRect(x, y, PAnalyzerTextWidth(c, t), fh))) c->Text(t, x, y);
  };
  text(GetAxisName(), rect.x + 5, rect.y + rect.height - bottom);
  if (analyzer) text(analyzer->GetViewTypeName(), rect.x + 5, rect.y + top + 5);
  // The axis's labels are centred on their ticks.
  const int axisY = rect.y + rect.height - gap - bottom;
  if (Meets(&clip, QRect(0, axisY - TEXT_MARGIN, rect.x + rect.width + left + right,
                         7 + fh + 2 * TEXT_MARGIN)))
    PaintAxis(from, to, PlotLeft(), axisY, PlotWidth());
  clip_ = nullptr;
}

bool PGraphView::CoveredAfter(const PGraphBand *band, const QRect &r) const {
  int i = 0;
  while (i < MAX_BAND && bands[i] && bands[i] != band) i++;
  for (i++; i < MAX_BAND && bands[i]; i++) {
    const QRect &b = bands[i]->rect;
    if (r.x >= b.x && r.y >= b.y && r.x + r.width <= b.x + b.width &&
        r.y + r.height <= b.y + b.height)
      return true;
  }
  return false;
}

void PGraphView::CollectReadOutChanges(std::vector<QRect> *rects) {
  std::vector<QRect> changed;
  for (int i = 0; i < MAX_BAND && bands[i]; i++)
    for (PSignalGroup *g : bands[i]->groups)
      if (g) g->CollectReadOutChanges(&changed);
  std::vector<QRect> pieces;
  for (QRect r : changed) {
    r.Clip(rect);
    if (!r.IsEmpty()) pieces.push_back(r);
  }
  std::sort(pieces.begin(), pieces.end(), [](const QRect &a, const QRect &b) { return a.x < b.x; });
  // Columns close together are drawn at once: each draw passes over every
  // curve it may meet.
  constexpr int NEAR = 16;
  for (size_t i = 0; i < pieces.size();) {
    QRect r = pieces[i];
    size_t j = i + 1;
    for (; j < pieces.size() && pieces[j].x <= r.x + r.width + NEAR; j++) r.Include(pieces[j]);
    rects->push_back(r);
    i = j;
  }
}

void PGraphView::PaintAxis(float a, float b, int x, int y, int w) {
  QCanvas *c = PAnalyzerCanvas();
  const float d = b - a;
  if (!c || d <= 0) return;
  float step;
  int decimals;
  PHorizontalAxisStep(d, &step, &decimals);
  c->SetColor(0, 0, 0);
  const float t0 = a - std::fmod(a, step);
  for (float t = t0; t <= b; t += step) {
    const int p = ValueToPixel(t) - left;
    if (p < 0 || p > w) continue;
    char text[32];
    snprintf(text, sizeof text, "%.*f", decimals, double(t));
    const int width = PAnalyzerTextWidth(c, text);
    if (Meets(clip_, TextRect(x + p - width / 2, y + 7, width, PAnalyzerFontHeight(c))))
      c->Text(text, x + p - width / 2, y + 7);
  }
  int n = 0;
  for (float t = t0; t <= b; t += step / 4, n++) {
    const int p = int(float(w) * (t - a) / d);
    if (p < 0 || p > w) continue;
    c->Line(x + p, y, x + p, y + (n % 4 == 0 ? 6 : 3));
  }
}

void PGraphView::PaintCursors() {
  QCanvas *c = PAnalyzerCanvas();
  if (!c || !analyzer) return;
  glDisable(GL_LINE_SMOOTH);
  const int plotLeft = PlotLeft(), w = PlotWidth();
  const int y = PlotTop(), h = rect.height - gap - bottom - top - 1;
  const int markX = rect.x + ValueToPixel(mark);
  if (markX >= plotLeft && markX <= plotLeft + w &&
      PAnalyzer::CursorVisible(analyzer->GetBlinkMilliseconds())) {
    c->SetColor(255, 0, 0);
    c->Rectfill(markX, y, 1, h);
  }
  if (position != mark) {
    int a = rect.x + ValueToPixel(mark), b = rect.x + ValueToPixel(position);
    if (a > b) std::swap(a, b);
    a = std::max(a, plotLeft);
    b = std::min(b, plotLeft + w);
    if (b > a) {
      c->Blend(true);
      c->SetColor(255, 255, 0, 40);
      c->Rectfill(a, y, b - a, h);
      c->Blend(false);
    }
  }
  const PRunList &runs = analyzer->GetRuns();
  for (int i = 0; i < runs.GetCount(); i++) {
    const PRun *run = runs.Get(i);
    const float live = axis == 1 ? run->liveLapDistance : run->liveTime;
    if (live == 0) continue;
    const int px = rect.x + ValueToPixel(live);
    if (px < plotLeft || px > plotLeft + w) continue;
    c->SetColor(128, 128, 255);
    c->SetLineStipple(0xF0F0, 1);
    c->Line(px, y, px, y + h);
    c->DisableLineStipple();
  }
}
