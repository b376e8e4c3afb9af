/*
 * Keeps a curve as evenly spaced samples between xMin and xMax and interpolates between them.
 * GetValue relies on invRange, so UpdateRange has to follow a change of xMin or xMax;
 * CreateFromCurve and FillTestPattern do this themselves.
 */
#include "vaska/toolkit/plut.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qcurve.h"

#include <cmath>

PLut::PLut(int valueCount) : count_(valueCount) {
  if (count_ < 2) {
    qwarn("PLut: must have at least 2 values");
    count_ = 2;
  }
  values_ = static_cast<float *>(qcalloc(size_t(count_) * sizeof(float)));
}

PLut::~PLut() { qfree(values_); }

void PLut::SetValue(int i, float v) {
  if (i < 0 || i >= count_) {
    qwarn("PLut:SetValue(%d,%.2f); out of range (max=%d)", i, v, count_);
    return;
  }
  values_[i] = v;
}

void PLut::UpdateRange() {
  range = xMax - xMin;
  // With an inverse of 0, GetValue returns entry 0 for a table with no width, instead of dividing
  // by zero.
  invRange = range < 0.00001f ? 0.0f : 1.0f / range;
}

float PLut::GetValue(float x) const {
  // a is the position counted in entries. With 5 entries over 0..100, x = 30 gives 1.2, a fifth of
  // the way from entry 1 to entry 2.
  float a = (x - xMin) * float(count_ - 1) * invRange;
  if (a < 0) return values_[0];
  int i = int(a);
  // Besides holding the end value, this keeps the read of entry i + 1 below inside the table.
  if (i >= count_ - 1) return values_[count_ - 1];
  return values_[i] + (values_[i + 1] - values_[i]) * (a - float(i));
}

float PLut::GetMaxValue() const {
  float m = values_[0];
  for (int i = 1; i < count_; i++)
    if (values_[i] > m) m = values_[i];
  return m;
}

void PLut::Scale(float f) {
  for (int i = 0; i < count_; i++) values_[i] *= f;
}

void PLut::CreateFromCurve(const QCurve *curve) {
  xMin = curve->xmin;
  xMax = curve->xmax;
  UpdateRange();
  for (int i = 0; i < count_; i++)
    values_[i] = curve->GetValue(xMin + (xMax - xMin) * float(i) / float(count_ - 1));
}

void PLut::CopyTo(PLut *target) const {
  if (count_ == 0) {
    qerr("PLut:CopyTo(); no values");
    return;
  }
  target->flags = flags;
  target->xMin = xMin;
  target->xMax = xMax;
  target->range = range;
  target->invRange = invRange;
  float h = range / float(count_ - 1);
  target->SetValue(0, 0);
  // Each entry gets the slope of the segment that ends there: values 0, 2, 6 over a range of 4
  // have h = 2 and give 0, 1, 2. A target with fewer entries warns for those it can't hold.
  for (int i = 1; i < count_; i++) target->SetValue(i, (values_[i] - values_[i - 1]) / h);
}

PLut *PLut::CreateDerivate() const {
  if (count_ == 0) {
    qerr("PLut:CreateDerivate(); no values");
    return nullptr;
  }
  PLut *d = new PLut(count_);
  CopyTo(d);
  return d;
}

void PLut::FillTestPattern() {
  xMin = 0;
  xMax = float(count_);
  UpdateRange();
  for (int i = 0; i < count_; i++) {
    float x = xMin + range * float(i) / float(count_ - 1);
    values_[i] = std::sin(float(int(x)) * 0.1f);
  }
}
