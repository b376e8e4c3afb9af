/*
 * Keeps two clocks side by side: simulated time, an atomic count that AddSimTime raises, and real
 * time, worked out on request from a stopwatch and a scale. The methods that start, stop, read or
 * rescale the stopwatch hold timerLock_, so GetRealTime never pairs an old elapsed time with a new
 * scale. SaveState and LoadState carry simulated time and the last frame time, not the stopwatch.
 * RSimNow and RSimStopwatch reach the clock through RCTX->time and take 0 as the present time when
 * it is null.
 */
#include "engine/core/rtime.h"

#include "engine/core/rcontext.h"
#include "ulmo/qnet.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

RTime::RTime(QInfo *settings) : timer_(new QTimer) {
  timer_->Reset();
  QInfo *info = settings ? settings : RCTX->info;
  if (info) {
    inputPeriod_ = info->GetInt("controls.time_input", 10);
    outputPeriod_ = info->GetInt("controls.time_output", 10);
    aiUpdateInterval_ = info->GetInt("ai.time_per_update", 10);
  }
  inputSeconds_ = float(inputPeriod_) / 1000.0f;
  outputSeconds_ = float(outputPeriod_) / 1000.0f;
}

RTime::~RTime() { delete timer_; }

void RTime::SetSpan(int ms) {
  if (ms != 1)
    qerr("RTime:SetSpan(); Velkor is compiled using VK_FIXED_1000HZ, can only use 1 ms/step");
  stepMilliseconds_ = 1;
  stepSeconds_ = 0.001f;
}

int RTime::GetRealTime() {
  std::lock_guard<std::mutex> lock(timerLock_);
  return int(double(timer_->GetMilliSeconds()) * GetRealTimeScale());
}

void RTime::SetRealTimeScale(float scale) {
  if (scale < 0.00001f) {
    qwarn("RTime:SetRealTimeScale(%.2f); scale too low", double(scale));
    return;
  }
  std::lock_guard<std::mutex> lock(timerLock_);
  // Worked out here because GetRealTime() would take timerLock_ a second time, and std::mutex is
  // not recursive. With 500 ms on the stopwatch, going from scale 2 to 0.5 gives real = 1000 and
  // unscaled = 2000, and 2000 x 0.5 is 1000 again.
  int real = int(double(timer_->GetMilliSeconds()) * GetRealTimeScale());
  int unscaled = int(double(real) / scale);
  timer_->Reset();
  timer_->AdjustMilliSeconds(unscaled);
  timer_->Start();
  realTimeScale_ = scale;
}

void RTime::Start() {
  std::lock_guard<std::mutex> lock(timerLock_);
  timer_->Start();
}

void RTime::Stop() {
  std::lock_guard<std::mutex> lock(timerLock_);
  timer_->Stop();
}

bool RTime::IsRunning() const {
  std::lock_guard<std::mutex> lock(timerLock_);
  return timer_->IsRunning();
}

void RTime::Reset() {
  std::lock_guard<std::mutex> lock(timerLock_);
  timer_->Reset();
  // The scale and the periods read from the settings survive a reset.
  simTime_ = 0;
  lastFrameTime_ = 0;
  mark_ = previousMark_ = 0;
  nextAIUpdate_ = 0;
}

void RTime::AddSimTime(int ms) {
  // fetch_add returns the value before the addition, so ms is added once more to get the new time.
  int now = simTime_.fetch_add(ms, std::memory_order_relaxed) + ms;
  // Network time stamps follow simulated time once the engine steps.
  if (qnGetClock()) qnSetTime(now);
}

float RTime::MarkFrame() {
  previousMark_ = mark_;
  mark_ = GetSimTime();
  return float(mark_ - previousMark_) * 0.001f;
}

int RTime::GetServerTime() const { return GetSimTime() - RCTX->GetServerClockOffset(); }

bool RTime::SaveState(QFile *f) const {
  f->WriteInt(GetSimTime());
  f->WriteInt(GetLastFrameTime());
  return true;
}

bool RTime::LoadState(QFile *f) {
  std::lock_guard<std::mutex> lock(timerLock_);
  bool wasRunning = timer_->IsRunning();
  timer_->Stop();
  int32_t sim = 0, last = 0;
  f->ReadInt(&sim);
  f->ReadInt(&last);
  simTime_ = sim;
  lastFrameTime_ = last;
  // The record holds no real time: keep the stopwatch where scaled real time
  // was, and let the frame driver's catch-up cap close what gap remains.
  int elapsed = timer_->GetMilliSeconds();
  timer_->AdjustMilliSeconds(int(double(elapsed) * GetRealTimeScale()) - elapsed);
  // A stopwatch that stood still before the load stays stopped.
  if (wasRunning) timer_->Start();
  return true;
}

int RSimNow() { return RCTX->time ? RCTX->time->GetSimTime() : 0; }

void RSimStopwatch::Start() {
  if (flags & RUNNING) return;
  flags |= RUNNING;
  startTime = RCTX->time ? RCTX->time->GetSimTime() : 0;
}

int RSimStopwatch::Elapsed() const {
  if (flags & RUNNING) return (RCTX->time ? RCTX->time->GetSimTime() : 0) - startTime;
  return stopTime - startTime;
}
