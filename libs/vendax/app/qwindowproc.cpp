/*
 * Native messages become queued toolkit events here. QEventPumpMessages passes waiting messages to
 * QWindowProc, which answers some itself and builds a QEvent for input. Input goes through
 * QEventTranslate, which picks a target, makes coordinates relative to it and queues the result,
 * while close and activate go straight to the shell's queue entry. QWindowProc and QDefWindowProc
 * call each other: Alt+F4 goes down to the default handling and comes back as a close message. The
 * last button press is kept between calls to recognise double clicks.
 */
#include "vendax/app/qwindowproc.h"

#include "platform/window/pmessage.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindow.h"
#include "vendax/app/qwindowmanager.h"

namespace {

constexpr int DOUBLE_CLICK_MS = 300;

struct Press {
  int time = 0, button = 0, x = 0, y = 0;
};
// A time of 0 means that no press is remembered. The position is relative to the target window,
// since it is stored after translation.
Press lastPress;

// Where a window lies in its native window: soft windows carry it in their
// position, a window with its own native window is at its corner.
void NativeOffset(const QWindow *w, int *x, int *y) {
  if (w->GetOwnQXWindow())
    *x = *y = 0;
  else
    *x = w->GetX(), *y = w->GetY();
}

void QueueKeyOrPointer(PWindow *native, int type, int key, int x, int y) {
  QEvent e;
  e.type = type;
  e.key = key;
  e.x = e.nativeX = x;
  e.y = e.nativeY = y;
  QEventTranslate(native, &e, QEventTime());
}

void QueueForShell(int type) {
  QEvent e;
  e.type = type;
  e.target = QAppGetShell();
  QEventPush(&e);
}

// Both halves come out unsigned, 0 to 65535; the wheel case casts to int16_t to get its sign back.
int Low16(intptr_t v) { return int(uint32_t(v) & 0xFFFF); }
int High16(intptr_t v) { return int((uint32_t(v) >> 16) & 0xFFFF); }

} // namespace

void QEventForgetPress() { lastPress = Press(); }

void QEventTranslate(PWindow *native, QEvent *e, int time) {
  QWindowManager *wm = QAppGetWindowManager();
  switch (e->type) {
    case QEVENT_KEY_PRESS:
      // Presses alone are translated; the fallthrough then gives them the same targeting as
      // releases.
      e->key = QKeyTranslate(e->key);
      [[fallthrough]];
    case QEVENT_KEY_RELEASE:
      if (wm) e->target = wm->GetFocus() ? wm->GetFocus() : wm->FindWindowAt(native, 0, 0);
      if (e->target) {
        int ox, oy;
        NativeOffset(e->target, &ox, &oy);
        // Keys have no pointer position, so they carry the native window's corner as seen from the
        // target: a soft window at (10, 20) gets (-10, -20).
        e->x = -ox, e->y = -oy;
      }
      break;
    case QEVENT_BUTTON_PRESS:
    case QEVENT_BUTTON_RELEASE:
    case QEVENT_MOTION: {
      if (!wm) break;
      e->target =
          wm->GetMouseCapture() ? wm->GetMouseCapture() : wm->FindWindowAt(native, e->x, e->y);
      // With no window found, the event is still queued below, with native coordinates and the
      // pointer window unchanged.
      if (!e->target) break;
      int ox, oy;
      NativeOffset(e->target, &ox, &oy);
      e->x -= ox, e->y -= oy;
      // The enter event is queued before the leave, and both before the event that caused them.
      // Both carry coordinates relative to the new target.
      if (e->target != wm->GetPointerWindow()) {
        QEvent crossing = *e;
        crossing.type = QEVENT_ENTER;
        QEventPush(&crossing);
        crossing.type = QEVENT_LEAVE;
        // Read the old pointer window before SetPointerWindow replaces it below.
        crossing.target = wm->GetPointerWindow();
        QEventPush(&crossing);
        wm->SetPointerWindow(e->target);
      }
      break;
    }
    case QEVENT_ENTER:
    case QEVENT_LEAVE:
    case QEVENT_CONFIGURE:
      if (wm) e->target = wm->FindWindowByNative(native);
      break;
    default:
      break;
  }

  // Press button 1 at 1000 and again at 1200: 200 is under 300, so a press and then a double click
  // are queued. The time moves on to 1200, so a third press at 1400 gives another double click. A
  // gap of exactly 300 gives none.
  if (e->type == QEVENT_BUTTON_PRESS) {
    if (lastPress.time != 0 && lastPress.button == e->key) {
      if (time - lastPress.time < DOUBLE_CLICK_MS) {
        QEventPush(e);
        e->type = QEVENT_DOUBLE_CLICK;
      }
      lastPress.time = time;
    } else {
      lastPress = Press{time, e->key, e->x, e->y};
    }
  } else if (e->type == QEVENT_MOTION) {
    // Any change of position ends the wait for a second press; a motion event at the same spot
    // doesn't.
    if (lastPress.time != 0 && (e->x != lastPress.x || e->y != lastPress.y)) lastPress.time = 0;
  }
  QEventPush(e);
}

