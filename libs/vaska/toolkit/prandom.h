// The physics library's one pseudo-random source. Shakers, faders and the
// thunder draw from it instead of the C library's rand, so that a test (or a
// replay) can seed it and get the same run again.
#pragma once

#include <cstdint>

int PRandom(); // 0 .. 0x7fffffff
void PSeedRandom(uint64_t seed);
