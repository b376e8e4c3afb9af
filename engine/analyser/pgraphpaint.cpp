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
#include <cstdio>
#include <vector>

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
  const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  if (gridWithCurve_) PaintGrid();
  c->SetColor(&color);
  glEnable(GL_LINE_SMOOTH);
  glPointSize(0.5f);
  // One strip a curve, through pixel centres as the canvas draws its lines;
  // columns without a value are bridged.
  const uint32_t rgb = color.GetRGB();
  const float H = float(c->GetHeight()), ox = float(c->GetOffsetX()), oy = float(c->GetOffsetY());
  bool readOut = false;
  int barX = 0, barRow = 0;
  const float span = view->to - view->from;
  c->Select();
  glColor4ub(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
  // The strip's columns and rows; a point on the straight line through the
  // two before it only lengthens the last segment: the same pixels in fewer
  // segments, which a software rasterizer sets up one by one.
  static std::vector<int> strip; // the paint's own, kept for the next curve
  strip.clear();
  for (int i = 0; i < w; i++) {
    const float at = x0 + view->from + float(i) * span / float(w);
    if (!s->HasValueAt(at)) continue;
    int t = int((s->GetValueAt(at) + offset) * scale);
    t = std::clamp(t, 0, h - 1);
    const int row = y + h - t - 1;
    const size_t n = strip.size();
    if (n >= 4 && (strip[n - 2] - strip[n - 4]) * (row - strip[n - 1]) ==
                      (strip[n - 1] - strip[n - 3]) * (x + i - strip[n - 2])) {
      strip[n - 2] = x + i;
      strip[n - 1] = row;
    } else {
      strip.push_back(x + i);
      strip.push_back(row);
    }
    if (!readOut && at >= x0 + view->position) {
      readOut = true;
      barX = x + i, barRow = row;
    }
  }
  if (!strip.empty()) {
    glBegin(GL_LINE_STRIP);
    for (size_t k = 0; k < strip.size(); k += 2)
      glVertex2f(ox + float(strip[k]) + 0.5f, H - (oy + float(strip[k + 1])) - 0.5f);
    glEnd();
  }
  if (readOut && s->HasValueAt(x0 + view->position)) {
    c->SetColor(128, 0, 0);
    c->Rectfill(barX - 5, barRow, 10, 3);
    c->SetColor(&color);
  }
  glDisable(GL_LINE_SMOOTH);
  const int fh = PAnalyzerFontHeight(c);
  const int boxX = band->rect.x;
  const int by = band->rect.y + this->labelLine + labelLine * fh;
  const int bw = a->GetLabelWidth(), bh = fh + 4;
  // Many laps stack their labels far below the window: those draw nothing.
  if (oy + float(by) >= H + float(fh) || oy + float(by + bh + fh) <= 0) return;
  c->Blend(true);
  c->SetColor(230, 230, 230, 200);
  c->Rectfill(boxX, by, bw, bh);
  c->Blend(false);
  c->SetColor(&color);
  const PSignalTypeDef *def = s->GetDef();
  char text[256];
  if (def->GetUnit() == "-")
    snprintf(text, sizeof text, "%s", def->GetName().GetCString());
  else
    snprintf(text, sizeof text, "%s [%s]", def->GetName().GetCString(),
             def->GetUnit().GetCString());
  c->Text(text, boxX + 2, by + 2);
  snprintf(text, sizeof text, "%.*f", def->GetDecimals(),
           double(s->GetValueAt(x0 + view->position)));
  c->Text(text, boxX + bw - 2 - PAnalyzerTextWidth(c, text), by + 2);
}

void PSignalGroup::PaintGrid() {
  QCanvas *c = PAnalyzerCanvas();
  const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  c->SetColor(208, 208, 208);
  c->SetLineStipple(0xAAAA, 1);
  for (int i = 1; i <= 9; i++) c->Line(x + i * w / 10, y, x + i * w / 10, y + h - 1);
  for (int i = 1; i <= 5; i++) c->Line(x, y + i * h / 6, x + w - 1, y + i * h / 6);
  c->DisableLineStipple();
  if (offset > 0) {
    c->SetColor(0, 0, 0);
    c->Line(x, y + h / 2, x + w - 1, y + h / 2);
  }
}

void PSignalGroup::Paint() {
  PAnalyzer *a = band->view->analyzer;
  if (!a) return;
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
  c->SetColor(255, 255, 255);
  c->Rectfill(rect);
  c->SetColor(0, 0, 0);
  c->Rectangle(rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2);
  for (PSignalGroup *g : groups)
    if (g) g->Paint();
  if (groups[0]) PaintYAxis(groups[0]->min, groups[0]->max, rect.x, rect.y, rect.height + 1);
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
      c->Text(text, x - PAnalyzerTextWidth(c, text) - 10, y + row - fh / 2);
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
    c->Text(text, x + p - PAnalyzerTextWidth(c, text) / 2, y + 7);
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
