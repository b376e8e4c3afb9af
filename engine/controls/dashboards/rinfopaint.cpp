/*
 * Shows one message over the window for a limited time. SetText and ClearText store the text and
 * its time under lock_; Paint drops a text that has been up longer than displayTime_, copies the
 * rest out and draws the copy with the lock released. PaintCentered draws a caller's own string
 * and leaves the stored one alone. Both end in PaintText, which needs a window canvas and draws
 * nothing without one.
 */
#include "engine/controls/dashboards/rinfopaint.h"

#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <string>

namespace {

int RealNow() { return RCTX->time ? RCTX->time->GetRealTime() : 0; }

QCanvas *InfoCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

} // namespace

RInfoPaint::RInfoPaint() {
  QInfo *info = RCTX->info;
  displayTime_ = info ? info->GetInt("stats.info_time", 3000) : 3000;
  int rect[4] = {0, 0, 0, 0};
  if (info) info->GetInts("stats.info_pos", 4, rect, 0);
  position_ = QRect(rect[0], rect[1], rect[2], rect[3]);
  // A y of 0, which is also the default for a missing setting, becomes 130, so the very top of the
  // screen can't be configured.
  if (position_.y == 0) position_.y = 130;
  qstring face;
  if (info)
    info->GetString("stats.font", face, "vazorudovu40");
  else
    face = "vazorudovu40";
  std::string path = std::string("data/fonts/") + face.GetCString();
  font_ = new QFont(path.c_str());
  if (!font_->Create()) qfatal("RInfoPaint(); can't open font (%s)", path.c_str());
  float scale = info ? info->GetFloat("stats.font_scale_x", 1.0f) : 1.0f;
  font_->SetScale(vkScaleWidth(1 * scale), vkScaleY(1 * scale));
}

RInfoPaint::~RInfoPaint() {
  delete font_;
  font_ = nullptr;
}

void RInfoPaint::SetText(const char *text) {
  int now = RealNow();
  std::lock_guard<std::mutex> hold(lock_);
  text_ = text ? text : "";
  setTime_ = now;
}

void RInfoPaint::ClearText() {
  int now = RealNow();
  std::lock_guard<std::mutex> hold(lock_);
  text_.Clear();
  setTime_ = now;
}

qstring RInfoPaint::GetText() {
  std::lock_guard<std::mutex> hold(lock_);
  return text_;
}

int RInfoPaint::GetSetTime() {
  std::lock_guard<std::mutex> hold(lock_);
  return setTime_;
}

void RInfoPaint::Paint(float y) {
  // A copy leaves the lock free while the text is drawn; the overlays run
  // once a frame, so the copy costs nothing worth saving.
  qstring shown;
  int now = RealNow();
  {
    std::lock_guard<std::mutex> hold(lock_);
    // With a display time of 3000, a text set at 10000 still shows at 13000 and is dropped by the
    // first paint after that.
    if (text_.IsNotEmpty() && now > setTime_ + displayTime_) {
      text_.Clear();
      setTime_ = now;
    }
    if (text_.IsEmpty()) return;
    shown = text_;
  }
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  if (y == -1) y = vkScaleY(float(position_.y));
  float x = vkScaleScreenX(float(position_.x));
  // An x of 0 means centred: 400 is the middle of the 800-wide virtual screen, less half the
  // text's width.
  if (x == 0) x = vkScaleScreenX(400) - font_->GetWidth(shown) / 2;
  PaintText(shown.GetCString(), x, y);
  glPopAttrib();
}

void RInfoPaint::PaintCentered(float y, const char *text) {
  if (!text) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  if (y == -1) y = vkScaleY(float(position_.y));
  float x = vkScaleScreenX(400) - font_->GetWidth(text) / 2;
  PaintText(text, x, y);
  glPopAttrib();
}

void RInfoPaint::PaintText(const char *text, float x, float y) {
  QCanvas *canvas = InfoCanvas();
  if (!canvas) return;
  canvas->SetFont(font_);
  canvas->SetColor(0, 0, 0, 255);
  // The black copy, 2 virtual units right and down, goes first so that the white text covers it
  // and stays readable on bright scenes.
  canvas->Text(text, int(std::lround(x + vkScaleWidth(2))), int(std::lround(y + vkScaleY(2))));
  canvas->SetColor(255, 255, 255, 255);
  canvas->Text(text, int(x), int(y));
}

void RInfoPaint::PaintLoadingScreen(int) {
  RCTX->ControlsHost().PaintLoadingPicture();
  if (QCanvas *canvas = InfoCanvas()) canvas->Set2D();
  // The explicit y overrides the configured one; x still follows position_.
  Paint(vkScaleY(270));
}
