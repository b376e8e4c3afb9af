// The plain integer rectangle passed between bitmaps, windows and canvases:
// x, y (top-left corner), width, height. It covers x <= px < x + width and
// y <= py < y + height; a width or height of 0 or less is empty. The
// rectangle's operations come with the window toolkit.
#pragma once

#include <cstdint>

struct QRect {
  int32_t x = 0, y = 0, width = 0, height = 0;

  QRect() = default;
  QRect(int32_t px, int32_t py, int32_t w, int32_t h) : x(px), y(py), width(w), height(h) {}
};
