#include "vendax/core/qrandom.h"

#include <atomic>
#include <chrono>

namespace {

constexpr uint64_t GOLDEN = 0x9e3779b97f4a7c15ULL;
std::atomic<uint64_t> state{0x853c49e6748fea9bULL};

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

} // namespace

int QRandom() {
  uint64_t s = state.fetch_add(GOLDEN, std::memory_order_relaxed) + GOLDEN;
  return int(Mix(s) >> 33);
}

void QRandomSeed(uint64_t seed) { state.store(seed, std::memory_order_relaxed); }

void QRandomSeedFromClock() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  QRandomSeed(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

uint64_t QRandomGetState() { return state.load(std::memory_order_relaxed); }
