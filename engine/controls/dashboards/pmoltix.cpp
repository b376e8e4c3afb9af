/*
 * Shows one curve of a set as an editable graph. Input reaches HandleKey: motion picks or drags a
 * point, a press starts a drag and a release ends it, and the edits go straight into the curve and
 * raise CHANGED. Paint copies the panel's rectangle into the graph rectangle, which the screen
 * conversions use for both drawing and mouse input, so the two agree. Selection and drag are held
 * as point indices into the current curve, so they are dropped when the curve is switched or
 * reloaded.
 */
#include "engine/controls/dashboards/pmoltix.h"

#include "engine/core/rcontext.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int MARGIN = 40;
// Bit patterns for the line stipple: four pixels on and four off, or unbroken.
constexpr int STIPPLE = 0xF0F0, SOLID = 0xFFFF;
constexpr int POINT_SIZE = 7;
constexpr int HOURS = 24, VALUE_LINES = 10;
constexpr int TEXT_X = 50;
// Offsets from the graph's top, one per line of PaintTexts: the first four are 24 pixels apart,
// the rest 16.
constexpr int TEXT_ROWS[10] = {5, 29, 53, 77, 93, 109, 125, 141, 157, 173};
constexpr int KEY_Z = 'Z', KEY_L = 'L', KEY_S = 'S';

QCanvas *EditorCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

int MainWidth() { return app && app->GetShell() ? app->GetShell()->GetWidth() : 0; }
int MainHeight() { return app && app->GetShell() ? app->GetShell()->GetHeight() : 0; }

bool IsOff(const QCurvePoint *p) { return (p->flags & QCurvePoint::DISABLED) != 0; }

// A point far off the graph (a high zoom, a narrow range) still lands on a
// pixel an int holds; so does a value that is not a number.
int Pixel(float v) {
  constexpr float FAR = 1.0e6f;
  // Written as a negation because every comparison with NaN is false: NaN ends here too, and never
  // reaches the int conversion, which is undefined for it.
  if (!(v > -FAR)) return -int(FAR);
  return v < FAR ? int(v) : int(FAR);
}

// Exact comparison of floats works here because zoom_ starts at 1 and takes only the values
// returned below.
float NextZoom(float zoom) {
  if (zoom == 1) return 5;
  if (zoom == 5) return 10;
  if (zoom == 10) return 100;
  if (zoom == 100) return 1000;
  return 1;
}

} // namespace

PMoltix::PMoltix() : RSignalGraph(0, OPAQUE) {
  x_ = y_ = MARGIN;
  // A window smaller than the margins still gets a graph a pixel wide, so
  // the conversions never divide by zero.
  width_ = std::max(1, MainWidth() - 2 * MARGIN);
  height_ = std::max(1, MainHeight() - 2 * MARGIN);
  number_ = 0;
  // Lets the conversions work before the first Paint.
  gx_ = x_, gy_ = y_, gw_ = width_, gh_ = height_;
}

PMoltix::~PMoltix() { delete comm_; }

void PMoltix::SetComm(QComm *channel) {
  // Without this test, setting the same channel again would delete it and keep a dangling pointer.
  if (channel == comm_) return;
  delete comm_;
  comm_ = channel;
}

bool PMoltix::AddGhostCurve(QCurve *curve) {
  for (int i = 0; i < MAX_CURVES; i++) {
    // Takes the first free slot, so the set fills from slot 0 without gaps; a curve added twice
    // takes two slots.
    if (curves_[i]) continue;
    curves_[i] = curve;
    curveCount_++;
    return true;
  }
  qwarn("PMoltix:AddGhostCurve(); out of space (max %d curves)", int(MAX_CURVES));
  return false;
}

void PMoltix::SetCurve(QCurve *curve) {
  curve_ = curve;
  // A curve outside the set is still shown and edited, with index -1; Right then goes to slot 0.
  currentIndex_ = FindGhost(curve);
  selectedPoint_ = draggedPoint_ = -1;
  draggedOutside_ = 0;
}

int PMoltix::FindGhost(const QCurve *curve) const {
  for (int i = 0; i < MAX_CURVES; i++)
    if (curves_[i] == curve) return i;
  return -1;
}

void PMoltix::Say(const char *text) const {
  if (comm_) comm_->Printf("%s", text);
}

// A curve without an extent (xmin = xmax, or ymin = ymax / zoom) is drawn
// and edited as if it spanned 1, rather than dividing by zero.
float PMoltix::SpanX() const {
  float s = curve_->xmax - curve_->xmin;
  return s != 0 ? s : 1;
}

