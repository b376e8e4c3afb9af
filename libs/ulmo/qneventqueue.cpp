/*
 * Stores events by value in a fixed ring. Both indices are equal when the ring is empty and when
 * it is full, so count_ alone tells the two apart.
 */
#include "ulmo/qneventqueue.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

QNEventQueue::QNEventQueue(int itemCount)
    : items_(nullptr), readIndex_(0), writeIndex_(0), count_(0), size_(itemCount) {
  if (size_ < 1) size_ = 1;
  items_ = static_cast<QNNetEvent *>(qcalloc(sizeof(QNNetEvent) * size_t(size_)));
  // With size 0 Put reports a full queue and Get finds nothing, so the null array is never
  // touched.
  if (!items_) size_ = 0;
}

QNEventQueue::~QNEventQueue() { qfree(items_); }

void QNEventQueue::Put(int type, int clientID, int value) {
  if (count_ >= size_) {
    qwarn("QNEventQueue:Put(): queue is full");
    return;
  }
  QNNetEvent &e = items_[writeIndex_];
  e.type = type;
  e.clientID = clientID;
  e.value = value;
  count_++;
  writeIndex_ = (writeIndex_ + 1) % size_;
}

QNNetEvent *QNEventQueue::Get() {
  if (count_ == 0) return nullptr;
  QNNetEvent *e = &items_[readIndex_];
  count_--;
  readIndex_ = (readIndex_ + 1) % size_;
  return e;
}
