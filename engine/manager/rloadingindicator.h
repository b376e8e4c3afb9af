// The small busy symbol in a corner of the window that tells the driver
// something is loading: it turns an eighth every 250 ms, with the network
// symbol over it while the work goes over the network. The hosting program
// sets the state; the engine leaves it at 0 (nothing shown).
#pragma once

#include <cstdint>

class QTimer;

class RLoadingIndicator {
public:
  enum { STATE_NONE = 0, STATE_BUSY = 1, STATE_BUSY_NETWORK = 2, STATE_READY = 3 };
  enum : uint32_t { FLAG_SHOWN = 1 };

  RLoadingIndicator(); // images, loading.indicator_pos, the timer
  ~RLoadingIndicator();
  RLoadingIndicator(const RLoadingIndicator &) = delete;
  RLoadingIndicator &operator=(const RLoadingIndicator &) = delete;

  void Paint();
  // Degrees the busy image is turned at this timer reading (ms).
  static int GetBusyAngle(int ms) { return (ms / 250) % 8 * 45; }

  uint32_t flags = FLAG_SHOWN;
  int busyImage = 0, readyImage = 0, networkImage = 0;
  int32_t rect[4] = {0, 0, 100, 100}; // x, y (from the top), width, height; virtual units
  int32_t state = STATE_NONE;
  QTimer *timer;
};
