// Millisecond stopwatch over the system's millisecond tick. Tick differences
// are taken modulo 2^32, so one wrap of the tick between two updates is
// harmless; the elapsed time is a signed 32-bit count of milliseconds.
#pragma once

#include <cstdint>

// The system's monotonic millisecond tick, truncated to 32 bits.
uint32_t QGetTick();
// Replaces the tick source (tests); null restores the system tick. Returns
// the previous source (null for the system tick).
typedef uint32_t (*QTickFunc)();
QTickFunc QSetTickSource(QTickFunc f);

class QTimer {
public:
  QTimer();

  void Reset();     // 0, stopped
  uint32_t Start(); // the tick, or 0 when already running
  void Resume();    // Start without a result
  uint32_t Stop();  // the tick, or 0 when not running
  void Restart();   // Reset, then Start
  int GetMilliSeconds();
  int GetSeconds(); // whole seconds
  void AdjustMilliSeconds(int delta);
  void Update();            // a running timer takes in the ticks since the last update
  uint32_t ResetBaseTick(); // elapsed time kept
  void WaitUntil(int seconds, int milliSeconds); // starts a stopped timer
  int GetTime();                                 // obsolete: reports an error, gives 0

  bool IsRunning() const { return running_; }

private:
  int32_t elapsed_;
  uint32_t baseTick_;
  bool running_;
};
