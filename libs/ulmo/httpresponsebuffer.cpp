/*
 * Collects body bytes in one growing block that is reused after Empty, which keeps the capacity.
 */
#include "ulmo/httpresponsebuffer.h"

#include "vendax/core/memory.h"

#include <climits>
#include <cstring>

HTTPResponseBuffer::HTTPResponseBuffer()
    : data_(nullptr), length_(0), capacity_(0), growthFactor_(2) {}

HTTPResponseBuffer::~HTTPResponseBuffer() { qfree(data_); }

bool HTTPResponseBuffer::Append(const void *bytes, size_t n) {
  // Length plus the 0 byte must fit an int. The length stays below INT_MAX, so this subtraction
  // can't wrap.
  if (n > size_t(INT_MAX) - size_t(length_) - 1) return false;
  int needed = length_ + int(n) + 1;
  if (needed > capacity_) {
    // Five bytes into an empty buffer need 6 and get 6; three more need 9 and get 12.
    long long grown = (long long)capacity_ * growthFactor_;
    int newCapacity = grown > needed ? (grown > INT_MAX ? INT_MAX : int(grown)) : needed;
    char *block = static_cast<char *>(qmalloc(size_t(newCapacity)));
    if (!block) return false;
    if (length_) memcpy(block, data_, size_t(length_));
    qfree(data_);
    data_ = block;
    capacity_ = newCapacity;
  }
  if (n) memcpy(data_ + length_, bytes, n);
  length_ += int(n);
  data_[length_] = 0;
  return true;
}

void HTTPResponseBuffer::Empty() {
  length_ = 0;
  if (data_) data_[0] = 0;
}
