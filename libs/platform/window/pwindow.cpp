/*
 * Keeps a tree of windows in which only the root has an SDL window; a child is a rectangle linked
 * into its parent's list. Requests for an SDL window or id climb parent_ to the root, while
 * pointer events go the other way: an SDL id yields the root through a pointer stored on the SDL
 * window, and the point then descends through the children. Making a top-level window starts SDL's
 * video on demand, and a failed Create leaves its reason in one shared string.
 */
#include "platform/window/pwindow.h"

#include "platform/window/pdisplay.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Success doesn't clear the text, so it means something only right after a failure.
std::string &LastError() {
  static std::string text;
  return text;
}

const char *const WINDOW_DATA = "PWindow";

} // namespace

// The pointer looks into the shared string: copy the text if it has to outlive the next failure.
const char *PWindowLastError() { return LastError().c_str(); }

// Only the exact value "1" counts, and it is tested first, so such a run doesn't start the video
// here.
bool PIsHeadless() {
  const char *headless = getenv("VELKOR_HEADLESS");
  if (headless && strcmp(headless, "1") == 0) return true;
  return !PVideoInit();
}

// The offscreen and dummy drivers start without error too, so the driver's name has to decide.
bool PHasDesktop() {
  if (!PVideoInit()) return false;
  const char *driver = SDL_GetCurrentVideoDriver();
  return driver && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
}

bool PVideoInit() {
  // Once per process: SDL's video stays up until the process ends, so
  // contexts and windows of any age stay valid.
  static int state = 0; // 0 not tried, 1 up, -1 failed
  if (state == 0) {
    // A termination signal is the program's to handle (its clean-up, then a
    // status that says so), not a quit event like a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL reads the signal hint while starting, so it is set before this call. A failure is
    // remembered as -1 and not tried again.
    state = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    if (state < 0) LastError() = std::string("no display: ") + SDL_GetError();
  }
  return state > 0;
}

// The caller owns the result: a parent links its children but doesn't delete them.
PWindow *PWindow::Create(const PWindowDesc &desc) {
  if (desc.width < 0 || desc.height < 0) {
    LastError() = "negative window size";
    return nullptr;
  }
  if (desc.style == PWS_CHILD) {
    if (!desc.parent) {
      LastError() = "a child window needs a parent";
      return nullptr;
    }
    PWindow *w = new PWindow;
    w->style_ = PWS_CHILD;
    w->parent_ = desc.parent;
    w->x_ = desc.x, w->y_ = desc.y, w->width_ = desc.width, w->height_ = desc.height;
    w->visible_ = desc.visible;
    // Linked in at the front, so WindowAt meets the newest child first where siblings overlap.
    w->nextSibling_ = desc.parent->firstChild_;
    desc.parent->firstChild_ = w;
    return w;
  }
  if (!PVideoInit()) return nullptr;

  // SDL keeps these attributes globally and reads them when a window is created, so leftovers are
  // reset first.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, desc.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, desc.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, desc.stencilBits);

  Uint32 flags = SDL_WINDOW_OPENGL | (desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  SDL_DisplayMode mode;
  // mode is filled in only when modeSet is true. Without a chosen mode a full-screen request
  // becomes a borderless window, even for PWS_CAPTION.
  bool modeSet = desc.fullScreen && PDisplayChosenModeIndex() >= 0 &&
                 SDL_GetDisplayMode(0, PDisplayChosenModeIndex(), &mode) == 0;
  if (modeSet)
    flags |= SDL_WINDOW_FULLSCREEN;
  else if (desc.style != PWS_CAPTION || desc.fullScreen)
    flags |= SDL_WINDOW_BORDERLESS;
  if (desc.style == PWS_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;

  // Zero is accepted but SDL gets at least 1: asked for 0 x 20, the SDL window is 1 x 20 while
  // width_ stays 0.
  int width = desc.width > 0 ? desc.width : 1, height = desc.height > 0 ? desc.height : 1;
  SDL_Window *sw =
      SDL_CreateWindow(desc.title ? desc.title : "", desc.x, desc.y, width, height, flags);
  if (!sw) {
    // Some displays have no visual with alpha or stencil: settle for less
    // rather than no window.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    sw = SDL_CreateWindow(desc.title ? desc.title : "", desc.x, desc.y, width, height, flags);
  }
  if (!sw) {
    LastError() = std::string("can't create window: ") + SDL_GetError();
    return nullptr;
  }
  if (modeSet) SDL_SetWindowDisplayMode(sw, &mode);
  PWindow *w = new PWindow;
  w->window_ = sw;
  w->style_ = desc.style;
  w->x_ = desc.x, w->y_ = desc.y, w->width_ = desc.width, w->height_ = desc.height;
  w->visible_ = desc.visible;
  SDL_SetWindowData(sw, WINDOW_DATA, w);
  return w;
}

PWindow::~PWindow() {
  while (firstChild_) {
    PWindow *c = firstChild_;
    // The next link is read before Orphan clears it.
    firstChild_ = c->nextSibling_;
    c->Orphan();
  }
  if (parent_) {
    // p points at the link itself, so removing the first child and a later one is the same
    // assignment.
    for (PWindow **p = &parent_->firstChild_; *p; p = &(*p)->nextSibling_)
      if (*p == this) {
        *p = nextSibling_;
        break;
      }
  }
  if (window_) {
    SDL_SetWindowData(window_, WINDOW_DATA, nullptr);
    SDL_DestroyWindow(window_);
  }
}

// orphan_ tells this window from a real top-level one, whose parent_ is null too; its own
// descendants climb to it and also get null.
void PWindow::Orphan() {
  parent_ = nullptr;
  nextSibling_ = nullptr;
  orphan_ = true;
}

PWindow *PWindow::GetTopLevel() {
  PWindow *w = this;
  while (w->parent_) w = w->parent_;
  return w->orphan_ ? nullptr : w;
}

SDL_Window *PWindow::GetSDLWindow() {
  PWindow *top = GetTopLevel();
  return top ? top->window_ : nullptr;
}

uint32_t PWindow::GetID() {
  SDL_Window *sw = GetSDLWindow();
  return sw ? SDL_GetWindowID(sw) : 0;
}

PWindow *PWindow::FromID(uint32_t id) {
  SDL_Window *sw = SDL_GetWindowFromID(id);
  return sw ? static_cast<PWindow *>(SDL_GetWindowData(sw, WINDOW_DATA)) : nullptr;
}

// For an unknown window localX and localY stay unwritten.
PWindow *PWindow::Target(uint32_t windowID, int x, int y, int *localX, int *localY) {
  PWindow *top = FromID(windowID);
  return top ? top->WindowAt(x, y, localX, localY) : nullptr;
}

// With borders of 4 and a caption of 24, a 200 x 150 client at (100, 100) gives (96, 76) and 208 x
// 178.
void PWindow::GetOuterRect(int *x, int *y, int *width, int *height) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window_) SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
  *x = x_ - left, *y = y_ - top;
  *width = width_ + left + right, *height = height_ + top + bottom;
}

