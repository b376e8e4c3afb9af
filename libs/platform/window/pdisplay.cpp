/*
 * Lists the modes of SDL's display 0 and remembers which one was asked for. Setting a mode only
 * records its index, which PDisplayChosenModeIndex hands out; nothing here switches the screen.
 */
#include "platform/window/pdisplay.h"

#include "platform/window/pwindow.h"

#include <SDL.h>

namespace {

// Index into SDL's mode list, or -1 when no mode is chosen. A failed PDisplaySetMode leaves it as
// it was.
int chosen = -1;

PDisplayMode FromSDL(const SDL_DisplayMode &m) {
  return {m.w, m.h, int(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

// Accepts the depth counted in used bits or in stored bytes: XRGB8888 has 24 colour bits in 4
// bytes, so both 24 and 32 match it.
bool SameDepth(int bits, Uint32 format) {
  return bits == int(SDL_BITSPERPIXEL(format)) || bits == 8 * int(SDL_BYTESPERPIXEL(format));
}

} // namespace

int PDisplayModeCount() {
  if (!PVideoInit()) return 0;
  int n = SDL_GetNumDisplayModes(0);
  return n > 0 ? n : 0;
}

bool PDisplayModeGet(int index, PDisplayMode *mode) {
  SDL_DisplayMode m;
  if (!PVideoInit() || SDL_GetDisplayMode(0, index, &m) != 0) return false;
  *mode = FromSDL(m);
  return true;
}

bool PDisplayGetDesktopMode(PDisplayMode *mode) {
  SDL_DisplayMode m;
  if (!PVideoInit() || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  *mode = FromSDL(m);
  return true;
}

bool PDisplaySetMode(int width, int height, int bits) {
  int n = PDisplayModeCount();
  for (int i = 0; i < n; i++) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    if (m.w == width && m.h == height && SameDepth(bits, m.format)) {
      chosen = i;
      return true;
    }
  }
  return false;
}

void PDisplayRestoreMode() { chosen = -1; }

int PDisplayChosenModeIndex() { return chosen; }

bool PDisplayGetWorkArea(int *x, int *y, int *width, int *height) {
  SDL_Rect r;
  if (!PVideoInit() || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  *x = r.x, *y = r.y, *width = r.w, *height = r.h;
  return true;
}
