// Ring of connection events a server hands to its user.
#pragma once

struct QNNetEvent {
  enum { CONNECT = 1, DISCONNECT = 2 };
  int type;
  int clientID;
  int value; // always 0 from the server
};

class QNEventQueue {
public:
  explicit QNEventQueue(int size);
  ~QNEventQueue();
  QNEventQueue(const QNEventQueue &) = delete;
  QNEventQueue &operator=(const QNEventQueue &) = delete;

  void Put(int type, int clientID, int value); // a full queue drops the event with a warning
  // The oldest waiting event, taken out; null when none waits. The pointer
  // stays valid until a later Put reuses its slot.
  QNNetEvent *Get();
  int GetCount() const { return count_; }
  int GetSize() const { return size_; }

private:
  QNNetEvent *items_;
  int readIndex_;
  int writeIndex_;
  int count_;
  int size_;
};
