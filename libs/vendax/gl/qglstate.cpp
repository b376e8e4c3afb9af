/*
 * Copies a set of OpenGL values into one flat record, which can then be compared as raw memory or
 * printed. Get only queries, so it leaves the drawing state as it was, but it needs a current
 * context. QDumpGLState chains Get and Print for a single look at the state.
 */
#include "vendax/gl/qglstate.h"

#include "platform/gl/pgl.h"
#include "platform/window/pglcontext.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcheck.h"

#include <cstring>

// Thirty fields of 4 bytes make 120, which leaves no room for padding or a virtual table pointer;
// either would put bytes that are not state into the memcmp of Equals.
static_assert(sizeof(QGLState) == 120, "the state record is compared as 120 bytes");

namespace {

int32_t Flag(GLenum cap, int32_t bit) { return glIsEnabled(cap) ? bit : 0; }

// v starts at 0 because a failed query leaves it untouched.
int32_t Integer(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

} // namespace

// Plain zeroing works because the record holds only numbers; a member with a constructor would be
// overwritten by it.
QGLState::QGLState() { memset(this, 0, sizeof *this); }

void QGLState::Get() {
  glGetFloatv(GL_CURRENT_COLOR, color);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, rasterPos);
  glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &rasterDistance);
  glGetFloatv(GL_CURRENT_RASTER_COLOR, rasterColor);
  lighting = Flag(GL_LIGHTING, LIGHTING) | Flag(GL_NORMALIZE, NORMALIZE);
  tests = Flag(GL_SCISSOR_TEST, SCISSOR) | Flag(GL_ALPHA_TEST, ALPHA) | Flag(GL_DEPTH_TEST, DEPTH) |
          Flag(GL_STENCIL_TEST, STENCIL);
  GLboolean b = GL_FALSE;
  misc = Flag(GL_CULL_FACE, CULL_FACE) | Flag(GL_BLEND, BLEND) | Flag(GL_DITHER, DITHER);
  glGetBooleanv(GL_DOUBLEBUFFER, &b);
  if (b) misc |= DOUBLEBUFFER;
  // b is reset before the next query, so a query that fails can't pass on the previous answer.
  b = GL_FALSE;
  glGetBooleanv(GL_RGBA_MODE, &b);
  if (b) misc |= RGBA;
  b = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &b);
  rasterPosValid = b ? 1 : 0;
  drawBuffer = Integer(GL_DRAW_BUFFER);
  readBuffer = Integer(GL_READ_BUFFER);
  shadeModel = Integer(GL_SHADE_MODEL);
  unpackRowLength = Integer(GL_UNPACK_ROW_LENGTH);
  unpackSkipRows = Integer(GL_UNPACK_SKIP_ROWS);
  unpackSkipPixels = Integer(GL_UNPACK_SKIP_PIXELS);
  unpackAlignment = Integer(GL_UNPACK_ALIGNMENT);
  packRowLength = Integer(GL_PACK_ROW_LENGTH);
  packSkipRows = Integer(GL_PACK_SKIP_ROWS);
  packSkipPixels = Integer(GL_PACK_SKIP_PIXELS);
  packAlignment = Integer(GL_PACK_ALIGNMENT);
  glGetFloatv(GL_ZOOM_X, &zoomX);
  glGetFloatv(GL_ZOOM_Y, &zoomY);
}

// Bitwise equality is stricter than comparing numbers: 0.0 and -0.0 count as different.
bool QGLState::Equals(const QGLState &other) const {
  return memcmp(this, &other, sizeof *this) == 0;
}

// The context pointer and the pending errors are those at the time of printing, not of Get, and
// the error check uses the errors up. The current color, the raster distance and the NORMALIZE bit
// are not printed, so two unequal records can print alike.
void QGLState::Print(const char *title) const {
  qmsg("OpenGL state: (context %p) (%s)\n", (void *)PGLGetCurrentContext(), title ? title : "");
  qmsg("Raster position      : %f,%f,%f,%f\n", rasterPos[0], rasterPos[1], rasterPos[2],
       rasterPos[3]);
  qmsg("Raster color         : %f,%f,%f,%f\n", rasterColor[0], rasterColor[1], rasterColor[2],
       rasterColor[3]);
  qmsg("Raster position valid: %d\n", rasterPosValid);
  qmsg("Shade model: %d\n", shadeModel);
  qmsg("Enabled: lighting=%d, cullface=%d, blend=%d, dither=%d\n", (lighting & LIGHTING) != 0,
       (misc & CULL_FACE) != 0, (misc & BLEND) != 0, (misc & DITHER) != 0);
  qmsg("Tests  : scissor =%d, stencil =%d, alpha=%d, depth =%d\n", (tests & SCISSOR) != 0,
       (tests & STENCIL) != 0, (tests & ALPHA) != 0, (tests & DEPTH) != 0);
  qmsg("Buffers: draw=%d, read=%d\n", drawBuffer, readBuffer);
  qmsg("Unpack : rowlength=%d, skip rows=%d, skip pixels=%d, alignment=%d\n", unpackRowLength,
       unpackSkipRows, unpackSkipPixels, unpackAlignment);
  qmsg("Pack   : rowlength=%d, skip rows=%d, skip pixels=%d, alignment=%d\n", packRowLength,
       packSkipRows, packSkipPixels, packAlignment);
  qmsg("Zoom   : X: %f, Y: %f\n", zoomX, zoomY);
  qmsg("RGBA mode: %d, double buffer: %d\n", (misc & RGBA) != 0, (misc & DOUBLEBUFFER) != 0);
  QCheckGLErrors(title);
  qmsg("----------------\n");
}

void QDumpGLState(const char *title) {
  QGLState state;
  state.Get();
  state.Print(title);
}
