// Counts every allocation of the benchmark program that includes it (once,
// in its one source): a step that must allocate nothing shows 0 a call.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> benchAllocations{0};

// g++ can't see that these frees pair with this new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t n) {
  benchAllocations++;
  if (void *p = malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
