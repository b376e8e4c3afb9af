/*
 * Sleeps for milliseconds, carrying on after a signal with the time nanosleep reports as left.
 */
#include "vendax/core/qsleep.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

void QSleep(int ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {}
}

void QUSleep(int us) { QSleep(us / 1000); }
