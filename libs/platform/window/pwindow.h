// Native windows over SDL2. A top-level window is an SDL window with an
// OpenGL-capable surface; a child window has no SDL window of its own: it is
// a rectangle of its parent's client area, drawn through the top-level
// window's surface and given its events in its own coordinates.
#pragma once

#include <cstdint>

struct SDL_Window;

enum PWindowStyle {
  PWS_CAPTION, // caption and close box, no sizing border
  PWS_POPUP,   // no decorations
  PWS_TOPMOST, // no decorations, above other windows
  PWS_CHILD,   // region of the parent window
};

// A window's desktop icon: width x height pixels, 0xAARRGGBB, top row first.
struct PIcon {
  int width = 0, height = 0;
  const uint32_t *pixels = nullptr;
};

struct PWindowDesc {
  int style = PWS_CAPTION;
  int x = 0, y = 0, width = 1, height = 1; // client area; a child's x, y are in its parent's client
  const char *title = "";
  class PWindow *parent = nullptr; // required for PWS_CHILD, ignored otherwise
  bool fullScreen = false;         // in the mode PDisplaySetMode accepted, if any
  bool visible = true;
  int alphaBits = 8, depthBits = 24, stencilBits = 8; // the GL surface, 24 colour bits always
};

class PWindow {
public:
  // Null when the window can't be made (no display, bad parent); the reason
  // is in PWindowLastError().
  static PWindow *Create(const PWindowDesc &desc);
  ~PWindow(); // children become orphans: they keep their rectangle but draw nowhere

  bool IsChild() const { return parent_ != nullptr || orphan_; }
  PWindow *GetParent() const { return parent_; }
  PWindow *GetTopLevel();              // itself for a top-level window; null for an orphan
  SDL_Window *GetSDLWindow();          // the top-level window's SDL window, null for an orphan
  uint32_t GetID();                    // SDL window id of the top-level window, 0 for an orphan
  static PWindow *FromID(uint32_t id); // the top-level window of an SDL id

  // Client rectangle: a child's position is in its parent's client area, a
  // top-level window's on the screen.
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // Outer rectangle with decorations (the client rectangle for children and
  // undecorated windows).
  void GetOuterRect(int *x, int *y, int *width, int *height);
  void Move(int x, int y);
  void Size(int width, int height);
  void Show();
  void Raise(); // to the top, with input focus
  void SetTitle(const char *title);
  void SetResizable(bool on); // the minimise/maximise boxes' nearest SDL equivalent
  // The icon the desktop shows for a top-level window; false for a child or
  // an empty picture.
  bool SetIcon(const PIcon &icon);
  // A live top-level window into the mode PDisplaySetMode chose, full screen;
  // false for a child or without a chosen mode.
  bool GoFullScreen();

  // Where the window lies in its top-level window's surface, in GL window
  // coordinates (origin bottom left). A top-level window gives 0, 0 and its size.
  void GetRegion(int *x, int *y, int *width, int *height);
  // The deepest visible child region under a point of this window's client
  // area (y down), with the point in that window's own coordinates; this
  // window when no child holds it.
  PWindow *WindowAt(int x, int y, int *localX, int *localY);
  // Where a pointer event of an SDL window lands: the deepest region under
  // (x, y) of that window's client area, the point in its coordinates. Null
  // for windows that aren't ours.
  static PWindow *Target(uint32_t windowID, int x, int y, int *localX, int *localY);

private:
  PWindow() = default;
  void Orphan();

  SDL_Window *window_ = nullptr; // top-level windows only
  PWindow *parent_ = nullptr;
  bool orphan_ = false;
  PWindow *firstChild_ = nullptr, *nextSibling_ = nullptr; // newest child first
  int style_ = PWS_CAPTION;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
};

const char *PWindowLastError();

// True when nothing may wait for a person: VELKOR_HEADLESS=1, or no display.
bool PIsHeadless();
// True when windows open on a desktop somebody sees: false without a display
// and on SDL's offscreen or dummy drivers.
bool PHasDesktop();
// Starts SDL's video once per process; false (with PWindowLastError) when
// there is no display. Everything here calls it itself.
bool PVideoInit();
