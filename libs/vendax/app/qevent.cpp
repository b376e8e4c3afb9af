/*
 * Holds waiting input in one ring shared by the whole process. QEventPush copies a record in at
 * writeIndex and QEventNext copies one out at readIndex; count tells a full ring from an empty
 * one, as the two indices are equal in both cases. QEventInit has to run first, since a push
 * without a ring is dropped.
 */
#include "vendax/app/qevent.h"

#include "vendax/app/qwindow.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

#include <cstdlib>
#include <new>

namespace {

struct Queue {
  QEvent *ring = nullptr;
  int writeIndex = 0, readIndex = 0, count = 0, capacity = 0;
  QTimer timer;
};

Queue &TheQueue() {
  static Queue q;
  return q;
}

// Wraps a position round the ring: with a capacity of 3072, index 3072 becomes 0. The capacity
// must already be set, because it is the divisor.
int Slot(int index) {
  Queue &q = TheQueue();
  return index % q.capacity;
}

} // namespace

bool QEventBubbles(int type) {
  // A gadget's drag (104) climbs like its click, so the compound widget it
  // belongs to can speak for it.
  return (type >= QEVENT_KEY_PRESS && type <= QEVENT_MOTION) || type == QEVENT_DOUBLE_CLICK ||
         type == QEVENT_CLICK || type == QEVENT_FOCUS_IN || type == QEVENT_FOCUS_OUT ||
         type == QEVENT_VALUE_DRAG;
}

void QEventInit() {
  Queue &q = TheQueue();
  if (q.ring) return;
  q.ring = new (std::nothrow) QEvent[QEVENT_QUEUE_SIZE];
  if (!q.ring) {
    qerr("No memory for Q event buffer\n");
    exit(0);
  }
  q.capacity = QEVENT_QUEUE_SIZE;
  q.writeIndex = q.readIndex = q.count = 0;
  q.timer.Restart();
}

void QEventFree() {
  Queue &q = TheQueue();
  delete[] q.ring;
  q.ring = nullptr;
  q.capacity = q.writeIndex = q.readIndex = q.count = 0;
}

void QEventPush(const QEvent *e) {
  Queue &q = TheQueue();
  if (!q.ring || e->type == QEVENT_EXPOSE) return;
  if (q.count == q.capacity) {
    qwarn("QEventPush(); out of space");
    return;
  }
  if (e->type == QEVENT_MOTION && e->target &&
      (e->target->GetFlags() & QWindow::MOTION_COALESCING)) {
    // A merged motion keeps the older one's place in the queue, ahead of whatever was pushed after
    // it.
    for (int i = 0; i < q.count; i++) {
      QEvent &old = q.ring[Slot(q.readIndex + i)];
      if (old.type == QEVENT_MOTION && old.target == e->target) {
        // The merged event must point where the pointer is now, in the
        // native window too, or a drag reads a stale screen position.
        old.x = e->x, old.y = e->y;
        old.nativeX = e->nativeX, old.nativeY = e->nativeY;
        return;
      }
    }
  }
  q.ring[q.writeIndex] = *e;
  q.writeIndex = Slot(q.writeIndex + 1);
  q.count++;
}

bool QEventPending() {
  QEventPumpMessages();
  return TheQueue().count > 0;
}

void QEventPeek(QEvent *out) {
  Queue &q = TheQueue();
  if (q.count == 0) {
    out->type = QEVENT_NONE;
    return;
  }
  *out = q.ring[q.readIndex];
}

// Without a ring no push could ever end the wait, so it returns QEVENT_NONE at once instead of
// looping.
void QEventNext(QEvent *out) {
  Queue &q = TheQueue();
  if (!q.ring) {
    out->type = QEVENT_NONE;
    return;
  }
  while (q.count == 0) QEventPumpMessages();
  *out = q.ring[q.readIndex];
  q.readIndex = Slot(q.readIndex + 1);
  q.count--;
}

void QEventForget(QWindow *w) {
  Queue &q = TheQueue();
  for (int i = 0; i < q.count; i++) {
    QEvent &e = q.ring[Slot(q.readIndex + i)];
    if (e.target == w) {
      // The entry is blanked where it lies, so the indices and count stay right; the reader still
      // receives it, with no target.
      e.type = QEVENT_FORGOTTEN;
      e.target = nullptr;
    }
  }
}

int QEventCount() { return TheQueue().count; }

int QEventTime() { return TheQueue().timer.GetMilliSeconds(); }
