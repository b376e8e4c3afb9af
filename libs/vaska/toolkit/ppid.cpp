/*
 * Steers an output toward a target with PPID and maps an input onto 0..1 with PRamp. Both keep
 * their result in a field that the caller reads after Update.
 */
#include "vaska/toolkit/ppid.h"

#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

void PPID::Load(QInfo *info, const char *prefix) {
  char key[256];
  snprintf(key, sizeof key, "%s.proportional", prefix);
  p = info->GetFloat(key, 1);
  snprintf(key, sizeof key, "%s.integral", prefix);
  i = info->GetFloat(key, 0);
  snprintf(key, sizeof key, "%s.derivative", prefix);
  d = info->GetFloat(key, 0);
}

void PPID::Update(float target, float dt) {
  if (IsFrozen() || dt < 0.00001f) return;
  prevError = error;
  error = target - output;
  integral += i * error * dt;
  // The correction is added to the output, not put in its place. With p = 0.5, no other gains and
  // a target of 10, the output goes 0, 5, 7.5, 8.75.
  output += p * error + integral + d * (error - prevError) / dt;
}

void PPID::DbgPrint(const char *name) const {
  qmsg("%s: err=%.2f, output=%.2f\n", name, error, output);
}

PRamp::PRamp(float a_, float b_) : a(a_), b(b_) {
  if (b < a + 0.0001f) {
    qwarn("PRamp(%f,%f); range too close; moving further apart", a, b);
    b = a + 0.0001f;
  }
  range = b - a;
}

void PRamp::Update(float x) {
  if (x < a)
    value = 0;
  else if (x >= b)
    value = 1;
  else
    value = (x - a) / range;
}