intptr_t QWindowProc(const PMessage &m) {
  int modifiers = QAppGetModifiers() >> 16;
  switch (m.message) {
    case PWM_PAINT:
      return QDefWindowProc(m);
    case PWM_CLOSE:
    case PWM_QUIT:
      QueueForShell(QEVENT_CLOSE);
      return 0;
    case PWM_CREATE:
    case PWM_DESTROY:
      return 0;
    case PWM_ACTIVATEAPP:
      QueueForShell(QEVENT_ACTIVATE);
      return 0;
    case PWM_KEYDOWN:
    case PWM_SYSKEYDOWN: {
      int scan = int((uint32_t(m.lParam) >> 16) & 0x1FF);
      // Both Enter keys are recognised by scan code, whatever wParam holds.
      int key = (scan == PSCAN_ENTER || scan == PSCAN_KEYPAD_ENTER) ? QK_ENTER : int(m.wParam);
      QueueKeyOrPointer(m.window, QEVENT_KEY_PRESS, (modifiers << 16) | key, 0, 0);
      // The F4 press is already queued, so its target gets it as well as the shell getting the
      // close. The modifiers must be Alt alone, and this is the place that checks it:
      // QDefWindowProc looks at the key only.
      if (key == QK_F4 && (modifiers << 16) == QKEY_ALT) return QDefWindowProc(m);
      return 0;
    }
    case PWM_KEYUP:
    case PWM_SYSKEYUP:
      QueueKeyOrPointer(m.window, QEVENT_KEY_RELEASE, (modifiers << 16) | int(m.wParam), 0, 0);
      return 0;
    case PWM_SYSCOMMAND:
      if (m.wParam == PSC_SCREENSAVE || m.wParam == PSC_MONITORPOWER) return 0;
      return QDefWindowProc(m);
    case PWM_MOUSEMOVE:
      QueueKeyOrPointer(m.window, QEVENT_MOTION, 0, Low16(m.lParam), High16(m.lParam));
      return 0;
    case PWM_LBUTTONDOWN:
    case PWM_MBUTTONDOWN:
    case PWM_RBUTTONDOWN:
    case PWM_LBUTTONUP:
    case PWM_MBUTTONUP:
    case PWM_RBUTTONUP: {
      bool down = m.message == PWM_LBUTTONDOWN || m.message == PWM_MBUTTONDOWN ||
                  m.message == PWM_RBUTTONDOWN;
      int button = (m.message == PWM_LBUTTONDOWN || m.message == PWM_LBUTTONUP)   ? 1
                   : (m.message == PWM_MBUTTONDOWN || m.message == PWM_MBUTTONUP) ? 2
                                                                                  : 3;
      QueueKeyOrPointer(m.window, down ? QEVENT_BUTTON_PRESS : QEVENT_BUTTON_RELEASE, button,
                        Low16(m.lParam), High16(m.lParam));
      return 0;
    }
    case PWM_MOUSEWHEEL: {
      QEvent e;
      e.type = QEVENT_WHEEL;
      // The signed wheel delta goes into both x and y, so they are no position: a high half of
      // 0xFF88 gives -120. QEventTranslate has no case for the wheel and sets no target.
      e.x = e.y = int(int16_t(High16(intptr_t(m.wParam))));
      QEventTranslate(m.window, &e, QEventTime());
      return 0;
    }
    default:
      return QDefWindowProc(m);
  }
}

intptr_t QDefWindowProc(const PMessage &m) {
  if ((m.message == PWM_SYSKEYDOWN || m.message == PWM_KEYDOWN) && m.wParam == uintptr_t(QK_F4)) {
    // The copy keeps the native window. The recursion ends there, because QWindowProc handles
    // PWM_CLOSE without coming back.
    PMessage close = m;
    close.message = PWM_CLOSE;
    close.wParam = 0, close.lParam = 0;
    return QWindowProc(close);
  }
  return 0;
}

namespace {
void Dispatch(const PMessage &m) { QWindowProc(m); }
} // namespace

void QEventPumpMessages() { PPumpMessages(&Dispatch); }
