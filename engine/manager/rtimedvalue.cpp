/*
 * Computes each value on demand from the shared timer's reading at Start, so nothing needs
 * updating between calls. Until the first Start, GetValue returns the constructor's target.
 */
#include "engine/manager/rtimedvalue.h"

#include "vendax/core/qtimer.h"

namespace {

QTimer *sharedTimer = nullptr;
int instances = 0;

} // namespace

RTimedValue::RTimedValue(int target) : target_(target) {
  if (!sharedTimer) {
    sharedTimer = new QTimer();
    sharedTimer->Start();
  }
  instances++;
}

RTimedValue::~RTimedValue() {
  if (instances-- == 1) {
    delete sharedTimer;
    sharedTimer = nullptr;
  }
}

void RTimedValue::Start(int target, int durationMs, int delayMs) {
  target_ = target, duration_ = durationMs, delay_ = delayMs;
  start_ = sharedTimer->GetMilliSeconds();
  flags_ &= ~DONE;
}

int RTimedValue::GetValue() {
  if (flags_ & DONE) return target_;
  int e = sharedTimer->GetMilliSeconds() - delay_ - start_;
  if (e > duration_) {
    flags_ |= DONE;
    return target_;
  }
  if (e < 0) return 0;
  if (duration_ == 0) return target_;
  // Target 100, duration 500, delay 200: 450 ms after Start, e is 250 and the result 50. The
  // product is 64-bit, as large targets would overflow an int.
  return int(int64_t(target_) * e / duration_);
}