void PWindow::Move(int x, int y) {
  x_ = x, y_ = y;
  if (window_) SDL_SetWindowPosition(window_, x, y);
}

void PWindow::Size(int width, int height) {
  width_ = width, height_ = height;
  if (window_) SDL_SetWindowSize(window_, width > 0 ? width : 1, height > 0 ? height : 1);
}

void PWindow::Show() {
  visible_ = true;
  if (window_) SDL_ShowWindow(window_);
}

void PWindow::Raise() {
  if (SDL_Window *sw = GetSDLWindow()) SDL_RaiseWindow(sw);
}

void PWindow::SetTitle(const char *title) {
  if (window_) SDL_SetWindowTitle(window_, title ? title : "");
}

void PWindow::SetResizable(bool on) {
  if (window_) SDL_SetWindowResizable(window_, on ? SDL_TRUE : SDL_FALSE);
}

// ARGB8888 is read as whole 32-bit values, so 0xAARRGGBB fits either byte order.
bool PWindow::SetIcon(const PIcon &icon) {
  if (!window_ || !icon.pixels || icon.width <= 0 || icon.height <= 0) return false;
  // SDL copies the pixels, so the surface can wrap the caller's.
  SDL_Surface *surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(icon.pixels), icon.width,
                                         icon.height, 32, 4 * icon.width, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    LastError() = std::string("can't make the icon: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
  return true;
}

bool PWindow::GoFullScreen() {
  SDL_DisplayMode mode;
  if (!window_ || PDisplayChosenModeIndex() < 0 ||
      SDL_GetDisplayMode(0, PDisplayChosenModeIndex(), &mode) != 0)
    return false;
  // The mode is set before the switch so that SDL enters that one; the stored size changes only
  // once both calls succeed.
  if (SDL_SetWindowDisplayMode(window_, &mode) != 0) return false;
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) return false;
  width_ = mode.w, height_ = mode.h;
  return true;
}

void PWindow::GetRegion(int *x, int *y, int *width, int *height) {
  int left = 0, top = 0;
  PWindow *w = this;
  // The root's own x_ and y_ are screen positions, so they are left out. Height 50 at y 10 under a
  // root 100 high gives y = 100 - 10 - 50 = 40.
  for (; w->parent_; w = w->parent_) left += w->x_, top += w->y_;
  int topHeight = w->height_;
  *x = left;
  *y = topHeight - top - height_;
  *width = width_, *height = height_;
}

PWindow *PWindow::WindowAt(int x, int y, int *localX, int *localY) {
  for (PWindow *c = firstChild_; c; c = c->nextSibling_) {
    if (!c->visible_) continue;
    // The right and bottom edges are outside: x 20 with width 100 holds 20 to 119. A hidden child
    // was skipped with everything inside it.
    if (x >= c->x_ && x < c->x_ + c->width_ && y >= c->y_ && y < c->y_ + c->height_)
      return c->WindowAt(x - c->x_, y - c->y_, localX, localY);
  }
  *localX = x, *localY = y;
  return this;
}
