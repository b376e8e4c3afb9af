/*
 * Keeps the count in value_ under a mutex, and lets waiters sleep on a condition variable until
 * Signal raises it. Wait takes one unit once value_ is above zero. If the mutex or the condition
 * could not be made, Wait returns false and Signal does nothing.
 */
#include "vendax/core/qsema.h"

#include "vendax/core/deadline.h"
#include "vendax/core/log.h"

#include <cerrno>
#include <ctime>

QSema::QSema(int maximum, int initial) : ok_(false), value_(0), maximum_(maximum), count_(0) {
  if (maximum_ < 1) maximum_ = 1;
  value_ = initial < 0 ? 0 : initial > maximum_ ? maximum_ : initial;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // The timed wait measures its deadline on this clock, which a change of the wall clock doesn't
  // move.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  bool mutexOk = pthread_mutex_init(&lock_, nullptr) == 0;
  bool condOk = pthread_cond_init(&cond_, &attr) == 0;
  pthread_condattr_destroy(&attr);
  ok_ = mutexOk && condOk;
  if (!ok_) {
    if (mutexOk) pthread_mutex_destroy(&lock_);
    if (condOk) pthread_cond_destroy(&cond_);
  }
}

QSema::~QSema() {
  if (!ok_) return;
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&lock_);
}

bool QSema::Wait(int ms) {
  if (!ok_) return false;
  timespec until;
  bool forever = ms == 0 || ms < -1;
  if (ms > 0) {
    until = QDeadlineAfter(ms);
  }
  if (pthread_mutex_lock(&lock_) != 0) return false;
  int rc = 0;
  // A condition variable can wake without a signal, so value_ is tested after each wake. The
  // deadline is absolute, so waiting again doesn't lengthen it.
  while (value_ == 0 && rc == 0) {
    if (ms == -1)
      rc = ETIMEDOUT;
    else if (forever)
      rc = pthread_cond_wait(&cond_, &lock_);
    else
      rc = pthread_cond_timedwait(&cond_, &lock_, &until);
  }
  // A wait that failed did not take the semaphore: false, count unchanged.
  bool taken = value_ > 0;
  if (taken) {
    value_--;
    count_--;
  }
  pthread_mutex_unlock(&lock_);
  return taken;
}

void QSema::Signal() {
  if (!ok_ || pthread_mutex_lock(&lock_) != 0) return;
  if (value_ < maximum_) {
    count_ = value_ + 1;
    value_++;
    pthread_cond_signal(&cond_);
  }
  pthread_mutex_unlock(&lock_);
}

int QSema::p() {
  qwarn("QSema::p() NYI on WIN32/Linux/Apple\n");
  return -1;
}
