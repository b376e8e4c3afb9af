// A fixed array of message pointers that a channel keeps for its owner.
#pragma once

class QNMessage;

class QNQueue {
public:
  explicit QNQueue(int size); // zeroed; null array when memory runs out
  ~QNQueue();
  QNQueue(const QNQueue &) = delete;
  QNQueue &operator=(const QNQueue &) = delete;

  int GetSize() const { return size_; }
  QNMessage **GetEntries() { return entries_; }

private:
  int size_;
  QNMessage **entries_;
};
