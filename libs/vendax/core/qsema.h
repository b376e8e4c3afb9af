// A counting semaphore with a maximum, for one thread waiting on another.
#pragma once

#include <atomic>
#include <pthread.h>

class QSema {
public:
  QSema(int maximum, int initial);
  ~QSema();
  QSema(const QSema &) = delete;
  QSema &operator=(const QSema &) = delete;

  // ms 0 waits without limit, -1 only polls, any other value waits that
  // long. True when the semaphore was taken.
  bool Wait(int ms);
  void Signal(); // a signal beyond the maximum is dropped
  int GetCount() const { return count.load(); }
  int p(); // not available

private:
  pthread_mutex_t lock;
  pthread_cond_t cond;
  bool ok;   // both made
  int value; // the semaphore's count, under lock
  int maximum;
  std::atomic<int> count; // decreased by each wait, previous value + 1 after a signal
};
