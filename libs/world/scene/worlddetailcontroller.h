// Trades drawn blocks against frame time: the detail factor falls by 5% a
// frame while frames take longer than the budget and rises while they are
// shorter, within its limits.
#pragma once

#include "vendax/core/qtimer.h"

class WorldDetailController {
public:
  WorldDetailController();

  void SetDesiredFps(int fps);
  int GetDesiredFps() const { return desiredFps_; }
  void SetMinDetail(float d) { minDetail_ = d; }
  void SetMaxDetail(float d) { maxDetail_ = d; }
  float GetDetail() const { return detail_; }
  void SetDetail(float d) { detail_ = d; }
  int GetBudget() const { return budgetMilliseconds_; }

  void Update();
  // Update with a given clock reading in milliseconds.
  void UpdateAt(int nowMs);

private:
  QTimer timer_;
  int lastMilliseconds_ = 0;
  int nowMilliseconds_ = 0;
  int budgetMilliseconds_ = 100;
  int desiredFps_ = 10;
  float detail_ = 1.0f;
  float minDetail_ = 0.1f;
  float maxDetail_ = 2.0f;
};
