/*
 * Keeps the samples in a ring beside their sum, so the cost of Add does not depend on the window
 * size.
 */
#include "vendax/core/qaverage.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

QAverage::QAverage(int n) : sum_(0), average_(0), stored_(0), n_(n), next_(0) {
  if (n_ < 1) {
    qerr("QAverage ctor with count=0 is not accepted; using 1");
    n_ = 1;
  }
  inverse_ = 1.0f / float(n_);
  samples_ = static_cast<float *>(qcalloc(sizeof(float) * size_t(n_)));
  if (!samples_) qfatal("QAverage: out of memory for %d samples", n_);
}

QAverage::~QAverage() { qfree(samples_); }

float QAverage::Add(float s) {
  if (stored_ < n_) {
    samples_[next_] = s;
    stored_++;
    sum_ += s;
    average_ = sum_ / float(stored_);
    next_ = (next_ + 1) % n_;
  } else {
    // Once full, next_ is the oldest sample, which must leave the sum before being overwritten: 1,
    // 2, 3 then 4 with n_ 3 gives 6 - 1 + 4 = 9, mean 3.
    sum_ -= samples_[next_];
    samples_[next_] = s;
    sum_ += s;
    average_ = sum_ * inverse_;
    if (++next_ == n_) next_ = 0;
  }
  return average_;
}
