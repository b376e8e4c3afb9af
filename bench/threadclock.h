// The calling thread's processor time, for ratios of two pieces of work timed
// side by side in one run: on a shared machine a thread that is put aside
// loses wall time that is neither side's doing.
#pragma once

#include <ctime>

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
