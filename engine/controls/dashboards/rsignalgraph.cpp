/*
 * Keeps the last width_ samples of one number in a ring and draws them as a curve. Sample reads
 * the bound source and Add takes a value directly; both scale it and pass it to Append, the one
 * writer of samples_. Compose turns the ring, oldest sample first, into pixel points in curve_,
 * which Paint draws before the texts. writeIndex_ and count_ tie the writing and painting sides
 * together, so their order of update matters, and SetSize has to keep both within width_.
 */
#include "engine/controls/dashboards/rsignalgraph.h"

#include "engine/core/rcontext.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qcolor.h"

#include <cstdio>

namespace {

QCanvas *GraphCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

} // namespace

RSignalGraph::RSignalGraph(int number, int flags) : flags_(flags), number_(number) {}

void RSignalGraph::GetColor(int number, int *r, int *g, int *b) {
  static const uint8_t table[8][3] = {{255, 255, 255}, {55, 255, 55},  {255, 55, 55},
                                      {55, 55, 255},   {255, 55, 255}, {55, 255, 255},
                                      {255, 255, 55},  {55, 55, 55}};
  // A number outside 0 to 7 gets the white of entry 0.
  const uint8_t *c = number >= 0 && number < 8 ? table[number] : table[0];
  *r = c[0], *g = c[1], *b = c[2];
}

void RSignalGraph::Reset() {
  writeIndex_ = 0;
  count_ = 0;
}

void RSignalGraph::Clear() {
  floatSource_ = nullptr;
  intSource_ = nullptr;
  // The ring starts over too: a graph bound again shows none of its old samples.
  writeIndex_ = 0;
  count_ = 0;
}

void RSignalGraph::SetSource(const float *source, const char *name, const char *unit, int scale) {
  // The integer overload stores the shared fields and clears both sources, so the float pointer
  // has to be set after it. The samples already in the ring stay.
  SetSource(static_cast<const int32_t *>(nullptr), name, unit, scale);
  floatSource_ = source;
}

void RSignalGraph::SetSource(const int32_t *source, const char *name, const char *unit, int scale) {
  floatSource_ = nullptr;
  // The pointer is kept and read at each Sample, so the number it points at has to outlive the
  // binding; Clear ends it.
  intSource_ = source;
  name_ = name ? name : "";
  unit_ = unit ? unit : "";
  scale_ = scale;
}

