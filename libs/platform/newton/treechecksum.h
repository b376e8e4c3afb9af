// The check sum that closes a stored tree: 64 bits over every byte before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint64_t NewtonTreeChecksum(const uint8_t *data, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, data + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i + k < n; k++) tail |= uint64_t(data[i + k]) << (8 * k);
  h = (h ^ tail) * 0x100000001B3ull;
  return h ^ (h >> 32);
}
