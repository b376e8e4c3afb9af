#include "vaska/toolkit/plut.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qcurve.h"

#include <cmath>

PLut::PLut(int count_) : count(count_) {
  if (count < 2) {
    qwarn("PLut: must have at least 2 values");
    count = 2;
  }
  values = static_cast<float *>(qcalloc(size_t(count) * sizeof(float)));
}

PLut::~PLut() { qfree(values); }

void PLut::SetValue(int i, float v) {
  if (i < 0 || i >= count) {
    qwarn("PLut:SetValue(%d,%.2f); out of range (max=%d)", i, v, count);
    return;
  }
  values[i] = v;
}

void PLut::UpdateRange() {
  range = xMax - xMin;
  invRange = range < 0.00001f ? 0.0f : 1.0f / range;
}

float PLut::GetValue(float x) const {
  float a = (x - xMin) * float(count - 1) * invRange;
  if (a < 0) return values[0];
  int i = int(a);
  if (i >= count - 1) return values[count - 1];
  return values[i] + (values[i + 1] - values[i]) * (a - float(i));
}

float PLut::GetMaxValue() const {
  float m = values[0];
  for (int i = 1; i < count; i++)
    if (values[i] > m) m = values[i];
  return m;
}

void PLut::Scale(float f) {
  for (int i = 0; i < count; i++) values[i] *= f;
}

void PLut::CreateFromCurve(const QCurve *curve) {
  xMin = curve->xmin;
  xMax = curve->xmax;
  UpdateRange();
  for (int i = 0; i < count; i++)
    values[i] = curve->GetValue(xMin + (xMax - xMin) * float(i) / float(count - 1));
}

void PLut::CopyTo(PLut *target) const {
  if (count == 0) {
    qerr("PLut:CopyTo(); no values");
    return;
  }
  target->flags = flags;
  target->xMin = xMin;
  target->xMax = xMax;
  target->range = range;
  target->invRange = invRange;
  float h = range / float(count - 1);
  target->SetValue(0, 0);
  for (int i = 1; i < count; i++) target->SetValue(i, (values[i] - values[i - 1]) / h);
}

PLut *PLut::CreateDerivate() const {
  if (count == 0) {
    qerr("PLut:CreateDerivate(); no values");
    return nullptr;
  }
  PLut *d = new PLut(count);
  CopyTo(d);
  return d;
}

void PLut::FillTestPattern() {
  xMin = 0;
  xMax = float(count);
  UpdateRange();
  for (int i = 0; i < count; i++) {
    float x = xMin + range * float(i) / float(count - 1);
    values[i] = std::sin(float(int(x)) * 0.1f);
  }
}
