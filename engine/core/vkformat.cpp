/*
 * Shapes an axis value by mixing a straight line with a cubic curve, and writes integers and
 * millisecond times as display text. vkFormatTime settles its special values first, then picks a
 * layout from the flags.
 */
#include "engine/core/vkformat.h"

#include <cstdio>

float vkApplyLinearity(float x, float linearity) {
  if (linearity <= 1) return x * x * x * (1 - linearity) + linearity * x;
  // c is the share of the straight line: linearity 1.5 and x = 0.5 give 0.875 * 0.5 + 0.5 * 0.5 =
  // 0.6875.
  float c = 2 - linearity;
  if (x >= 0) {
    float r = 1 - x;
    return (1 - r * r * r) * (1 - c) + x * c;
  }
  float r = x + 1;
  return x * c + (1 - c) * (r * r * r - 1);
}

void vkFormatInt(int value, char *out) {
  if (value == -1)
    sprintf(out, "-");
  else
    sprintf(out, "%d", value);
}

void vkFormatTime(int ms, char *out, int flags) {
  // Tested before the negative case, since VKTIME_NONE is itself below 0 and would come out as
  // "-99999L".
  if (ms == VKTIME_NONE) {
    sprintf(out, "-");
    return;
  }
  if (ms < 0) {
    // Widened first: the lowest int has no negative of its own.
    sprintf(out, "-%lldL", -static_cast<long long>(ms));
    return;
  }
  // 3725042 gives h = 1, m = 2, s = 5 and t = 42.
  int h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, t = ms % 1000;
  if (flags & VKTIME_LAP) {
    if (flags & VKTIME_SHORT)
      sprintf(out, "%d:%02d.%03d", m, s, t);
    else
      sprintf(out, "%d.%02d:%02d.%03d", h, m, s, t);
  } else if (flags & VKTIME_CLOCK) {
    if (flags & VKTIME_SHORT)
      sprintf(out, "%02dm %02ds", m, s);
    else
      sprintf(out, "%dh %02dm %02ds", h, m, s);
  } else {
    char sign = (flags & VKTIME_NEGATIVE) ? '-' : '+';
    if (ms >= 3600000)
      sprintf(out, "%c%d.%02d:%02d.%03d", sign, h, m, s, t);
    else if (ms < 60000)
      sprintf(out, "%c%d.%03d", sign, s, t);
    else
      sprintf(out, "%c%d:%02d.%03d", sign, m, s, t);
  }
}

void vkFormatSeconds(float ms, char *out) {
  int whole = int(ms);
  sprintf(out, "%d.%03d", whole / 1000, whole % 1000);
}

void vkFormatGrouped(int n, char *out) {
  if (n <= 1000)
    sprintf(out, "%d", n);
  else
    sprintf(out, "%d %03d", n / 1000, n % 1000);
}
