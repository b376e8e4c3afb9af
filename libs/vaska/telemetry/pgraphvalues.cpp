/*
 * Maps a run or lap index to a fixed colour and turns millisecond counts into display text.
 */
#include "vaska/telemetry/pgraphvalues.h"

#include "vendax/core/qcolor.h"

#include <cstdio>

void PGetRunColor(int index, QColor &color) {
  switch (index % 4) {
    case 0:
      color.SetRGBA(128, 128, 255, 255);
      break;
    case 1:
      color.SetRGBA(255, 0, 0, 255);
      break;
    case 2:
      color.SetRGBA(0, 200, 0, 255);
      break;
    case 3:
      color.SetRGBA(0, 192, 192, 255);
      break;
    default:
      // The remainder keeps the sign of the index, so -3 lands here while -4 gives 0.
      color.SetRGBA(50, 50, 50, 255);
      break;
  }
}

// The buffers hold 16 bytes: the widest int time, "-35791:-23.-648", fits.
void PFormatLapTime(int ms, char *buf) {
  if (ms == 0)
    snprintf(buf, 16, "incomplete");
  else
    snprintf(buf, 16, "%d:%02d.%03d", ms / 60000, ms % 60000 / 1000, ms % 1000);
}

// 12345 ms gives "12.34"; minutes are not split off, so 83456 ms gives "83.45".
void PFormatSectorTime(int ms, char *buf) {
  if (ms == 0)
    snprintf(buf, 16, "-");
  else
    snprintf(buf, 16, "%d.%02d", ms / 1000, ms % 1000 / 10);
}
