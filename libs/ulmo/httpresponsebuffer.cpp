#include "ulmo/httpresponsebuffer.h"

#include "vendax/core/memory.h"

#include <climits>
#include <cstring>

HTTPResponseBuffer::HTTPResponseBuffer() : data(nullptr), length(0), capacity(0), growthFactor(2) {}

HTTPResponseBuffer::~HTTPResponseBuffer() { qfree(data); }

bool HTTPResponseBuffer::Append(const void *bytes, size_t n) {
  if (n > size_t(INT_MAX) - size_t(length) - 1) return false;
  int needed = length + int(n) + 1;
  if (needed > capacity) {
    long long grown = (long long)capacity * growthFactor;
    int newCapacity = grown > needed ? (grown > INT_MAX ? INT_MAX : int(grown)) : needed;
    char *block = static_cast<char *>(qmalloc(size_t(newCapacity)));
    if (!block) return false;
    if (length) memcpy(block, data, size_t(length));
    qfree(data);
    data = block;
    capacity = newCapacity;
  }
  if (n) memcpy(data + length, bytes, n);
  length += int(n);
  data[length] = 0;
  return true;
}

void HTTPResponseBuffer::Empty() {
  length = 0;
  if (data) data[0] = 0;
}
