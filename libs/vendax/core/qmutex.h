// A recursive mutex with a timed lock. The owning thread may lock it again
// and unlocks it once per successful lock. When an owner ends while holding
// it, the next locker gets it as if it had been unlocked.
#pragma once

#include <pthread.h>

class QMutex {
public:
  explicit QMutex(bool initiallyOwned = false);
  ~QMutex();
  QMutex(const QMutex &) = delete;
  QMutex &operator=(const QMutex &) = delete;

  // Waits up to ms milliseconds (-1: for ever). False when the time ran
  // out, or with a warning when the wait itself failed.
  bool Lock(int ms = -1);
  // Releases one level; false with a warning when the caller is no owner.
  bool Unlock();

private:
  pthread_mutex_t *handle_; // null when creation failed
};