float PMoltix::SpanY() const {
  // The zoom divides only the top of the range: with ymin 0, ymax 100 and zoom 5 the graph's
  // height stands for 20.
  float s = curve_->ymax / zoom_ - curve_->ymin;
  return s != 0 ? s : 1;
}

float PMoltix::ToScreenX(float x) const {
  if (!curve_) return float(gx_);
  // With x from 0 to 24 on a graph at 40 and 720 wide, x=6 lands on 40 + 6 * 720 / 24 = 220.
  return float(gx_) + (x - curve_->xmin) * float(gw_) / SpanX();
}

float PMoltix::ToScreenY(float y) const {
  if (!curve_) return float(gy_ + gh_);
  // Window y grows downwards, so ymin lies on the bottom edge and larger values move up from
  // there.
  return float(gy_ + gh_) - (y - curve_->ymin) * float(gh_) / SpanY();
}

float PMoltix::FromScreenX(float sx) const {
  if (!curve_) return 0;
  // Not clamped: a pointer left of the graph gives an x below xmin.
  return curve_->xmin + (sx - float(gx_)) * SpanX() / float(gw_);
}

float PMoltix::FromScreenY(float sy) const {
  if (!curve_) return 0;
  return curve_->ymin + (float(gh_) - (sy - float(gy_))) * SpanY() / float(gh_);
}

bool PMoltix::IsInsideGraph(float sy) const { return sy >= float(gy_) && sy < float(gy_ + gh_); }

// ---- painting ----

void PMoltix::Paint() {
  if (!curve_) return;
  QCanvas *canvas = EditorCanvas();
  if (!canvas) return;
  gx_ = x_, gy_ = y_, gw_ = width_, gh_ = height_;
  // Saves the GL state changed below; the matching pop must be reached on every path, so the early
  // returns all come before this.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  canvas->Set2D();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  canvas->Blend(true);

  // The background vanishes during a drag as well, leaving the scene visible behind the curve.
  const int alpha = (flags_ & OPAQUE) && draggedPoint_ < 0 ? 240 : 0;
  canvas->SetColor(255, 255, 255, alpha);
  canvas->Rectfill(gx_, gy_, gw_, gh_);
  canvas->SetColor(0, 0, 0, 200);
  canvas->Rectangle(gx_, gy_, gw_, gh_);

  PaintTexts();
  PaintGrid();
  PaintCurve();
  canvas->DisableLineStipple();
  glPopAttrib();
}

void PMoltix::PaintTexts() {
  QCanvas *canvas = EditorCanvas();
  if (!canvas->GetFont() && app->GetSystemFont()) canvas->SetFont(app->GetSystemFont());
  if (!canvas->GetFont()) return; // no font yet: the graph alone
  qstring lines[10];
  lines[0] = "TIME-OF-DAY Editor";
  lines[1] =
      "ESC to exit, ^S to save one (Ctrl-Shift-S to save all), ^L to reload, N for numeric entry, "
      "SPACE to toggle transparency, Left/Right to select curve, [] to move time, Shift-[] to move "
      "time fast";
  lines[2] = "Z to toggle zoom vertically (current zoom: ";
  lines[2] += zoom_;
  lines[2] += ")";
  lines[3] = "Curve: ";
  lines[3] += curve_->GetSourceName();
  lines[3] += "[";
  lines[3] += currentIndex_ + 1;
  lines[3] += " out of ";
  lines[3] += curveCount_;
  lines[3] += " curves]";
  lines[4] = "X-axis: ";
  lines[4] += curve_->xname;
  lines[5] = "Y-axis: ";
  lines[5] += curve_->yname;
  lines[6] = "X-range: ";
  lines[6] += curve_->xmin;
  lines[6] += " - ";
  lines[6] += curve_->xmax;
  lines[7] = "Y-range: ";
  lines[7] += curve_->ymin;
  lines[7] += " - ";
  lines[7] += curve_->ymax / zoom_;
  lines[8] = "Points: ";
  lines[8] += curve_->GetCount();
  lines[9] = "Current point: ";
  if (const QCurvePoint *p = curve_->GetPoint(selectedPoint_)) {
    char text[80];
    snprintf(text, sizeof text, "( %.4f , %.4f )\n", double(p->x), double(p->y));
    lines[9] += text;
  } else {
    lines[9] += "---";
  }
  canvas->SetColor(0, 0, 0, 255);
  for (int i = 0; i < 10; i++) canvas->Text(lines[i], gx_ + TEXT_X, gy_ + TEXT_ROWS[i]);
}

