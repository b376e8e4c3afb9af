// A snapshot of the OpenGL state that drawing code most often leaves behind,
// for comparing before and after and for printing.
#pragma once

#include <cstdint>

class QGLState {
public:
  enum { LIGHTING = 0x1, NORMALIZE = 0x2 };                                             // lighting
  enum { SCISSOR = 0x1, ALPHA = 0x2, DEPTH = 0x4, STENCIL = 0x8 };                      // tests
  enum { CULL_FACE = 0x1, BLEND = 0x2, DITHER = 0x4, DOUBLEBUFFER = 0x8, RGBA = 0x10 }; // misc

  float color[4];
  float rasterPos[4];
  float rasterDistance;
  float rasterColor[4];
  int32_t lighting, tests, misc;
  int32_t rasterPosValid; // bit 0
  int32_t drawBuffer, readBuffer, shadeModel;
  int32_t unpackRowLength, unpackSkipRows, unpackSkipPixels, unpackAlignment;
  int32_t packRowLength, packSkipRows, packSkipPixels, packAlignment;
  float zoomX, zoomY;

  QGLState();
  void Get();                               // from the current context
  bool Equals(const QGLState &other) const; // byte for byte
  void Print(const char *title) const;      // through qmsg
};

// Get, then Print.
void QDumpGLState(const char *title);
