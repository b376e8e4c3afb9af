// The mean of the last N samples (N up to 100).
#pragma once

class PFilterMovingAverage {
public:
  enum { MAX_SAMPLES = 100 };

  explicit PFilterMovingAverage(int n); // 0 is taken as 1, with a warning

  void AddSample(float v);
  float GetAverage() const; // 0 before the first sample

private:
  int n_, count_ = 0, index_ = 0;
  float samples_[MAX_SAMPLES];
};