void PMoltix::PaintGrid() {
  QCanvas *canvas = EditorCanvas();
  QFont *font = canvas->GetFont();
  glEnable(GL_LINE_SMOOTH);
  canvas->SetLineStipple(STIPPLE, 1);
  char label[32];
  for (int i = 0; i < HOURS; i++) {
    const bool major = i == 6 || i == 12 || i == 18;
    canvas->SetColor(128, 128, 128, major ? 150 : 50);
    // Multiplying first keeps the rounding error under a pixel: at width 700, hour 23 is 670
    // pixels in, where 700 / 24 * 23 would give 667.
    const int x = i * gw_ / HOURS + gx_;
    if (i != 0) canvas->Line(x, gy_, x, gy_ + gh_ - 1);
    if (!font) continue;
    snprintf(label, sizeof label, "%02d:00", i);
    canvas->SetColor(0, 0, 0, 255);
    canvas->Text(label, x, gy_ + gh_ - 15);
  }

  canvas->SetLineStipple(SOLID, 1);
  canvas->SetColor(129, 0, 128, 150);
  // Goes through the curve's x range, while the hour lines just split the panel into 24; the two
  // agree for a range of 0 to 24.
  const int cursor = Pixel(ToScreenX(timeCursor_));
  canvas->Line(cursor, gy_, cursor, gy_ + gh_ - 1);
  canvas->SetLineStipple(STIPPLE, 1);

  for (int i = 0; i < VALUE_LINES; i++) {
    canvas->SetColor(128, 128, 128, 50);
    const int y = i * gh_ / VALUE_LINES + gy_;
    if (i != 0) canvas->Line(gx_, y, gx_ + gw_ - 1, y);
    if (!font) continue;
    const float value =
        (curve_->ymin + (curve_->ymax - curve_->ymin) * float(VALUE_LINES - i) / VALUE_LINES) /
        zoom_;
    snprintf(label, sizeof label, "%.3f", double(value));
    canvas->SetColor(0, 0, 0, 255);
    canvas->Text(label, gx_ + 3, y + 3);
  }
}

void PMoltix::PaintCurve() {
  QCanvas *canvas = EditorCanvas();
  canvas->SetLineStipple(SOLID, 1);
  canvas->SetColor(200, 0, 0, 255);
  const QCurvePoint *last = nullptr;
  for (int i = 0; i < curve_->GetCount(); i++) {
    const QCurvePoint *p = curve_->GetPoint(i);
    if (IsOff(p)) continue;
    // Points switched off are bridged: with the middle one of three off, a single line joins the
    // outer two.
    if (last)
      canvas->Line(Pixel(ToScreenX(last->x)), Pixel(ToScreenY(last->y)), Pixel(ToScreenX(p->x)),
                   Pixel(ToScreenY(p->y)));
    last = p;
  }
  glDisable(GL_LINE_SMOOTH);
  const int half = POINT_SIZE / 2;
  for (int i = 0; i < curve_->GetCount(); i++) {
    const QCurvePoint *p = curve_->GetPoint(i);
    if (IsOff(p)) continue;
    // Centres the 7-pixel square: a point at pixel 100 covers 97 to 103.
    const int x = Pixel(ToScreenX(p->x)) - half, y = Pixel(ToScreenY(p->y)) - half;
    // Tested before the selection, since a dragged point is usually the selected one too.
    if (i == draggedPoint_)
      canvas->SetColor(255, 255, 255, 255);
    else if (i == selectedPoint_)
      canvas->SetColor(0, 0, 0, 255);
    else
      canvas->SetColor(255, 0, 0, 255);
    canvas->Rectfill(x, y, POINT_SIZE, POINT_SIZE);
    canvas->SetColor(0, 0, 0, 255);
    canvas->Rectangle(x, y, POINT_SIZE, POINT_SIZE);
  }
}

// ---- input ----

void PMoltix::PickPoint(int mx, int my) {
  selectedPoint_ = -1;
  for (int i = 0; i < curve_->GetCount(); i++) {
    const QCurvePoint *p = curve_->GetPoint(i);
    const float dx = ToScreenX(p->x) - float(mx), dy = ToScreenY(p->y) - float(my);
    // The first point in range wins, not the nearest. Exactly 10 pixels away, such as 6 across and
    // 8 down, is already a miss.
    if (std::sqrt(dx * dx + dy * dy) < float(PICK_DISTANCE)) {
      selectedPoint_ = i;
      return;
    }
  }
}

