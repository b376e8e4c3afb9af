// The program's one pseudo-random source. Everything that draws a random
// number (camera directors, particles, rain, the renderer's jitter, the
// network delay simulator, shakers, thunder) draws from it, so a run seeded
// the same way with the same inputs repeats exactly. The engine seeds it from
// the clock at start unless a setting or a test gives a seed.
//
// splitmix64 over an atomic word per sequence: any thread may draw without
// a lock, and one thread sees the same sequence for the same seed.
#pragma once

#include <cstdint>

int QRandom();                   // 0 .. 0x7fffffff
void QRandomSeed(uint64_t seed); // both sequences below
void QRandomSeedFromClock();     // the wall clock's nanoseconds
uint64_t QRandomGetState();      // for a determinism check

// The source holds a second sequence from the same seed, for the engine's
// fixed step: while a QRandomStepDraws lives on a thread, QRandom there
// draws from it. So the steps repeat exactly whatever the frame draws
// meanwhile, and on whichever thread they run.
class QRandomStepDraws {
public:
  QRandomStepDraws();
  ~QRandomStepDraws();
  QRandomStepDraws(const QRandomStepDraws &) = delete;
  QRandomStepDraws &operator=(const QRandomStepDraws &) = delete;

private:
  bool outer_;
};
uint64_t QRandomGetStepState();
