#include "ulmo/qnqueue.h"

#include "ulmo/qnet.h"

#include <cstdlib>

QNQueue::QNQueue(int aSize) : size(aSize < 0 ? 0 : aSize) {
  entries = static_cast<QNMessage **>(calloc(size_t(size > 0 ? size : 1), sizeof(QNMessage *)));
  if (!entries) qnReportError("QNQueue ctor: out of memory");
}

QNQueue::~QNQueue() { free(entries); }