void PMoltix::Drag(int my) {
  QCurvePoint *p = curve_->GetPoint(draggedPoint_);
  if (!p) return; // the curve changed under the drag
  if (IsInsideGraph(float(my))) {
    // Coming back inside switches the point on again; it is removed only if released outside.
    p->flags = int16_t(p->flags & ~QCurvePoint::DISABLED);
    draggedOutside_ = 0;
  } else {
    p->flags = int16_t(p->flags | QCurvePoint::DISABLED);
    draggedOutside_ = 1;
  }
  const float y =
      std::clamp(FromScreenY(float(my)), curve_->ymin, std::max(curve_->ymin, curve_->ymax));
  curve_->MovePoint(draggedPoint_, p->x, y);
  flags_ |= CHANGED;
}

void PMoltix::SelectSlot(int slot) {
  QCurve *c = curves_[slot];
  // An empty slot leaves the current curve as it is.
  if (c) SetCurve(c);
}

void PMoltix::Reload() {
  Say("Reloading curve...\n");
  QInfo info(curve_->GetSourceName());
  // A file that can't be read (it says so) would load as an empty curve.
  if (info.FileExists()) curve_->Load(&info, "curve");
  flags_ |= CHANGED;
  // The loaded curve may have other points, so the old indices no longer hold.
  selectedPoint_ = draggedPoint_ = -1;
}

void PMoltix::Save(QCurve *curve) const {
  // The file need not exist yet, hence no warning; the "curve" section is the one Reload reads.
  QInfo info(curve->GetSourceName(), QInfo::NO_WARN_MISSING);
  curve->Save(&info, "curve");
}

bool PMoltix::HandleKey(QEvent *e) {
  if (!curve_ || !e) return false;
  switch (e->type) {
    case QEVENT_MOTION:
      // No picking during a drag, so the pointer can pass near other points without losing the one
      // it holds.
      if (draggedPoint_ < 0)
        PickPoint(e->x, e->y);
      else
        Drag(e->y);
      return true;
    case QEVENT_BUTTON_PRESS:
      // Relies on an earlier motion event for the selection; the press itself picks nothing.
      if (selectedPoint_ >= 0) {
        draggedPoint_ = selectedPoint_;
      } else if (IsInsideGraph(float(e->y))) {
        draggedPoint_ = curve_->AddPoint(FromScreenX(float(e->x)), FromScreenY(float(e->y)), 1);
        flags_ |= CHANGED;
      }
      return true;
    case QEVENT_BUTTON_RELEASE:
      // Removal waits for the release because until then the point can still be dragged back in.
      if (draggedOutside_ && draggedPoint_ >= 0) curve_->RemovePoint(draggedPoint_);
      draggedOutside_ = 0;
      draggedPoint_ = selectedPoint_ = -1;
      return true;
    case QEVENT_KEY_PRESS:
      break;
    default:
      return false;
  }

  switch (e->key) {
    case QK_SPACE:
      if (flags_ & OPAQUE) Say("Hiding editor - SPACE to show again\n");
      flags_ ^= OPAQUE;
      return true;
    case QK_LEFT:
      if (currentIndex_ > 0) SelectSlot(currentIndex_ - 1);
      // Left, Right and Z take effect but return false, so the caller sees the key as not used up.
      return false;
    case QK_RIGHT:
      if (currentIndex_ < MAX_CURVES - 1) SelectSlot(currentIndex_ + 1);
      return false;
    case KEY_Z:
      zoom_ = NextZoom(zoom_);
      return false;
    // Modifiers are part of the key code, so a plain L falls through to the default.
    case KEY_L | QKEY_CTRL:
      Reload();
      return true;
    case KEY_S | QKEY_CTRL:
      Say("Saving single curve...\n");
      Save(curve_);
      return true;
    case KEY_S | QKEY_CTRL | QKEY_SHIFT: {
      char text[40];
      snprintf(text, sizeof text, "Saving ALL %d curves...\n", int(curveCount_));
      Say(text);
      // The count is enough to reach every curve because the slots fill in order and none is
      // emptied.
      for (int i = 0; i < curveCount_ && i < MAX_CURVES; i++) {
        if (!curves_[i]) continue;
        RCTX->ConsolePrint("%d: %s\n", i, curves_[i]->GetSourceName());
        Save(curves_[i]);
      }
      return true;
    }
    default:
      return false;
  }
}
