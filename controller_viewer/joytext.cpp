/*
 * Converts state values and pressed buttons to text, and typed text to an index, without shared
 * state.
 */
#include "joytext.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

std::string JoyValueText(int32_t value) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%ld", long(value));
  return buf;
}

std::string JoyPovText(uint32_t pov) { return JoyValueText(int32_t(pov)); }

std::string JoyButtonsText(const JoyState &state) {
  std::string text;
  char buf[16];
  for (int n = 0; n < 32; n++) {
    if (!(state.rgbButtons[n] & JOY_BUTTON_DOWN)) continue;
    snprintf(buf, sizeof(buf), "%d ", n);
    text += buf;
  }
  return text.empty() ? "none pressed" : text;
}

int JoyParseIndex(const char *text) {
  long v = strtol(text, nullptr, 10);
  // Where long is wider than int, 3000000000 becomes 2147483647; strtol itself stops at the limits
  // of long.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}
