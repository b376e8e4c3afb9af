// Counts every allocation of the test binary that includes it (in exactly one
// of its sources): a step that must allocate nothing is checked by the count
// before and after. Every form that pairs with the plain delete comes from
// malloc too, so libraries in the binary (the GL driver's compiler) free
// what they made.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace vtest {
inline std::atomic<long> allocations{0};
}

void *operator new(size_t n) {
  vtest::allocations++;
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new(size_t n, const std::nothrow_t &) noexcept {
  vtest::allocations++;
  return std::malloc(n ? n : 1);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
