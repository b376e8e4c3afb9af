// Test data for the archive tests: deterministic noise, text and runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

// Two digits per byte, high half first, so the byte 0x4F gives "4f".
inline std::string Hex(const std::vector<uint8_t> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Same seed, same bytes on every machine.
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // Xorshift never leaves a state of zero; the added 1 lets seed 0 start from 1.
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x >> 24);
  }
  return v;
}

inline std::vector<uint8_t> TextBytes(size_t n, uint32_t seed) {
  static const char *words[] = {"car ", "track ", "wheel ", "tyre ", "gear ", "brake ",
                                "lap\n", "speed=", "120 ", "rpm ", "# comment\n", "pit "};
  // The shortest word has four characters, so n / 3 + 1 picks last for n bytes without repeating.
  std::vector<uint8_t> noise = RandomBytes(n / 3 + 1, seed);
  std::vector<uint8_t> v;
  v.reserve(n + 16);
  for (size_t i = 0; v.size() < n; i++) {
    for (const char *w = words[noise[i % noise.size()] % 12]; *w; w++) v.push_back(uint8_t(*w));
  }
  // The last word may run past n; the excess is cut off.
  v.resize(n);
  return v;
}

// Text, zeros, a run and noise in turn.
inline std::vector<uint8_t> MixedBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> text = TextBytes(n, seed), noise = RandomBytes(n, seed + 7);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    // Blocks of 700 bytes: text from 0, zeros from 700, the run from 1400, noise from 2100, text
    // again from 2800.
    switch ((i / 700) % 4) {
    case 0: v[i] = text[i]; break;
    case 1: v[i] = 0; break;
    // The letter depends on the position: byte 1400 is 'x', byte 7000 is 'y'.
    case 2: v[i] = uint8_t('x' + (i / 5000) % 3); break;
    default: v[i] = noise[i]; break;
    }
  }
  return v;
}

} // namespace vtest
