#include "ulmo/qnqueue.h"

#include "ulmo/qnet.h"

#include "vendax/core/memory.h"

QNQueue::QNQueue(int aSize) : size(aSize < 0 ? 0 : aSize) {
  entries = static_cast<QNMessage **>(qcalloc(size_t(size > 0 ? size : 1) * sizeof(QNMessage *)));
  if (!entries) qnReportError("QNQueue ctor: out of memory");
}

QNQueue::~QNQueue() { qfree(entries); }
