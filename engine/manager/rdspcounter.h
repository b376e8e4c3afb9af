// The on-screen counter: a number drawn in digit cells over a background
// from one texture ("data/images/counter.tga", else "images/counter.tga"),
// placed on the 800 x 600 virtual screen. Its settings are under
// "dspcounter"; the value goes back into dspcounter.last_counter when the
// counter goes. Nothing in the engine paints it or changes its value yet.
//
// Texture layout: the background is u 0..1, v 0..0.6875; the digit cells
// are 46 texels wide side by side along the top 80 texel rows, 0 to 9, then
// a blank cell (10) for leading spaces.
#pragma once

#include "vendax/image/qrect.h"

#include <cstdint>

class QInfo;

class RDspCounter {
public:
  enum { ENABLED = 0x1 };
  // "%5d" of any int fits in MAX_CELLS.
  enum { MAX_CELLS = 12, BLANK_CELL = 10, CELL_TEXELS = 46, CELL_ROWS = 80 };

  explicit RDspCounter(QInfo *settings = nullptr); // null: the manager's main settings
  ~RDspCounter();
  RDspCounter(const RDspCounter &) = delete;
  RDspCounter &operator=(const RDspCounter &) = delete;

  void Paint(); // in window pixels counted up from the bottom; needs the 2-D projection

  // The cells shown for value / divider ("%5d", so at least five; a longer
  // number shows all its digits): BLANK_CELL or a digit. Returns the count.
  int GetCells(int cells[MAX_CELLS]) const;

  uint32_t flags = 0;
  int32_t textureRef = 0;
  QRect position;
  float numberOffsetX = 0, numberOffsetY = 0;
  int32_t value = 0;
  int32_t divider = 1;
};
