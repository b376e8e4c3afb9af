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
  int GetCount() const { return count_.load(); }
  int p(); // not available

private:
  pthread_mutex_t lock_;
  pthread_cond_t cond_;
  bool ok_;   // both made
  int value_; // the semaphore's count, under lock
  int maximum_;
  std::atomic<int> count_; // decreased by each wait, previous value + 1 after a signal
};
