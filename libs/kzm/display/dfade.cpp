/*
 * Blends translucent black over the window repeatedly, swapping and sleeping 20 ms after each
 * frame, so the caller is blocked until the fade ends.
 */
#include "kzm/display/dfade.h"

#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qsleep.h"

void kzmFadeToBlack(int ms) { kzmFadeToBlack(ms, dynamic_cast<QDraw *>(QAppGetShell())); }

void kzmFadeToBlack(int ms, QDraw *output) {
  if (!output || !output->GetCanvas()) return;
  QCanvas *cv = output->GetCanvas();
  cv->Select();
  cv->Set2D();
  cv->Blend(true);
  int n = ms / 20;
  if (n < 1) n = 1;
  // For 200 ms, n is 10: 14 frames of alpha 25, then an opaque one.
  int steps = 3 * n / 2;
  for (int i = 0; i < steps; i++) {
    cv->SetColor(0, 0, 0, i == steps - 1 ? 255 : 255 / n);
    cv->Rectfill(0, 0, output->GetWidth(), output->GetHeight());
    output->Swap();
    QSleep(20);
  }
  cv->Blend(false);
}
