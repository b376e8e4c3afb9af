#include "vaska/toolkit/prandom.h"

#include <atomic>

namespace {

// splitmix64: one atomic add per draw, so every thread may draw without a
// lock and a single thread sees the same sequence for the same seed.
std::atomic<uint64_t> state{0x853c49e6748fea9bULL};

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

} // namespace

int PRandom() {
  uint64_t s =
      state.fetch_add(0x9e3779b97f4a7c15ULL, std::memory_order_relaxed) + 0x9e3779b97f4a7c15ULL;
  return int(Mix(s) >> 33);
}

void PSeedRandom(uint64_t seed) { state.store(seed, std::memory_order_relaxed); }
