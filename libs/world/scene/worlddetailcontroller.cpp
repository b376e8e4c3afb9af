#include "world/scene/worlddetailcontroller.h"

#include "kzm/math/worldwind.h"
#include "world/scene/worldenvironment.h"

WorldEnvironment::~WorldEnvironment() { delete wind; }

WorldDetailController::WorldDetailController() { timer.Start(); }

void WorldDetailController::SetDesiredFps(int fps) {
  if (fps == 0) fps = 1;
  desiredFps = fps;
  budgetMilliseconds = 1000 / fps;
}

void WorldDetailController::Update() { UpdateAt(timer.GetMilliSeconds()); }

void WorldDetailController::UpdateAt(int nowMs) {
  if (budgetMilliseconds == 0) {
    detail = 1.0f;
    return;
  }
  int frame = nowMs - lastMilliseconds;
  lastMilliseconds = nowMilliseconds = nowMs;
  if (frame == 0) return;
  if (frame > budgetMilliseconds) {
    detail *= 0.95f;
    if (detail < minDetail) detail = minDetail;
  } else if (frame < budgetMilliseconds) {
    detail /= 0.95f;
    if (detail > maxDetail) detail = maxDetail;
  }
}
