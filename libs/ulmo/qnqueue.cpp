/*
 * Allocates and frees the zeroed pointer array; the messages it points to are not freed here.
 */
#include "ulmo/qnqueue.h"

#include "ulmo/qnet.h"

#include "vendax/core/memory.h"

QNQueue::QNQueue(int aSize) : size_(aSize < 0 ? 0 : aSize) {
  // Size 0 still allocates one slot, so a null array always means memory ran out.
  entries_ =
      static_cast<QNMessage **>(qcalloc(size_t(size_ > 0 ? size_ : 1) * sizeof(QNMessage *)));
  if (!entries_) qnReportError("QNQueue ctor: out of memory");
}

QNQueue::~QNQueue() { qfree(entries_); }
