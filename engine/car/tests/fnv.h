// 64-bit FNV-1a over the raw bytes of values: the tests' state hashes.
#pragma once

#include <cstddef>
#include <cstdint>

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  template <class T> void Add(const T &v) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&v);
    for (size_t i = 0; i < sizeof v; i++) h = (h ^ p[i]) * 1099511628211ull;
  }
};
