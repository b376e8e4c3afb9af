// The mean of the last N samples (N up to 100).
#pragma once

class PFilterMovingAverage {
public:
  enum { MAX_SAMPLES = 100 };

  explicit PFilterMovingAverage(int n); // 0 is taken as 1, with a warning

  void AddSample(float v);
  float GetAverage() const; // 0 before the first sample

private:
  int n, count = 0, index = 0;
  float samples[MAX_SAMPLES];
};
