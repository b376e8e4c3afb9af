#include "vendax/core/qaverage.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

QAverage::QAverage(int n_) : sum(0), average(0), stored(0), n(n_), next(0) {
  if (n < 1) {
    qerr("QAverage ctor with count=0 is not accepted; using 1");
    n = 1;
  }
  inverse = 1.0f / float(n);
  samples = static_cast<float *>(qcalloc(sizeof(float) * size_t(n)));
  if (!samples) qfatal("QAverage: out of memory for %d samples", n);
}

QAverage::~QAverage() { qfree(samples); }

float QAverage::Add(float s) {
  if (stored < n) {
    samples[next] = s;
    stored++;
    sum += s;
    average = sum / float(stored);
    next = (next + 1) % n;
  } else {
    sum -= samples[next];
    samples[next] = s;
    sum += s;
    average = sum * inverse;
    if (++next == n) next = 0;
  }
  return average;
}
