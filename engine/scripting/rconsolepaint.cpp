// The console box over the 3-D view, and its slide in and out. The box's top
// edge (y, slideY) is in virtual units counted from the bottom of the
// 600-high virtual screen; it leaves upward past the top at half a unit a
// millisecond and comes back from 760 at five units a millisecond.
#include "engine/scripting/rconsole.h"

#include "engine/core/vkscreen.h"
#include "engine/scripting/rscriptinghooks.h"
#include "kzm/gl/drendererlink.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexfont.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qtimer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int SLIDE_TOP = 760; // above the virtual screen: out of sight

int ScreenHeight() {
  if (const std::optional<int> height = vkScriptingConsole().ScreenHeight()) return *height;
  return app && app->GetShell() ? app->GetShell()->GetHeight() : 0;
}

// Texture modulation, no 2-D texturing, no lighting, alpha blending.
void SetOverlayState() {
  if (DPipe *pipe = kzmGetActivePipe()) {
    pipe->SetTexUnit(0);
    pipe->SetTexEnvMode(GL_MODULATE);
    pipe->CurrentUnit().DisableTexture2D();
    pipe->Disable(DPipe::LIGHTING);
    pipe->Enable(DPipe::BLEND);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace

void RConsole::Show() {
  if (!(flags_ & (HIDDEN | SLIDING_OUT))) return;
  flags_ &= ~uint32_t(HIDDEN | SLIDING_OUT);
  flags_ |= SLIDING_IN;
  timer_->Restart();
}

void RConsole::Hide() {
  flags_ &= ~uint32_t(SLIDING_IN);
  flags_ |= HIDDEN | SLIDING_OUT;
  timer_->Restart();
  slideY_ = y_;
}

void RConsole::UpdateSlide() {
  int t = timer_->GetMilliSeconds();
  if (flags_ & SLIDING_OUT) {
    slideY_ = int(float(y_) + 0.5f * float(t));
    if (slideY_ > SLIDE_TOP) flags_ &= ~uint32_t(SLIDING_OUT);
  } else if (flags_ & SLIDING_IN) {
    slideY_ = SLIDE_TOP - 5 * t;
    if (slideY_ <= y_) {
      slideY_ = y_;
      flags_ &= ~uint32_t(SLIDING_IN | HIDDEN);
    }
  } else if ((flags_ & AUTO_HIDE) && t > autoHideMs_ && !(flags_ & INPUT_OPEN)) {
    Hide();
  }
}

void RConsole::Paint() {
  if ((flags_ & (ENABLED | PAINTED)) != (ENABLED | PAINTED)) return;
  if ((flags_ & (HIDDEN | SLIDING_OUT)) == HIDDEN) return;
  if (!font_) {
    qwarn("RConsole:Paint(); no font defined");
    return;
  }
  UpdateSlide();
  SetOverlayState();
  int screenHeight = ScreenHeight();
  auto s = [](float v) { return vkScaleY(v); };
  QCanvas *canvas = app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
  if (canvas) {
    canvas->Set2D();
    canvas->Blend(true);
    canvas->SetColor(50, 50, 50, 180);
    int top = screenHeight - int(s(float(slideY_)));
    canvas->Rectfill(x_, top, width_, height_);
    canvas->SetColor(255, 255, 255, 100);
    canvas->Rectangle(x_, top, width_, height_);
  }
  // The font counts from the bottom of the window.
  float x0 = float(x_) + vkScaleWidth(4);
  float y0 = s(float(slideY_)) - s(2) - font_->GetHeight();
  for (int i = 0; i < lineCount_; i++) font_->Paint(lines_[i], x0, y0 - float(i) * s(12), -1);
  if (!(flags_ & INPUT_OPEN) || !canvas) return;
  const char *line = lines_[lineCount_ - 1];
  int at = std::min(int(cursor_), int(strlen(line)));
  float left = x0 + font_->GetWidth(line, at);
  float charWidth = line[at] ? font_->GetWidth(line + at, 1) : 0;
  float bottom = y0 - float(lineCount_ - 1) * s(12);
  int cursorHeight = int(s(2));
  canvas->SetColor(255, 255, 255, 255);
  canvas->Rectangle(int(left), screenHeight - int(bottom) - cursorHeight,
                    std::max(int(charWidth), 10), cursorHeight);
}
