/*
 * Steers the level of detail by frame time: a frame over the budget lowers it by a factor of 0.95,
 * one under it raises it again, within the set limits.
 */
#include "world/scene/worlddetailcontroller.h"

#include "kzm/math/worldwind.h"
#include "world/scene/worldenvironment.h"

WorldEnvironment::~WorldEnvironment() { delete wind; }

WorldDetailController::WorldDetailController() { timer_.Start(); }

void WorldDetailController::SetDesiredFps(int fps) {
  if (fps == 0) fps = 1;
  desiredFps_ = fps;
  // Whole milliseconds: 60 fps gives 16, and above 1000 fps gives 0, which UpdateAt answers with
  // full detail.
  budgetMilliseconds_ = 1000 / fps;
}

void WorldDetailController::Update() { UpdateAt(timer_.GetMilliSeconds()); }

void WorldDetailController::UpdateAt(int nowMs) {
  if (budgetMilliseconds_ == 0) {
    detail_ = 1.0f;
    return;
  }
  int frame = nowMs - lastMilliseconds_;
  lastMilliseconds_ = nowMilliseconds_ = nowMs;
  if (frame == 0) return;
  if (frame > budgetMilliseconds_) {
    detail_ *= 0.95f;
    if (detail_ < minDetail_) detail_ = minDetail_;
  } else if (frame < budgetMilliseconds_) {
    detail_ /= 0.95f;
    if (detail_ > maxDetail_) detail_ = maxDetail_;
  }
}