void RSignalGraph::SetRange(float minimum, float maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void RSignalGraph::SetSize(int width, int height) {
  // The ring is the width in samples: a wider panel would run past it.
  int w = int(vkScaleX(float(width)));
  width_ = w < 1 ? 1 : w > MAX_SAMPLES ? MAX_SAMPLES : w;
  height_ = int(vkScaleY(float(height)));
  // Append writes at writeIndex_ before wrapping it, so an index left beyond a smaller width would
  // put one sample outside the ring in use.
  if (writeIndex_ >= width_) writeIndex_ = 0;
  if (count_ > width_) count_ = width_;
}

bool RSignalGraph::IsInUse() const {
  // A graph fed through Add has no source, so its samples alone have to count as use.
  return floatSource_.load(std::memory_order_relaxed) ||
         intSource_.load(std::memory_order_relaxed) || count_.load(std::memory_order_relaxed) > 0;
}

int RSignalGraph::Sample() {
  const float *f = floatSource_.load(std::memory_order_relaxed);
  const int32_t *i = intSource_.load(std::memory_order_relaxed);
  // Without a source the ring stays as it is and the present count comes back.
  if (!f && !i) return count_;
  return Append(float(scale_) * (f ? *f : float(*i)));
}

int RSignalGraph::Add(float value) {
  // Dropping the sources keeps a later Sample from mixing bound values with the ones added by
  // hand.
  floatSource_ = nullptr;
  intSource_ = nullptr;
  return Append(float(scale_) * value);
}

int RSignalGraph::Append(float sample) {
  int w = writeIndex_.load(std::memory_order_relaxed);
  samples_[w] = sample;
  writeIndex_.store((w + 1) % width_, std::memory_order_relaxed);
  int n = count_.load(std::memory_order_relaxed);
  // The release store comes after the sample is written and pairs with the acquire loads in
  // GetSample and Compose: a reader that sees n also sees the first n samples. Once the ring is
  // full the count stays put and only the index moves.
  if (n < width_) count_.store(++n, std::memory_order_release);
  return n;
}

float RSignalGraph::GetSample(int i) const {
  int n = count_.load(std::memory_order_acquire);
  // Until the ring is full, slot 0 holds the oldest sample; afterwards the next slot to be
  // overwritten does. With a width of 4 and five samples written, the index is 1 and the oldest is
  // in slot 1.
  int k = n < width_ ? i : (writeIndex_.load(std::memory_order_relaxed) + i) % width_;
  return samples_[k];
}

const RSignalGraph::Curve &RSignalGraph::Compose() {
  Curve &c = curve_;
  int count = count_.load(std::memory_order_acquire);
  int write = writeIndex_.load(std::memory_order_relaxed);
  int n = count < width_ ? count : width_;
  c.points = n;
  // The limits start crossed over so that the first sample replaces both; an empty ring leaves
  // them so.
  c.seenMin = 99999, c.seenMax = -99999;
  float span = maximum_ - minimum_;
  for (int i = 0; i < n; i++) {
    int k = count < width_ ? i : (write + i) % width_;
    float v = samples_[k];
    // The seen range follows the stored values, even when the curve plots differences.
    if (v < c.seenMin) c.seenMin = v;
    if (v > c.seenMax) c.seenMax = v;
    float plotted = v;
    if (IsDelta()) plotted = v - (k == 0 ? 0 : samples_[k - 1]);
    // A range without width puts the curve in the middle instead of
    // dividing by zero.
    float f = span != 0 ? (plotted - minimum_) / span : 0.5f;
    c.column[i] = float(x_ + i);
    // With y_ 20 and height_ 100 the minimum lands on row 117 and the maximum on row 21, inside
    // the border. Values outside the range are not clipped here.
    c.row[i] = float(y_ + height_ - 3) - f * float(height_ - 4);
  }
  return c;
}

void RSignalGraph::Paint() {
  if (!IsInUse()) return;
  QCanvas *canvas = GraphCanvas();
  if (!canvas) return;
  const Curve &curve = Compose();
  canvas->Set2D();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const int t = int(vkScaleY(20.0f * float(number_)));
  canvas->Blend(true);
  // Graph 0 alone paints the shared background, so it has to be painted before the others or it
  // would cover their curves.
  if (number_ == 0) {
    canvas->SetColor(50, 150, 50, 210);
    canvas->Rectfill(x_, y_, width_, height_);
    canvas->SetColor(0, 0, 0, 200);
    canvas->Rectangle(x_, y_, width_, height_);
    canvas->SetColor(20, 25, 20, 210);
    canvas->Rectangle(x_, y_ + height_ / 2 - 1, width_, 2);
  }
  int r, g, b;
  GetColor(number_, &r, &g, &b);
  canvas->SetColor(r, g, b, 255);
  const float windowHeight = float(canvas->GetHeight());
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_SMOOTH);
  glColor4ub(GLubyte(r), GLubyte(g), GLubyte(b), 255);
  glBegin(GL_LINE_STRIP);
  // Rows count down from the top while the vertices count up from the bottom, hence the
  // subtraction.
  for (int i = 0; i < curve.points; i++) glVertex2f(curve.column[i], windowHeight - curve.row[i]);
  glEnd();
  glDisable(GL_LINE_SMOOTH);

  DTexFont *font = RCTX->textFont;
  if (!font) return;
  font->SetColor(QColor(r, g, b, 255));
  const float left = float(x_) + vkScaleWidth(4), right = float(x_ + width_) - vkScaleWidth(4);
  // Each graph number moves the upper texts 20 virtual units down and the lower ones as far up, so
  // graph 3 is 60 units in from both edges.
  const float upper = windowHeight - (float(y_) + vkScaleY(20) + float(t));
  const float lower = windowHeight - float(y_ + height_ - t);
  char text[256];
  const char *name = name_.GetCString() ? name_.GetCString() : "";
  const char *unit = unit_.GetCString() ? unit_.GetCString() : "";
  font->Paint(name, right - font->GetWidth(name), upper);
  snprintf(text, sizeof text, "%.3f %s", double(maximum_), unit);
  font->Paint(text, left, upper);
  snprintf(text, sizeof text, "%.3f %s", double(minimum_), unit);
  font->Paint(text, left, lower);
  snprintf(text, sizeof text, "Range: [ %.4f : %.4f ]", double(curve.seenMin),
           double(curve.seenMax));
  font->Paint(text, right - font->GetWidth(text), lower);
  // The font is shared, so its colour goes back to white for whoever paints next.
  font->SetColor(QColor(255, 255, 255, 255));
}
