// "<prefix><n>", as "%s%d" would print it, for the names every part of a car
// gives its parameter node and models when the car is made: a formatted
// print each made a car's construction slower by a tenth.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>

// Cut to fit size bytes with its terminator, like snprintf.
inline void RNumberedName(char *out, size_t size, const char *prefix, int n) {
  if (size == 0) return;
  char digits[12];
  const char *end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  size_t at = 0;
  for (const char *p = prefix; *p && at + 1 < size; p++) out[at++] = *p;
  for (const char *p = digits; p < end && at + 1 < size; p++) out[at++] = *p;
  out[at] = 0;
}
