/*
 * Builds a panel of text lines and draws it over the scene. Paint fetches the font, has Compose
 * refill lines_ through PaintMotion or PaintLogSignals, and then draws the background, the outline
 * and the lines on the canvas. The two view methods draw nothing themselves: they lay out text
 * with Add in window pixels, so the lines can be read without a window. Their data is fetched anew
 * from the controls' host at each call.
 */
#include "engine/controls/dashboards/rliveview.h"

#include "engine/controls/devices/qsafety.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkscreen.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qstring.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

QCanvas *LiveCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

RControlsHost &LiveHost() { return RCTX->ControlsHost(); }

} // namespace

RLiveView::RLiveView()
    : x_(int(vkScaleScreenX(50))), y_(int(vkScaleY(60))), width_(int(vkScaleWidth(700))),
      height_(int(vkScaleY(520))) {}

void RLiveViewSetup2D() {
  QCanvas *c = LiveCanvas();
  if (!c) return;
  c->Set3D();
  c->Set2D();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// The text is cut to 127 characters plus the terminator, and each colour part is narrowed to 8
// bits, so callers have to keep colours within 0 to 255.
void RLiveView::Add(int x, int y, int r, int g, int b, int a, const char *fmt, ...) {
  Line l;
  l.x = x, l.y = y;
  l.r = uint8_t(r), l.g = uint8_t(g), l.b = uint8_t(b), l.a = uint8_t(a);
  va_list args;
  va_start(args, fmt);
  vsnprintf(l.text, sizeof l.text, fmt, args);
  va_end(args);
  lines_.push_back(l);
}

void RLiveView::Compose() {
  lines_.clear();
  const int x = x_ + int(vkScaleWidth(4)), y = y_ + int(vkScaleY(4));
  // Any mode other than MOTION shows the log signals.
  if (mode_ == MOTION)
    PaintMotion(x, y);
  else
    PaintLogSignals(x, y);
}

void RLiveView::Paint() {
  if (!IsVisible()) return;
  font_ = LiveHost().LiveViewFont();
  // Composing comes before the canvas check, so GetLines is up to date even when there is no
  // window to draw in. A hidden panel keeps the lines of its last composition.
  Compose();
  QCanvas *c = LiveCanvas();
  if (!c) return;
  RLiveViewSetup2D();
  c->Blend(true);
  if (font_) c->SetFont(font_);
  c->SetColor(255, 255, 255, 220);
  c->Rectfill(x_, y_, width_, height_);
  c->SetColor(255, 255, 255, 100);
  c->Outline(x_, y_, width_, height_);
  for (const Line &l : lines_) {
    c->SetColor(l.r, l.g, l.b, l.a);
    c->Text(l.text, l.x, l.y);
  }
}

void RLiveView::PaintMotion(int x, int y) {
  const int c = int(vkScaleY(16));
  RMotionE2MController *ctrl = vkFindMotionE2MController(LiveHost().LiveViewEngine());
  QMotionPlatformE2M *p = ctrl ? ctrl->GetDriver() : nullptr;
  Add(x, y, 0, 0, 0, 255, "Motion platform live view%s",
      p && p->IsHeaveTest() ? " - HEAVE TEST" : "");
  y += 2 * c;
  if (!p) {
    Add(x, y, 128, 0, 0, 255,
        "** No E2M motion platform connected (Moog platforms are not supported for this screen) "
        "**");
    return;
  }
  const int contextX = x + width_ * 3 / 5;
  Add(x, y, 128, 0, 0, 255, "Interlocks - RAW incoming bits");
  Add(contextX, y, 128, 0, 0, 255, "Interlocks - Contextual");
  y += c;
  const int raw = p->GetInterlockBits(), context = p->GetSafetyFlags();
  for (int i = 0; i < 32; i++) {
    // Bits 0 to 15 fill the first column and 16 to 31 the second: bit 20 lands in row 4 of column
    // 1. The shift is unsigned so that bit 31 can be formed too; its mask is negative as an int,
    // which is why the tests below compare with zero rather than look for a positive result.
    const int mask = int(1u << i), row = i % 16, column = int(vkScaleScreenX(150)) * (i / 16);
    const int rowY = y + row * c;
    Add(x + column, rowY, 0, 0, 0, (raw & mask) ? 255 : 64, "Interlock bit %d: %s", i,
        (raw & mask) ? "ON" : "---");
    qstring text;
    QSafety::GetText(mask, text);
    const char *t = text.GetCString();
    // A set bit is drawn opaque and a clear one faint, so the position of each bit stays fixed
    // while its state changes.
    Add(contextX + column, rowY, 0, 0, 0, (context & mask) ? 255 : 64, "- %s",
        t && *t ? t : "-- undefined --");
  }
  y += 16 * c;
  Add(x, y, 128, 0, 0, 255, "Pedalbox");
  const int valueX = x + int(vkScaleScreenX(120));
  // The pedal box arrives among the wheel values.
  const float front = p->GetWheelValue(2), rear = p->GetWheelValue(3);
  // The front share of the braking in percent: front 0.6 and rear 0.2 give 75. With both pedals at
  // rest the sum is near zero, and 50 stands in for the division.
  const float balance = std::fabs(front + rear) < 0.00001f ? 50.0f : front * 100 / (front + rear);
  const int buttons = p->GetButtonBits();
  y += c, Add(x, y, 0, 0, 0, 255, "Throttle"),
      Add(valueX, y, 0, 0, 0, 255, "%.3f", double(p->GetWheelValue(1)));
  y += c, Add(x, y, 0, 0, 0, 255, "Brakes (front/rear/travel)");
  Add(valueX, y, 0, 0, 0, 255, "F %.3f, R %.3f [%.3f] - balance %.1f%%", double(front),
      double(rear), double(p->GetWheelValue(4)), double(balance));
  y += c, Add(x, y, 0, 0, 0, 255, "Clutch (1/2)");
  Add(valueX, y, 0, 0, 0, 255, "%.3f, %.3f", double(p->GetWheelValue(5)),
      double(p->GetWheelValue(6)));
  y += c, Add(x, y, 0, 0, 0, 255, "Handbrake"),
      Add(valueX, y, 0, 0, 0, 255, "%.3f", double(p->GetWheelValue(7)));
  y += c, Add(x, y, 0, 0, 0, 255, "Steering"),
      Add(valueX, y, 0, 0, 0, 255, "%.3f", double(p->GetWheelAngle()));
  // Bit 0 is shift down and bit 1 is shift up; the last row shows the whole word in hex.
  y += c, Add(x, y, 0, 0, 0, 255, "Shift down"), Add(valueX, y, 0, 0, 0, 255, "%d", buttons & 1);
  y += c, Add(x, y, 0, 0, 0, 255, "Shift up"),
      Add(valueX, y, 0, 0, 0, 255, "%d", (buttons >> 1) & 1);
  y += c, Add(x, y, 0, 0, 0, 255, "Buttons"),
      Add(valueX, y, 0, 0, 0, 255, "0x%x", unsigned(buttons));
}

void RLiveView::PaintLogSignals(int x, int y) {
  // The pitch is 13.6 virtual units before rounding, tighter than in the motion view. The lowest
  // signal row starts 37 pitches down, about 503 of the panel's 520 units.
  const int c = int(vkScaleY(16) * 85 / 100);
  Add(x, y, 0, 0, 0, 255, "Log signals live view");
  y += 2 * c;
  RLiveLogState log;
  const bool any = LiveHost().LiveLogState(&log) && log.hasLog;
  if (!any) {
    Add(x, y, 128, 0, 0, 255, "** Logging only available while driving");
    return;
  }
  // The output type is judged only while logging is on; a disabled log falls through to its own
  // message below.
  if (log.enabled && log.outputType != 2) {
    Add(x, y, 128, 0, 0, 255,
        "** Logging details only supported for KVX output (type=2, currently %d/%s)",
        log.outputType, log.outputTypeName ? log.outputTypeName : "");
    return;
  }
  if (!log.enabled) {
    Add(x, y, 128, 0, 0, 255, "** Logging disabled");
    return;
  }
  // The count is held to 0 to 1000 before it drives the loop and the name and value calls.
  const int n = log.count < 0 ? 0 : log.count > 1000 ? 1000 : log.count;
  Add(x, y, 0, 0, 0, 255, "Number of signals: %d", n);
  y += c;
  for (int m = 0; m < n; m++) {
    // Signals run down 35 rows and then start a new column, so signal 40 is row 5 of column 1.
    // With a panel width of 700 that column starts at 192, its name at 122 and its value at 269,
    // while column 0 has them at 0 and 63.
    const int row = m % 35, k = m / 35, start = x + k * (width_ * 55 / 200), rowY = y + row * c;
    const int nameX = k == 0 ? start : start - width_ * 10 / 100;
    const int valueX = k == 0 ? start + width_ * 9 / 100 : start + width_ * 11 / 100;
    Add(nameX, rowY, 128, 0, 0, 255, "%s", log.name ? log.name(m) : "");
    Add(valueX, rowY, 0, 0, 0, 255, "%.4f", double(log.value ? log.value(m) : 0));
  }
}
