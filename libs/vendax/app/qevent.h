// Input as the toolkit sees it: a fixed ten-word record with a type in the
// X Window System's numbering, and the process-wide ring queue the window
// procedure fills and the application's step empties. Only the thread that
// owns the native window touches the queue.
#pragma once

#include <cstdint>

class QWindow;

enum QEventType {
  QEVENT_NONE = 0,
  QEVENT_FORGOTTEN = 1, // its target was destroyed while it waited
  QEVENT_KEY_PRESS = 2,
  QEVENT_KEY_RELEASE = 3,
  QEVENT_BUTTON_PRESS = 4,
  QEVENT_BUTTON_RELEASE = 5,
  QEVENT_MOTION = 6,
  QEVENT_ENTER = 7,
  QEVENT_LEAVE = 8,
  QEVENT_EXPOSE = 12, // never queued: windows are repainted every frame
  QEVENT_CONFIGURE = 22,
  QEVENT_WHEEL = 30,
  QEVENT_ACTIVATE = 31, // application activated or deactivated
  QEVENT_DOUBLE_CLICK = 50,
  QEVENT_CLICK = 100,
  QEVENT_FOCUS_IN = 102,
  QEVENT_FOCUS_OUT = 103,
  QEVENT_VALUE_DRAG = 104,
  QEVENT_CLOSE = 105,
};

// Marks synthetic key events that a button queues itself (spare word).
constexpr int QEVENT_SPARE_SYNTHETIC = 0x676256;

class QEvent {
public:
  QEvent() = default; // every field 0: no event

  int type = 0;
  int x = 0, y = 0;             // relative to the target; wheel: the delta in both
  int width = 0, height = 0;    // expose area, configure size
  int key = 0;                  // key code with modifier bits, or button 1..3
  int nativeX = 0, nativeY = 0; // pointer in the native window's client area
  int spare = 0;                // free for the sender
  QWindow *target = nullptr;
};

// True for the types that travel from the target up its parents.
bool QEventBubbles(int type);

constexpr int QEVENT_QUEUE_SIZE = 3072;

void QEventInit(); // once; "No memory for Q event buffer\n" and exit(0) on failure
void QEventFree();
// Exposes are dropped; for a window with MOTION_COALESCING a motion still
// queued for it takes the new position instead of a second motion.
void QEventPush(const QEvent *e);
void QEventPumpMessages();
bool QEventPending();
void QEventPeek(QEvent *out); // an empty queue sets only out's type (0)
void QEventNext(QEvent *out); // waits for an event
void QEventForget(QWindow *w);
int QEventCount(); // events waiting

// The event timer's milliseconds (button presses are stamped with it).
int QEventTime();
