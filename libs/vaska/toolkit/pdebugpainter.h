// Debug drawing of the physics pieces: they hand coloured points, lines and
// triangles to the program's painter and draw nothing themselves, so the
// physics links no graphics library.
//
// Hook offered upward: PSetDebugPainter. A program that shows debug drawing
// installs a painter when it starts (the 3D library's
// kzmPaintDebugPrimitives, kzm/gl/drawhelpers.h, has the signature and the
// same kinds); without one, debug drawing does nothing.
#pragma once

#include "kzm/math/dvector3.h"

enum { PDEBUG_POINTS = 0, PDEBUG_LINES = 1, PDEBUG_TRIANGLES = 2 };

// count vertices in world coordinates, each with an RGBA colour (four floats
// in colours); lines take them in pairs, triangles in threes; points are size
// pixels wide.
typedef void (*PDebugPainter)(int kind, const DVector3 *positions, const float *colours, int count,
                              float size);
PDebugPainter PSetDebugPainter(PDebugPainter painter); // returns the previous one
bool PHasDebugPainter();
void PDebugPaint(int kind, const DVector3 *positions, const float *colours, int count, float size);
