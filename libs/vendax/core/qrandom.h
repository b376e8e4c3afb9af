// The program's one pseudo-random source. Everything that draws a random
// number (camera directors, particles, rain, the renderer's jitter, the
// network delay simulator, shakers, thunder) draws from it, so a run seeded
// the same way with the same inputs repeats exactly. The engine seeds it from
// the clock at start unless a setting or a test gives a seed.
//
// splitmix64 over one atomic word: any thread may draw without a lock, and
// one thread sees the same sequence for the same seed.
#pragma once

#include <cstdint>

int QRandom(); // 0 .. 0x7fffffff
void QRandomSeed(uint64_t seed);
void QRandomSeedFromClock(); // the wall clock's nanoseconds
uint64_t QRandomGetState();  // for a determinism check
