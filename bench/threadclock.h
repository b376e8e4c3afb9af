// The calling thread's processor time, for ratios of two pieces of work timed
// side by side in one run: on a shared machine a thread that is put aside
// loses wall time that is neither side's doing.
#pragma once

#include <ctime>

inline double ClockSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double ThreadSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Every thread of the process: work the frames hand to other threads counts.
inline double ProcessSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
