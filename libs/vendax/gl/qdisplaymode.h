// The application's display settings, read by native windows when they are
// made: the full-screen mode and the pixel format.
#pragma once

class QDisplayMode {
public:
  enum {
    FLAG_SHORT_FULLSCREEN = 0x1, // a full-screen window is one pixel less tall
    FLAG_TOPMOST_POPUP = 0x2,    // a window without parent is a top-most pop-up
  };

  int flags = 0;
  int width = 640, height = 480, bits = 32; // the full-screen mode
  int stencilBits = 8, alphaBits = 8, depthBits = 24;
  int reserved = 60; // stored, read by nothing
  float scale = 1.0f;
};
