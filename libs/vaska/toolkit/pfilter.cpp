#include "vaska/toolkit/pfilter.h"

#include "vendax/core/log.h"

PFilterMovingAverage::PFilterMovingAverage(int maxSample) : n_(maxSample), samples_{} {
  if (n_ == 0) {
    qwarn("PFilterMovingAverage: maxSample must be >0");
    n_ = 1;
  }
  // The store is fixed; a window outside it would write past the samples.
  if (n_ < 1) n_ = 1;
  if (n_ > MAX_SAMPLES) n_ = MAX_SAMPLES;
}

void PFilterMovingAverage::AddSample(float v) {
  samples_[index_] = v;
  index_ = (index_ + 1) % n_;
  if (count_ < n_) count_++;
}

float PFilterMovingAverage::GetAverage() const {
  if (count_ == 0) return 0;
  float sum = 0;
  for (int i = 0; i < count_; i++) sum += samples_[i];
  return sum / float(count_);
}
