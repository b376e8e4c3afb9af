// Fixed-capacity append-only arrays. The owner reads items and count
// directly and empties a buffer by setting count to 0.
#pragma once

class QBufferInt {
public:
  explicit QBufferInt(int max);
  ~QBufferInt();
  QBufferInt(const QBufferInt &) = delete;
  QBufferInt &operator=(const QBufferInt &) = delete;

  void Add(int value); // dropped with a warning when full

  int *items;
  int count, max;
};

class QBufferFloat {
public:
  explicit QBufferFloat(int max);
  ~QBufferFloat();
  QBufferFloat(const QBufferFloat &) = delete;
  QBufferFloat &operator=(const QBufferFloat &) = delete;

  void Add(float value); // dropped with a warning when full

  float *items;
  int count, max;
};
