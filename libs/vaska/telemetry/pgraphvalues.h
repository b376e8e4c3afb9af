// Small values the data analyser shows: the colour that tells runs and laps
// apart, and the texts of lap and sector times.
#pragma once

class QColor;

// By index modulo 4: light blue, red, green, cyan; dark grey for a negative
// index that is not a multiple of 4. Alpha 255.
void PGetRunColor(int index, QColor &color);
// "m:ss.mmm", or "incomplete" for 0. buf holds at least 16 bytes.
void PFormatLapTime(int ms, char *buf);
// "s.hh" (hundredths cut), or "-" for 0. buf holds at least 16 bytes.
void PFormatSectorTime(int ms, char *buf);
