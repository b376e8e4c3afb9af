// The drawing benchmarks' window: made on first use with its GL context
// current, null without a display. Set whatever the driver reads at context
// creation (LP_NUM_THREADS) before the first call.
#pragma once

#include "platform/window/pwindow.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"

#include <memory>

inline QXWindow *BenchWindow(int width, int height) {
  static std::unique_ptr<QXWindow> window = [&] {
    auto w = std::make_unique<QXWindow>(nullptr, 0, 0, width, height);
    if (!PVideoInit() || !w->Create())
      w.reset();
    else
      w->GetGLContext()->Select();
    return w;
  }();
  return window.get();
}
