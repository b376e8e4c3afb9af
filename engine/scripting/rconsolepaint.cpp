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
  const RScriptingHooks *h = vkGetScriptingHooks();
  if (h && h->screenHeight) return h->screenHeight();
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
  if (!(flags & (HIDDEN | SLIDING_OUT))) return;
  flags &= ~uint32_t(HIDDEN | SLIDING_OUT);
  flags |= SLIDING_IN;
  timer->Restart();
}

void RConsole::Hide() {
  flags &= ~uint32_t(SLIDING_IN);
  flags |= HIDDEN | SLIDING_OUT;
  timer->Restart();
  slideY = y;
}

void RConsole::UpdateSlide() {
  int t = timer->GetMilliSeconds();
  if (flags & SLIDING_OUT) {
    slideY = int(float(y) + 0.5f * float(t));
    if (slideY > SLIDE_TOP) flags &= ~uint32_t(SLIDING_OUT);
  } else if (flags & SLIDING_IN) {
    slideY = SLIDE_TOP - 5 * t;
    if (slideY <= y) {
      slideY = y;
      flags &= ~uint32_t(SLIDING_IN | HIDDEN);
    }
  } else if ((flags & AUTO_HIDE) && t > autoHideMs && !(flags & INPUT_OPEN)) {
    Hide();
  }
}

void RConsole::Paint() {
  if ((flags & (ENABLED | PAINTED)) != (ENABLED | PAINTED)) return;
  if ((flags & (HIDDEN | SLIDING_OUT)) == HIDDEN) return;
  if (!font) {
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
    int top = screenHeight - int(s(float(slideY)));
    canvas->Rectfill(x, top, width, height);
    canvas->SetColor(255, 255, 255, 100);
    canvas->Rectangle(x, top, width, height);
  }
  // The font counts from the bottom of the window.
  float x0 = float(x) + vkScaleWidth(4);
  float y0 = s(float(slideY)) - s(2) - font->GetHeight();
  for (int i = 0; i < lineCount; i++) font->Paint(lines[i], x0, y0 - float(i) * s(12), -1);
  if (!(flags & INPUT_OPEN) || !canvas) return;
  const char *line = lines[lineCount - 1];
  int at = std::min(int(cursor), int(strlen(line)));
  float left = x0 + font->GetWidth(line, at);
  float charWidth = line[at] ? font->GetWidth(line + at, 1) : 0;
  float bottom = y0 - float(lineCount - 1) * s(12);
  int cursorHeight = int(s(2));
  canvas->SetColor(255, 255, 255, 255);
  canvas->Rectangle(int(left), screenHeight - int(bottom) - cursorHeight,
                    std::max(int(charWidth), 10), cursorHeight);
}
