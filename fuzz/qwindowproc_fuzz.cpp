// Any sequence of native messages goes through the window procedure, the
// translation and the queue without fault; every queued key gives a
// character or none.
#include "platform/window/pmessage.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/app/qwindowproc.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstring>

namespace {
void Quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Built on the first call and kept for the whole process, so window manager state can carry over
  // from one input to the next.
  static QWindowManager *wm = [] {
    qwarn_set_output(&Quiet);
    QEventInit();
    auto *m = new QWindowManager;
    QAppSetWindowManager(m);
    return m;
  }();
  (void)wm;
  const uint32_t messages[] = {PWM_PAINT,       PWM_CLOSE,     PWM_QUIT,        PWM_ACTIVATEAPP,
                               PWM_KEYDOWN,     PWM_KEYUP,     PWM_SYSKEYDOWN,  PWM_SYSKEYUP,
                               PWM_SYSCOMMAND,  PWM_MOUSEMOVE, PWM_LBUTTONDOWN, PWM_LBUTTONUP,
                               PWM_RBUTTONDOWN, PWM_RBUTTONUP, PWM_MBUTTONDOWN, PWM_MBUTTONUP,
                               PWM_MOUSEWHEEL,  PWM_CREATE,    PWM_DESTROY,     0x1234};
  // Each record is one byte for the message and three 4-byte values; a tail shorter than 13 bytes
  // is ignored. A first byte of 25 picks entry 25 % 20 = 5, PWM_KEYUP.
  while (size >= 13) {
    PMessage m;
    m.message = messages[data[0] % (sizeof(messages) / sizeof(messages[0]))];
    uint32_t w, l, modifiers;
    memcpy(&w, data + 1, 4);
    memcpy(&l, data + 5, 4);
    memcpy(&modifiers, data + 9, 4);
    m.wParam = w;
    // Going through int32_t keeps the sign where intptr_t is wider: 0xFFFFFFFF arrives as -1, not
    // 4294967295.
    m.lParam = intptr_t(int32_t(l));
    QAppSetModifiers(int(modifiers));
    QWindowProc(m);
    data += 13, size -= 13;
  }
  // Emptying the queue also keeps events from reaching the next input. The key translations'
  // results are dropped, since only a fault in them matters.
  while (QEventCount() > 0) {
    QEvent e;
    QEventNext(&e);
    if (e.type == QEVENT_KEY_PRESS) {
      (void)QKeyToASCII(e.key);
      (void)QKeyToDigit(e.key, 1);
    }
  }
  return 0;
}
