// Absolute time-outs for the timed waits of mutexes and semaphores.
#pragma once

#include <ctime>

// The monotonic clock's time ms milliseconds from now.
inline timespec QDeadlineAfter(int ms) {
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += long(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000L;
  }
  return until;
}
