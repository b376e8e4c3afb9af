// The desktop's input as native window messages: SDL events become the
// message numbers, word and long parameters the application layer's window
// procedure expects (virtual-key codes, pointer positions packed in the long
// parameter, wheel steps of 120 in the word's high half).
#pragma once

#include <cstdint>

class PWindow;
union SDL_Event;

enum PMessageCode : uint32_t {
  PWM_CREATE = 0x0001,
  PWM_DESTROY = 0x0002,
  PWM_PAINT = 0x000F,
  PWM_CLOSE = 0x0010,
  PWM_QUIT = 0x0012,
  PWM_ACTIVATEAPP = 0x001C, // word: 1 activated, 0 deactivated
  PWM_KEYDOWN = 0x0100,
  PWM_KEYUP = 0x0101,
  PWM_SYSKEYDOWN = 0x0104, // key pressed while Alt is down, or Alt itself
  PWM_SYSKEYUP = 0x0105,
  PWM_SYSCOMMAND = 0x0112,
  PWM_MOUSEMOVE = 0x0200,
  PWM_LBUTTONDOWN = 0x0201,
  PWM_LBUTTONUP = 0x0202,
  PWM_RBUTTONDOWN = 0x0204,
  PWM_RBUTTONUP = 0x0205,
  PWM_MBUTTONDOWN = 0x0207,
  PWM_MBUTTONUP = 0x0208,
  PWM_MOUSEWHEEL = 0x020A,
};

// System commands a window may refuse.
enum { PSC_SCREENSAVE = 0xF140, PSC_MONITORPOWER = 0xF170 };

// Scan codes (long parameter bits 16 to 24) of the two Enter keys.
enum { PSCAN_ENTER = 0x1C, PSCAN_KEYPAD_ENTER = 0x11C };

struct PMessage {
  PWindow *window = nullptr; // key messages: the window with keyboard focus; pointer
                             // messages: the deepest region under the pointer
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Long parameter of a key message: repeat count 1, the scan code in bits 16
// to 24, bit 30 when the key was down before, bit 31 on release.
intptr_t PKeyLParam(int scanCode, bool wasDown, bool release);
// Long parameter of a pointer message: x in the low 16 bits, y in the high.
intptr_t PPointLParam(int x, int y);
// Word parameter of a wheel message: the signed delta in the high 16 bits.
uintptr_t PWheelWParam(int delta);

// The virtual-key code of an SDL key (letters by the layout's keycode, the
// rest by position); 0 for keys without one.
int PVirtualKey(int sdlKeycode, int sdlScancode);

// The pointer's position on the screen.
void PGetCursorPos(int *x, int *y);

// One SDL event as a native message; false when it makes none.
bool PTranslateEvent(const SDL_Event &event, PMessage *out);

// Takes every waiting SDL event and hands the messages they make to proc, in
// order, on the calling thread.
typedef void (*PMessageProc)(const PMessage &m);
void PPumpMessages(PMessageProc proc);
