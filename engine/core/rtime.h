// The engine's one clock. Simulated time is a count of milliseconds that
// moves only in fixed 1 ms steps; real time is a millisecond stopwatch times
// the real-time scale. The frame driver and the physics thread step until
// simulated time reaches real time, so pausing means stopping the stopwatch.
//
// The stopwatch is a QTimer: it reads the base library's tick, which a test
// host replaces with a manual clock (QSetTickSource).
//
// Threads: the physics thread is the only writer of simulated time; the
// main thread reads it and may stop and start the stopwatch while the
// physics thread reads real time. Each time is one atomic 32-bit word; the
// stopwatch is read and changed under a lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class QFile;
class QInfo;
class QTimer;

class RTime {
public:
  enum { STATE_BYTES = 8 }; // the state record: simulated time, last frame time

  // Reads controls.time_input, controls.time_output and ai.time_per_update
  // from settings (the main settings of RCTX when null; defaults without any).
  explicit RTime(QInfo *settings = nullptr);
  ~RTime();
  RTime(const RTime &) = delete;
  RTime &operator=(const RTime &) = delete;

  void SetSpan(int ms); // only 1 is valid; the step stays 1 ms whatever is asked
  int GetSpan() const { return stepMilliseconds_; }
  float GetSpanSeconds() const { return stepSeconds_; }

  int GetRealTime();                  // stopwatch ms x scale, truncated
  void SetRealTimeScale(float scale); // real time stays continuous; the clock runs after
  float GetRealTimeScale() const { return realTimeScale_.load(std::memory_order_relaxed); }
  void Start(); // from the elapsed time it holds
  void Stop();
  bool IsRunning() const;
  void Reset(); // stopwatch stopped at 0; all times 0

  int GetSimTime() const { return simTime_.load(std::memory_order_relaxed); }
  void AddSimTime(int ms); // and the network clock follows
  int GetLastFrameTime() const { return lastFrameTime_.load(std::memory_order_relaxed); }
  void SetLastFrameTime(int t) { lastFrameTime_.store(t, std::memory_order_relaxed); }
  float MarkFrame(); // seconds since the previous mark
  int GetServerTime() const;

  bool SaveState(QFile *f) const; // always true; the caller checks the file
  bool LoadState(QFile *f);

  int GetControlInputPeriod() const { return inputPeriod_; }
  int GetControlOutputPeriod() const { return outputPeriod_; }
  float GetControlInputSeconds() const { return inputSeconds_; }
  float GetControlOutputSeconds() const { return outputSeconds_; }
  int GetNextAIUpdate() const { return nextAIUpdate_; }
  void SetNextAIUpdate(int t) { nextAIUpdate_ = t; }
  int GetAIUpdateInterval() const { return aiUpdateInterval_; }
  QTimer *GetTimer() const { return timer_; } // not for a second thread

private:
  float stepSeconds_ = 0.001f;
  int32_t stepMilliseconds_ = 1;
  QTimer *timer_;
  mutable std::mutex timerLock_; // the stopwatch, the scale with it
  int32_t inputPeriod_ = 10, outputPeriod_ = 10;
  float inputSeconds_ = 0.01f, outputSeconds_ = 0.01f;
  std::atomic<float> realTimeScale_{1.0f};
  std::atomic<int32_t> simTime_{0};
  std::atomic<int32_t> lastFrameTime_{0};
  int32_t mark_ = 0, previousMark_ = 0;
  int32_t nextAIUpdate_ = 0;
  int32_t aiUpdateInterval_ = 10;
};

// A stopwatch of simulated time (the cars' reset assists). Its owner stops it
// by clearing the running flag.
// The engine clock's simulated time in ms; 0 while there is no clock.
int RSimNow();

class RSimStopwatch {
public:
  enum { RUNNING = 0x1 };
  void Start();        // a running watch keeps its start time
  int Elapsed() const; // running: now - start; stopped: stop - start

  int32_t flags = 0;
  int32_t startTime = 0;
  int32_t stopTime = 0;
};
