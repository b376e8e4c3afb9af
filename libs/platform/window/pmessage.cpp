/*
 * Turns SDL events into native window messages and packs their parameters. PPumpMessages drains
 * SDL's queue, passes each event through PTranslateEvent and hands the messages to the caller's
 * procedure, then lets the test script add its own through the same procedure. Keyboard events go
 * through a virtual-key lookup, mouse events through PWindow's search for the region under the
 * pointer. The test script uses the same packing functions, so scripted input has the same
 * parameter layout as real input.
 */
#include "platform/window/pmessage.h"

#include "platform/window/ptestscript.h"
#include "platform/window/pwindow.h"

#include <SDL.h>

namespace {

// Several rows may share a code, as both Shift keys give 16, since the lookup only goes from
// position to virtual key.
struct KeyRow {
  SDL_Scancode scan;
  int vk;
};

// Keys by position, as a US keyboard names them.
const KeyRow KEY_TABLE[] = {
    {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},
    {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
};

// Both Enter keys map to virtual key 13, so the scan code is what tells them apart; other keys
// report 0.
int ScanCodeOf(SDL_Scancode scan) {
  if (scan == SDL_SCANCODE_RETURN) return PSCAN_ENTER;
  if (scan == SDL_SCANCODE_KP_ENTER) return PSCAN_KEYPAD_ENTER;
  return 0;
}

// Writes lParam even when no window is found, so callers must test the result before they use the
// message.
PWindow *Pointer(uint32_t windowID, int x, int y, intptr_t *lParam) {
  int lx = x, ly = y;
  PWindow *w = PWindow::Target(windowID, x, y, &lx, &ly);
  *lParam = PPointLParam(lx, ly);
  return w;
}

} // namespace

intptr_t PKeyLParam(int scanCode, bool wasDown, bool release) {
  // Nine bits of scan code are kept, so the keypad Enter, 0x11C, gives 0x011C0001.
  uint32_t l = 1 | (uint32_t(scanCode & 0x1FF) << 16);
  // A release implies that the key was down: releasing the main Enter gives 0xC01C0001.
  if (wasDown || release) l |= 1u << 30;
  if (release) l |= 1u << 31;
  // The step through int32_t extends the sign, so a release is negative on 64-bit systems too.
  return intptr_t(int32_t(l));
}

intptr_t PPointLParam(int x, int y) {
  // The masks keep a negative x out of y's half: (-1, 2) packs as 0x0002FFFF, and a reader must
  // take each half as a signed 16-bit number.
  return intptr_t(int32_t((uint32_t(x) & 0xFFFF) | ((uint32_t(y) & 0xFFFF) << 16)));
}

// A delta of -120 gives 0xFF880000.
uintptr_t PWheelWParam(int delta) { return uintptr_t((uint32_t(delta) & 0xFFFF) << 16); }

int PVirtualKey(int sdlKeycode, int sdlScancode) {
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
  int scan = sdlScancode;
  // Reached when the keycode is no Latin letter, as can happen with a Cyrillic layout; the
  // position then decides.
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return 'A' + (scan - SDL_SCANCODE_A);
  if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return '1' + (scan - SDL_SCANCODE_1);
  if (scan == SDL_SCANCODE_0) return '0';
  // SDL puts 0 after 9 both here and in the digit row, so each 0 is handled apart; the keypad's is
  // in the table.
  if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9)
    return 97 + (scan - SDL_SCANCODE_KP_1);
  if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12) return 112 + (scan - SDL_SCANCODE_F1);
  if (scan >= SDL_SCANCODE_F13 && scan <= SDL_SCANCODE_F24) return 124 + (scan - SDL_SCANCODE_F13);
  for (const KeyRow &row : KEY_TABLE)
    if (row.scan == scan) return row.vk;
  return 0;
}

// On false the output may be partly filled, so only a true result makes it usable.
bool PTranslateEvent(const SDL_Event &e, PMessage *out) {
  *out = PMessage();
  switch (e.type) {
    case SDL_QUIT:
      // Quit belongs to no window, so the window stays null.
      out->message = PWM_QUIT;
      return true;
    case SDL_WINDOWEVENT:
      out->window = PWindow::FromID(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out->message = PWM_CLOSE;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          out->message = PWM_PAINT;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out->message = PWM_ACTIVATEAPP;
          out->wParam = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          return true;
        default:
          return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int vk = PVirtualKey(e.key.keysym.sym, e.key.keysym.scancode);
      if (vk == 0) return false;
      bool down = e.type == SDL_KEYDOWN;
      // The desktop reports keys typed with Alt held, and Alt itself, as
      // system keys; F10 too.
      bool sys = (e.key.keysym.mod & KMOD_ALT) || vk == 18 || vk == 121;
      out->window = PWindow::FromID(e.key.windowID);
      out->message =
          sys ? (down ? PWM_SYSKEYDOWN : PWM_SYSKEYUP) : (down ? PWM_KEYDOWN : PWM_KEYUP);
      out->wParam = uintptr_t(vk);
      out->lParam = PKeyLParam(ScanCodeOf(e.key.keysym.scancode), e.key.repeat != 0, !down);
      return true;
    }
    case SDL_MOUSEMOTION:
      out->message = PWM_MOUSEMOVE;
      out->window = Pointer(e.motion.windowID, e.motion.x, e.motion.y, &out->lParam);
      return out->window != nullptr;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          out->message = down ? PWM_LBUTTONDOWN : PWM_LBUTTONUP;
          break;
        case SDL_BUTTON_MIDDLE:
          out->message = down ? PWM_MBUTTONDOWN : PWM_MBUTTONUP;
          break;
        case SDL_BUTTON_RIGHT:
          out->message = down ? PWM_RBUTTONDOWN : PWM_RBUTTONUP;
          break;
        default:
          return false;
      }
      out->window = Pointer(e.button.windowID, e.button.x, e.button.y, &out->lParam);
      return out->window != nullptr;
    }
    case SDL_MOUSEWHEEL: {
      int steps = e.wheel.y;
      // SDL reverses the sign for flipped scrolling; negating restores the usual sense.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      // Purely horizontal scrolling ends here.
      if (steps == 0) return false;
      out->window = PWindow::FromID(e.wheel.windowID);
      out->message = PWM_MOUSEWHEEL;
      // Two steps up give 240, which packs as 0x00F00000. No position is sent: lParam stays 0.
      out->wParam = PWheelWParam(steps * 120);
      return true;
    }
    default:
      return false;
  }
}

void PGetCursorPos(int *x, int *y) {
  *x = *y = 0;
  if (PVideoInit()) SDL_GetGlobalMouseState(x, y);
}

void PPumpMessages(PMessageProc proc) {
  if (!PVideoInit()) return;
  SDL_Event e;
  PMessage m;
  while (SDL_PollEvent(&e))
    if (PTranslateEvent(e, &m)) proc(m);
  // Scripted input follows the real events of the same pump.
  PTestPump(proc);
}
