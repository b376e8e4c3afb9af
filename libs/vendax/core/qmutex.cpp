#include "vendax/core/qmutex.h"

#include "vendax/core/deadline.h"
#include "vendax/core/log.h"

#include <cerrno>
#include <ctime>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

QMutex::QMutex(bool initiallyOwned) : handle_(new pthread_mutex_t) {
  pthread_mutexattr_t attr;
  bool ok = pthread_mutexattr_init(&attr) == 0;
  ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
       pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
       pthread_mutex_init(handle_, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (!ok) {
    delete handle_;
    handle_ = nullptr;
    qwarn("QMutex: can't create mutex");
    return;
  }
  if (initiallyOwned) Lock(-1);
}

QMutex::~QMutex() {
  if (!handle_) return;
  pthread_mutex_destroy(handle_);
  delete handle_;
}

bool QMutex::Lock(int ms) {
  int rc;
  if (!handle_) {
    rc = EINVAL;
  } else if (ms < 0) {
    rc = pthread_mutex_lock(handle_);
  } else {
    timespec until = QDeadlineAfter(ms);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not see this call; told of it as a lock that
    // may fail, it knows who holds the mutex when it is unlocked.
    __tsan_mutex_pre_lock(handle_, __tsan_mutex_try_lock);
    rc = pthread_mutex_clocklock(handle_, CLOCK_MONOTONIC, &until);
    const bool held = rc == 0 || rc == EOWNERDEAD;
    __tsan_mutex_post_lock(handle_,
                           __tsan_mutex_try_lock | (held ? 0 : __tsan_mutex_try_lock_failed), 0);
#else
    rc = pthread_mutex_clocklock(handle_, CLOCK_MONOTONIC, &until);
#endif
  }
  if (rc == 0) return true;
  if (rc == EOWNERDEAD) {
    // The owner ended while holding it; what it guarded is the caller's to
    // check, the mutex itself is usable again.
    pthread_mutex_consistent(handle_);
    return true;
  }
  if (rc == ETIMEDOUT) return false;
  qwarn("QMutex:Lock(); WAIT_FAILED");
  return false;
}

bool QMutex::Unlock() {
  int rc = handle_ ? pthread_mutex_unlock(handle_) : EINVAL;
  if (rc == 0) return true;
  qwarn("QMutex:Unlock(); failed (error #%d)", rc);
  return false;
}
