#include "vendax/core/qsema.h"

#include "vendax/core/deadline.h"
#include "vendax/core/log.h"

#include <cerrno>
#include <ctime>

QSema::QSema(int maximum_, int initial) : ok(false), value(0), maximum(maximum_), count(0) {
  if (maximum < 1) maximum = 1;
  value = initial < 0 ? 0 : initial > maximum ? maximum : initial;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  bool mutexOk = pthread_mutex_init(&lock, nullptr) == 0;
  bool condOk = pthread_cond_init(&cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  ok = mutexOk && condOk;
  if (!ok) {
    if (mutexOk) pthread_mutex_destroy(&lock);
    if (condOk) pthread_cond_destroy(&cond);
  }
}

QSema::~QSema() {
  if (!ok) return;
  pthread_cond_destroy(&cond);
  pthread_mutex_destroy(&lock);
}

bool QSema::Wait(int ms) {
  if (!ok) return false;
  timespec until;
  bool forever = ms == 0 || ms < -1;
  if (ms > 0) {
    until = QDeadlineAfter(ms);
  }
  if (pthread_mutex_lock(&lock) != 0) return false;
  int rc = 0;
  while (value == 0 && rc == 0) {
    if (ms == -1)
      rc = ETIMEDOUT;
    else if (forever)
      rc = pthread_cond_wait(&cond, &lock);
    else
      rc = pthread_cond_timedwait(&cond, &lock, &until);
  }
  // A wait that failed did not take the semaphore: false, count unchanged.
  bool taken = value > 0;
  if (taken) {
    value--;
    count--;
  }
  pthread_mutex_unlock(&lock);
  return taken;
}

void QSema::Signal() {
  if (!ok || pthread_mutex_lock(&lock) != 0) return;
  if (value < maximum) {
    count = value + 1;
    value++;
    pthread_cond_signal(&cond);
  }
  pthread_mutex_unlock(&lock);
}

int QSema::p() {
  qwarn("QSema::p() NYI on WIN32/Linux/Apple\n");
  return -1;
}
