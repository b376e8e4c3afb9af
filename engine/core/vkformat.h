// Shaping input values and writing times and numbers as the race displays
// and results pages show them. Output buffers are the caller's; 32 bytes
// hold every form.
#pragma once

// x in -1..1 shaped by linearity 0..2: 0 cubic, 1 linear, 2 inverse cubic.
float vkApplyLinearity(float x, float linearity);

enum {
  VKTIME_LAP = 0x1,      // "%d.%02d:%02d.%03d" (h, m, s, ms)
  VKTIME_CLOCK = 0x2,    // "%dh %02dm %02ds"
  VKTIME_SHORT = 0x4,    // without the hours
  VKTIME_NEGATIVE = 0x8, // a difference written with '-'
};
enum { VKTIME_NONE = -99999 }; // no time: "-"

void vkFormatInt(int value, char *out);          // "-" for -1
void vkFormatTime(int ms, char *out, int flags); // below 0: laps down ("-3L")
void vkFormatSeconds(float ms, char *out);       // "%d.%03d"
void vkFormatGrouped(int n, char *out);          // "12 345" above 1000
