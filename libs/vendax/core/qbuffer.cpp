/*
 * Allocates int or float storage once in the constructor and frees it in the destructor; Add fills
 * it in order until count reaches max.
 */
#include "vendax/core/qbuffer.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

QBufferInt::QBufferInt(int max_) : items(nullptr), count(0), max(max_ > 0 ? max_ : 0) {
  if (max) items = static_cast<int *>(qcalloc(sizeof(int) * size_t(max)));
  // After a failed allocation max is 0 too, so Add sees a full buffer and does not write through
  // null.
  if (!items) max = 0;
}

QBufferInt::~QBufferInt() { qfree(items); }

void QBufferInt::Add(int value) {
  if (count >= max) {
    qwarn("QBufferInt:Add(); buffer is full!");
    return;
  }
  items[count++] = value;
}

QBufferFloat::QBufferFloat(int max_) : items(nullptr), count(0), max(max_ > 0 ? max_ : 0) {
  if (max) items = static_cast<float *>(qcalloc(sizeof(float) * size_t(max)));
  if (!items) max = 0;
}

QBufferFloat::~QBufferFloat() { qfree(items); }

void QBufferFloat::Add(float value) {
  if (count >= max) {
    qwarn("QBufferFloat:Add(); buffer is full!");
    return;
  }
  items[count++] = value;
}
