/*
 * Draws a draggable knob in a track and turns pointer input into values. KnobRectAt maps range,
 * value and knob size to pixels for both painting and hit testing. ButtonPress on the knob starts
 * a drag with the mouse captured, Motion converts pointer travel back into values, and
 * ButtonRelease ends the drag and queues the click. SetStep belongs after SetRange and
 * SetKnobSize, because the first supplies its cap and the second overwrites the page.
 */
#include "vendax/app/qprop.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

QFont *SystemFont() { return app ? app->GetSystemFont() : nullptr; }

// Products of pixel sizes and value ranges can pass 32 bits.
int Scale(int64_t a, int64_t b, int64_t divisor) {
  if (divisor == 0) return 0;
  int64_t r = a * b / divisor;
  return int(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

} // namespace

QProp::QProp(QWindow *parent, const QRect *rect, int direction, int flags)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), propFlags_(flags),
      direction_(direction) {
  SetInputMask(7);
  SetFlag20();
  SetMotionCoalescing();
  Create();
}

QProp::~QProp() {
  // A gadget destroyed in mid-drag still holds the mouse capture, and the window manager must not
  // keep a pointer to it.
  if (QWindowManager *wm = QAppGetWindowManager())
    if (wm->GetMouseCapture() == this) wm->ReleaseMouseCapture();
}

void QProp::Show() { QWindow::Show(); }

int QProp::AxisValue() const {
  if (direction_ == HORIZONTAL) return value_[0];
  if (direction_ == VERTICAL) return value_[1];
  return 0;
}

void QProp::Clamp(int axis) { value_[axis] = std::clamp(value_[axis], min_[axis], max_[axis]); }

void QProp::SetRange(int min, int max, int index) {
  int a = Axis(index);
  min_[a] = min;
  // Clamp needs min <= max, since std::clamp is undefined for reversed bounds; SetRange(10, 5)
  // therefore becomes 10..10.
  max_[a] = max < min ? min : max;
  Invalidate(nullptr);
}

void QProp::SetValue(int value, int index) {
  int a = Axis(index);
  value_[a] = value;
  Clamp(a);
  Invalidate(nullptr);
}

void QProp::SetKnobSize(int visible, int total, int index) {
  int a = Axis(index);
  // Size is a percentage of the track, held to 10..100 so that the knob can still be grabbed: 20
  // visible of 200 gives 10 and a page of 5, while 1 of 1000 gives 0, raised to 10.
  int size = total == 0 ? 100 : Scale(visible, 100, total);
  size_[a] = std::clamp(size, 10, 100);
  page_[a] = size_[a] / 2;
}

void QProp::SetStep(int step, int index) {
  int a = Axis(index);
  // Widening before the negation lets INT_MIN lose its sign without overflow.
  int64_t s = step < 0 ? -int64_t(step) : step;
  page_[a] = int(std::min<int64_t>(s, max_[a]));
}

bool QProp::SetMarker(int value) {
  if (dragging_) return false;
  marker_ = std::clamp(value, min_[0], max_[0]);
  propFlags_ |= SHOW_MARKER;
  return true;
}

void QProp::SetTexture(DTexture *texture, const QRect *source) {
  texture_ = texture;
  hasTextureSource_ = source != nullptr;
  if (source) textureSource_ = *source;
}

void QProp::SetText(const char *caption) { caption_ = caption ? caption : ""; }

void QProp::KnobRectAt(int valueX, int valueY, QRect *out) const {
  // An axis the gadget doesn't use keeps the full window extent. On a 200 pixel wide track with
  // size 50 and range 0..100, the knob is 100 wide and value 20 puts it at (200 - 100) * 20 / 100
  // = 20. An empty range pins it to 0.
  int w = width_, h = height_;
  *out = QRect(0, 0, w, h);
  if (direction_ == VERTICAL || direction_ == BOTH) {
    out->height = Scale(h, size_[1], 100);
    out->y = max_[1] == min_[1] ? 0 : Scale(h - out->height, valueY, int64_t(max_[1]) - min_[1]);
  }
  if (direction_ == HORIZONTAL || direction_ == BOTH) {
    out->width = Scale(w, size_[0], 100);
    out->x = max_[0] == min_[0] ? 0 : Scale(w - out->width, valueX, int64_t(max_[0]) - min_[0]);
  }
}

void QProp::GetKnobRect(QRect *out) const { KnobRectAt(value_[0], value_[1], out); }

void QProp::QueueEvent(int type, int x, int y) {
  QEvent e;
  e.type = type;
  e.target = this;
  e.key = AxisValue();
  e.x = x, e.y = y;
  PushEvent(&e);
}

bool QProp::ButtonPress(int button, int x, int y) {
  if (button != 1) return false;
  QRect knob;
  GetKnobRect(&knob);
  if (knob.Contains(x, y)) {
    dragging_ = 1;
    pressX_ = x, pressY_ = y;
    if (QWindowManager *wm = QAppGetWindowManager()) wm->SetMouseCapture(this);
    return true;
  }
  if (direction_ == VERTICAL || direction_ == BOTH) {
    value_[1] += y < knob.y ? -page_[1] : page_[1];
    Clamp(1);
  }
  if (direction_ == HORIZONTAL || direction_ == BOTH) {
    value_[0] += x < knob.x ? -page_[0] : page_[0];
    Clamp(0);
  }
  // ButtonRelease ignores calls without a drag, so a page step poses as a finished one to get its
  // click queued.
  dragging_ = 1;
  ButtonRelease(1, x, y);
  Paint(nullptr);
  return true;
}

