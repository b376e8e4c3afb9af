// The body of an HTTP response as it arrives: bytes from qmalloc, always
// followed by a 0 byte that the length leaves out, so it reads as text.
#pragma once

#include <cstddef>

class HTTPResponseBuffer {
public:
  HTTPResponseBuffer();
  ~HTTPResponseBuffer();
  HTTPResponseBuffer(const HTTPResponseBuffer &) = delete;
  HTTPResponseBuffer &operator=(const HTTPResponseBuffer &) = delete;

  // Grows to the larger of what is needed and twice the capacity. False
  // when it can't: the buffer stays as it was and the bytes are dropped.
  bool Append(const void *bytes, size_t n);
  void Empty(); // length 0, first byte 0

  const char *GetData() const { return data_ ? data_ : ""; }
  int GetLength() const { return length_; }
  int GetCapacity() const { return capacity_; }

private:
  char *data_;
  int length_;
  int capacity_;
  int growthFactor_;
};
