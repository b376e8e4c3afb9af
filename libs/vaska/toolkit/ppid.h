// A PID follower whose output moves toward a target on each update, and a
// ramp mapping an input between two limits onto 0..1.
#pragma once

class QInfo;

class PPID {
public:
  enum { FROZEN = 1 };

  void SetGains(float p_, float i_, float d_) { p = p_, i = i_, d = d_; }
  void Load(QInfo *info, const char *prefix);
  void Update(float target, float dt); // nothing when frozen or dt < 0.00001
  bool IsFrozen() const { return flags & FROZEN; }
  void DbgPrint(const char *name) const;

  int flags = 0;
  float p = 1, i = 0, d = 0;
  float error = 0, prevError = 0;
  float output = 0;
  float integral = 0;
};

class PRamp {
public:
  PRamp(float a, float b); // b at least a + 0.0001, with a warning
  void Update(float x);

  float a, b, range;
  float value = 0;
};
