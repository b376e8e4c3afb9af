// The running mean of the last N float samples.
#pragma once

#include "vendax/core/qobject.h"

class QAverage : public QObject {
public:
  explicit QAverage(int n); // n of 0 (or less) is taken as 1, with an error
  ~QAverage() override;
  QAverage(const QAverage &) = delete;
  QAverage &operator=(const QAverage &) = delete;

  const char *ClassName() const override { return "QAverage"; }

  // Adds a sample; the mean of all samples so far until N are held, then of
  // the last N. Kept as a running sum that is never recounted.
  float Add(float sample);
  float GetAverage() const { return average_; }

private:
  float sum_, average_;
  int stored_, n_, next_;
  float inverse_; // 1 / n
  float *samples_;
};
