#include "engine/core/rtime.h"

#include "engine/core/rcontext.h"
#include "ulmo/qnet.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

RTime::RTime(QInfo *settings) : timer(new QTimer) {
  timer->Reset();
  QInfo *info = settings ? settings : RCTX->info;
  if (info) {
    inputPeriod = info->GetInt("controls.time_input", 10);
    outputPeriod = info->GetInt("controls.time_output", 10);
    aiUpdateInterval = info->GetInt("ai.time_per_update", 10);
  }
  inputSeconds = float(inputPeriod) / 1000.0f;
  outputSeconds = float(outputPeriod) / 1000.0f;
}

RTime::~RTime() { delete timer; }

void RTime::SetSpan(int ms) {
  if (ms != 1)
    qerr("RTime:SetSpan(); Velkor is compiled using VK_FIXED_1000HZ, can only use 1 ms/step");
  stepMilliseconds = 1;
  stepSeconds = 0.001f;
}

int RTime::GetRealTime() {
  std::lock_guard<std::mutex> lock(timerLock);
  return int(double(timer->GetMilliSeconds()) * GetRealTimeScale());
}

void RTime::SetRealTimeScale(float scale) {
  if (scale < 0.00001f) {
    qwarn("RTime:SetRealTimeScale(%.2f); scale too low", double(scale));
    return;
  }
  std::lock_guard<std::mutex> lock(timerLock);
  int real = int(double(timer->GetMilliSeconds()) * GetRealTimeScale());
  int unscaled = int(double(real) / scale);
  timer->Reset();
  timer->AdjustMilliSeconds(unscaled);
  timer->Start();
  realTimeScale = scale;
}

void RTime::Start() {
  std::lock_guard<std::mutex> lock(timerLock);
  timer->Start();
}

void RTime::Stop() {
  std::lock_guard<std::mutex> lock(timerLock);
  timer->Stop();
}

bool RTime::IsRunning() const {
  std::lock_guard<std::mutex> lock(timerLock);
  return timer->IsRunning();
}

void RTime::Reset() {
  std::lock_guard<std::mutex> lock(timerLock);
  timer->Reset();
  simTime = 0;
  lastFrameTime = 0;
  mark = previousMark = 0;
  nextAIUpdate = 0;
}

void RTime::AddSimTime(int ms) {
  int now = simTime.fetch_add(ms, std::memory_order_relaxed) + ms;
  // Network time stamps follow simulated time once the engine steps.
  if (QTimer *net = qnGetClock()) {
    net->Reset();
    net->AdjustMilliSeconds(now);
  }
}

float RTime::MarkFrame() {
  previousMark = mark;
  mark = GetSimTime();
  return float(mark - previousMark) * 0.001f;
}

int RTime::GetServerTime() const { return GetSimTime() - RCTX->GetServerClockOffset(); }

bool RTime::SaveState(QFile *f) const {
  f->WriteInt(GetSimTime());
  f->WriteInt(GetLastFrameTime());
  return true;
}

bool RTime::LoadState(QFile *f) {
  std::lock_guard<std::mutex> lock(timerLock);
  bool wasRunning = timer->IsRunning();
  timer->Stop();
  int32_t sim = 0, last = 0;
  f->ReadInt(&sim);
  f->ReadInt(&last);
  simTime = sim;
  lastFrameTime = last;
  // The record holds no real time: keep the stopwatch where scaled real time
  // was, and let the frame driver's catch-up cap close what gap remains.
  int elapsed = timer->GetMilliSeconds();
  timer->AdjustMilliSeconds(int(double(elapsed) * GetRealTimeScale()) - elapsed);
  if (wasRunning) timer->Start();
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
