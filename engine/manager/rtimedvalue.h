// An integer that rises linearly from 0 to a target over a duration, after
// a delay. Every instance reads one shared timer, made by the first and
// deleted with the last.
#pragma once

#include <cstdint>

class RTimedValue {
public:
  explicit RTimedValue(int target);
  ~RTimedValue();
  RTimedValue(const RTimedValue &) = delete;
  RTimedValue &operator=(const RTimedValue &) = delete;

  void Start(int target, int durationMs, int delayMs);
  bool IsDone() const { return flags_ & DONE; }
  int GetValue();

private:
  enum { DONE = 1 };
  int32_t start_ = 0, duration_ = 0, delay_ = 0, target_ = 0;
  int32_t flags_ = DONE;
};
