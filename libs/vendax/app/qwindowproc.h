// The window procedure of the toolkit's native windows: native messages
// become events (with double clicks, enter and leave, dead keys) and go to
// the queue.
//
// QEventPumpMessages has platform/window turn waiting SDL events into native
// messages (virtual-key codes, scan codes for the two Enter keys, pointer
// positions in the region under the pointer). QWindowProc makes a QEvent of
// each with the modifier word the application holds; QEventTranslate finds
// the target (the focus window for keys; the capture window or the window
// under the pointer for the mouse), queues enter/leave when the pointer
// changes windows, composes dead keys and adds a double-click event after a
// second press within 300 ms. That timer follows the base library's tick, so
// tests choose the times (QSetTickSource).
#pragma once

#include <cstdint>

struct PMessage;
class PWindow;
class QEvent;

// 0 for messages it handled; otherwise what the default handling gives.
intptr_t QWindowProc(const PMessage &m);
// What the desktop does with a message nobody handled: Alt+F4 asks the
// window to close; everything else is ignored.
intptr_t QDefWindowProc(const PMessage &m);

// Completes e (made by the window procedure from a message of native) with
// its target and the double-click rule, and queues it. time: the event
// timer's milliseconds, for button presses.
void QEventTranslate(PWindow *native, QEvent *e, int time);

// Forgets the press remembered for double clicks.
void QEventForgetPress();