bool QProp::ButtonRelease(int button, int x, int y) {
  if (button != 1 || !dragging_) return false;
  if (QWindowManager *wm = QAppGetWindowManager()) wm->ReleaseMouseCapture();
  Paint(nullptr);
  dragging_ = 0;
  QueueEvent(QEVENT_CLICK, x, y);
  return true;
}

bool QProp::Motion(int x, int y) {
  if (!dragging_) return false;
  QRect before;
  GetKnobRect(&before);
  int freeY = height_ == before.height ? 1 : height_ - before.height;
  int freeX = width_ == before.width ? 1 : width_ - before.width;
  value_[1] = Scale(int64_t(y) - pressY_ + before.y, int64_t(max_[1]) - min_[1], freeY);
  // This reverses KnobRectAt. With 100 free pixels, range 0..100 and the knob at 0, a grab at x 30
  // moved to 50 gives (50 - 30 + 0) * 100 / 100 = 20.
  value_[0] = Scale(int64_t(x) - pressX_ + before.x, int64_t(max_[0]) - min_[0], freeX);
  Clamp(0);
  Clamp(1);
  QRect after;
  GetKnobRect(&after);
  if (after.x != before.x || after.y != before.y || after.width != before.width ||
      after.height != before.height) {
    Paint(nullptr);
    QueueEvent(QEVENT_VALUE_DRAG, x, y);
  }
  // The grab point stays on the knob.
  pressX_ += after.x - before.x;
  // Only the pixels the knob moved are added, so a pointer run past the track's end must come back
  // to the grab point before the knob follows.
  pressY_ += after.y - before.y;
  if (propFlags_ & CLICK_ON_DRAG) QueueEvent(QEVENT_CLICK, x, y);
  return false;
}

qstring QProp::Format(int value, int which) {
  if (formatter_) return formatter_(this, value, which);
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  return qstring(buf);
}

void QProp::PaintMarker(const QRect &knob) {
  QCanvas *cv = GetCanvas();
  QRect at;
  KnobRectAt(marker_, value_[1], &at);
  int mx = at.x;
  qstring text = Format(marker_, 1);
  QFont *font = SystemFont();
  cv->SetFont(font);
  cv->SetColor(PX_WHITE);
  int tw = font ? int(font->GetWidth(text)) : 0;
  int th = font ? int(font->GetHeight()) : 0;
  QRect band;
  int tx;
  bool black = false;
  // The band joins the knob's right edge to where that edge would be at the marker: knob at 20,
  // width 50, marker at 60 fill 70 to 110. The label goes beyond the band, or inside it in black
  // when the window has no room.
  if (knob.x < mx) {
    band = QRect(knob.x + knob.width, knob.y, mx - knob.x, knob.height);
    tx = band.x + band.width + 1;
    if (tx + tw > width_) black = true, tx = band.x + band.width - tw;
  } else {
    band = QRect(mx, knob.y, knob.x - mx, knob.height);
    tx = band.x - 1 - tw;
    if (tx < 0) black = true, tx = band.x + 1;
  }
  cv->Rectfill(band);
  if (!font) return;
  if (black) cv->SetColor(PX_BLACK);
  cv->Text(text, tx, int(band.y + band.height / 2.0f - th * 0.5f));
}

void QProp::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  cv->SetColor(PX_GRAY);
  cv->Rectfill(0, 0, width_, height_);
  QRect knob;
  GetKnobRect(&knob);
  if (propFlags_ & SHOW_MARKER) PaintMarker(knob);
  if (texture_) {
    PaintTexture(texture_, hasTextureSource_ ? &textureSource_ : nullptr,
                 &knob); // whole without one
  } else {
    cv->FillBackground(knob.x + 2, knob.y + 2, knob.width - 4, knob.height - 4, true);
    cv->Outline(knob);
  }
  // With SHOW_VALUE each paint overwrites the text from SetText, and HideValue doesn't bring it
  // back.
  if ((propFlags_ & SHOW_VALUE) && (direction_ == HORIZONTAL || direction_ == VERTICAL))
    caption_ = Format(AxisValue(), 0);
  QFont *font = SystemFont();
  if (caption_.IsEmpty() || !font) return;
  cv->SetFont(font);
  if (IsEnabled())
    cv->SetColor(PX_BLACK);
  else
    cv->SetColor(128, 128, 128);
  // A 16-bit caption reads as "<unicodestr-nyi>".
  const char *text = caption_.GetCString();
  int x = knob.x + knob.width / 2 - int(font->GetWidth(text)) / 2;
  int y = knob.y + (knob.height - int(font->GetHeight())) / 2 + 1;
  cv->Text(text, x, y);
}
