/*
 * Draws pseudo-random numbers by advancing a shared 64-bit counter by a fixed amount and mixing
 * its bits. A per-thread flag, set while a QRandomStepDraws object lives, picks a second counter,
 * so draws of one kind don't shift the sequence of the other. Seeding sets both.
 */
#include "vendax/core/qrandom.h"

#include <atomic>
#include <chrono>

namespace {

constexpr uint64_t GOLDEN = 0x9e3779b97f4a7c15ULL;
// The step's sequence starts this far from the program's.
constexpr uint64_t STEP_OFFSET = 0x6a09e667f3bcc909ULL;
std::atomic<uint64_t> state{0x853c49e6748fea9bULL};
std::atomic<uint64_t> stepState{0x853c49e6748fea9bULL ^ STEP_OFFSET};
thread_local bool inStep = false;

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

} // namespace

int QRandom() {
  std::atomic<uint64_t> &word = inStep ? stepState : state;
  // fetch_add returns the value before the addition, so GOLDEN is added again to get this draw's
  // own state, even when threads draw at once.
  uint64_t s = word.fetch_add(GOLDEN, std::memory_order_relaxed) + GOLDEN;
  // The top 31 bits remain, so the result runs from 0 to 2147483647.
  return int(Mix(s) >> 33);
}

void QRandomSeed(uint64_t seed) {
  state.store(seed, std::memory_order_relaxed);
  stepState.store(seed ^ STEP_OFFSET, std::memory_order_relaxed);
}

// The former flag is kept, so an inner object's end leaves an outer one in force.
QRandomStepDraws::QRandomStepDraws() : outer_(inStep) { inStep = true; }
QRandomStepDraws::~QRandomStepDraws() { inStep = outer_; }

uint64_t QRandomGetStepState() { return stepState.load(std::memory_order_relaxed); }

void QRandomSeedFromClock() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  QRandomSeed(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

uint64_t QRandomGetState() { return state.load(std::memory_order_relaxed); }
