// Holds the world scene's physics lock for a scope: the lock under which a
// step updates the scene graph, its directors and their cameras. The frame
// takes it where it writes what a camera's step reads (the springs' targets),
// so a view never meets a half-stepped spring when the steps run on the
// "Physics" thread. Only this lock is taken: never the runner's under it.
// Nothing without a scene.
//
//   { RSceneLock lock; spring->SetTarget(p, v); }
#pragma once

#include "engine/core/rcontext.h"
#include "world/scene/worldscene.h"

#include <mutex>

class RSceneLock {
public:
  RSceneLock() {
    if (RCTX->scene) lock_ = std::unique_lock<std::recursive_mutex>(RCTX->scene->GetPhysicsLock());
  }
  RSceneLock(const RSceneLock &) = delete;
  RSceneLock &operator=(const RSceneLock &) = delete;

private:
  std::unique_lock<std::recursive_mutex> lock_;
};
