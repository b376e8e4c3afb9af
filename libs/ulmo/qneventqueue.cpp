#include "ulmo/qneventqueue.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

QNEventQueue::QNEventQueue(int size_) : items(nullptr), readIndex(0), writeIndex(0), count(0), size(size_) {
  if (size < 1) size = 1;
  items = static_cast<QNNetEvent *>(qcalloc(sizeof(QNNetEvent) * size_t(size)));
  if (!items) size = 0;
}

QNEventQueue::~QNEventQueue() { qfree(items); }

void QNEventQueue::Put(int type, int clientID, int value) {
  if (count >= size) {
    qwarn("QNEventQueue:Put(): queue is full");
    return;
  }
  QNNetEvent &e = items[writeIndex];
  e.type = type;
  e.clientID = clientID;
  e.value = value;
  count++;
  writeIndex = (writeIndex + 1) % size;
}

QNNetEvent *QNEventQueue::Get() {
  if (count == 0) return nullptr;
  QNNetEvent *e = &items[readIndex];
  count--;
  readIndex = (readIndex + 1) % size;
  return e;
}
