/*
 * Keeps the elapsed milliseconds as a running sum: Update adds the ticks since baseTick_ and moves
 * baseTick_ up to now, so no tick counts twice. GetMilliSeconds, GetSeconds and Stop go through
 * Update, while Start takes a fresh base, which leaves out the time spent stopped. The ticks come
 * from the steady clock or from a replacement function that serves every timer.
 */
#include "vendax/core/qtimer.h"

#include "vendax/core/log.h"
#include "vendax/core/qsleep.h"

#include <atomic>
#include <chrono>

namespace {

uint32_t systemTick() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return uint32_t(ms.count());
}

std::atomic<QTickFunc> tickSource{nullptr};

} // namespace

uint32_t QGetTick() {
  QTickFunc f = tickSource.load();
  return f ? f() : systemTick();
}

QTickFunc QSetTickSource(QTickFunc f) { return tickSource.exchange(f); }

QTimer::QTimer() : elapsed_(0), baseTick_(QGetTick()), running_(false) {}

void QTimer::Reset() {
  elapsed_ = 0;
  running_ = false;
  baseTick_ = QGetTick();
}

uint32_t QTimer::Start() {
  if (running_) return 0;
  baseTick_ = QGetTick();
  running_ = true;
  return baseTick_;
}

void QTimer::Resume() { Start(); }

uint32_t QTimer::Stop() {
  if (!running_) return 0;
  Update();
  running_ = false;
  return baseTick_;
}

void QTimer::Restart() {
  Reset();
  Start();
}

void QTimer::Update() {
  if (!running_) return;
  uint32_t now = QGetTick();
  // Unsigned arithmetic keeps the modulo 2^32 differences well defined.
  elapsed_ = int32_t(uint32_t(elapsed_) + (now - baseTick_));
  baseTick_ = now;
}

int QTimer::GetMilliSeconds() {
  Update();
  return elapsed_;
}

int QTimer::GetSeconds() { return GetMilliSeconds() / 1000; }

void QTimer::AdjustMilliSeconds(int delta) {
  elapsed_ = int32_t(uint32_t(elapsed_) + uint32_t(delta));
}

// On a running timer the ticks since the last Update are dropped, not added.
uint32_t QTimer::ResetBaseTick() {
  baseTick_ = QGetTick();
  return baseTick_;
}

void QTimer::WaitUntil(int seconds, int milliSeconds) {
  if (!running_) Start();
  // Measured on the total elapsed time, earlier runs included: with 1500 ms already counted,
  // WaitUntil(2, 0) waits about 500 more.
  int64_t until = int64_t(seconds) * 1000 + milliSeconds;
  for (;;) {
    Update();
    if (elapsed_ >= until) return;
    QUSleep(1); // gives up the rest of the time slice
  }
}

int QTimer::GetTime() {
  qerr("QTimer::GetTime() called; is OBSOLETE");
  return 0;
}
