// Trades drawn blocks against frame time: the detail factor falls by 5% a
// frame while frames take longer than the budget and rises while they are
// shorter, within its limits.
#pragma once

#include "vendax/core/qtimer.h"

class WorldDetailController {
public:
  WorldDetailController();

  void SetDesiredFps(int fps);
  void SetMinDetail(float d) { minDetail = d; }
  void SetMaxDetail(float d) { maxDetail = d; }
  float GetDetail() const { return detail; }
  void SetDetail(float d) { detail = d; }
  int GetBudget() const { return budgetMilliseconds; }

  void Update();
  // Update with a given clock reading in milliseconds.
  void UpdateAt(int nowMs);

private:
  QTimer timer;
  int lastMilliseconds = 0;
  int nowMilliseconds = 0;
  int budgetMilliseconds = 100;
  int desiredFps = 10;
  float detail = 1.0f;
  float minDetail = 0.1f;
  float maxDetail = 2.0f;
};
