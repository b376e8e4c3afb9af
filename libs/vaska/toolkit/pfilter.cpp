#include "vaska/toolkit/pfilter.h"

#include "vendax/core/log.h"

PFilterMovingAverage::PFilterMovingAverage(int n_) : n(n_), samples{} {
  if (n == 0) {
    qwarn("PFilterMovingAverage: maxSample must be >0");
    n = 1;
  }
  // The store is fixed; a window outside it would write past the samples.
  if (n < 1) n = 1;
  if (n > MAX_SAMPLES) n = MAX_SAMPLES;
}

void PFilterMovingAverage::AddSample(float v) {
  samples[index] = v;
  index = (index + 1) % n;
  if (count < n) count++;
}

float PFilterMovingAverage::GetAverage() const {
  if (count == 0) return 0;
  float sum = 0;
  for (int i = 0; i < count; i++) sum += samples[i];
  return sum / float(count);
}
