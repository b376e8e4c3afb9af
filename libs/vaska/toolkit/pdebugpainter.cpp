/*
 * Passes debug primitives to one painter shared by the whole program; returning the previous
 * painter lets a caller put it back.
 */
#include "vaska/toolkit/pdebugpainter.h"

namespace {
PDebugPainter painter = nullptr;
} // namespace

PDebugPainter PSetDebugPainter(PDebugPainter p) {
  PDebugPainter previous = painter;
  painter = p;
  return previous;
}

bool PHasDebugPainter() { return painter != nullptr; }

void PDebugPaint(int kind, const DVector3 *positions, const float *colours, int count, float size) {
  if (painter) painter(kind, positions, colours, count, size);
}
