// A scene-graph node that every step updates, on the "Physics" thread when
// the runner has one: it holds the step at a chosen simulated time until the
// test releases it, reports a physics error at another, and writes a camera
// in two halves with a pause between them, as a half-made change would look.
#pragma once

#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "kzm/camera/dcamera.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mtest {

class StepNode : public WorldNode {
public:
  explicit StepNode(WorldScene *scene) : WorldNode(scene, "steptest", "steptest") {
    flags_ |= WANTS_UPDATE;
    scene->AddNode(this, nullptr);
  }
  ~StepNode() override { Release(); }
  const char *GetTypeName() override { return "steptest"; }

  // Set before the runner steps.
  int errorAt = -1;
  DCamera *writeCamera = nullptr;
  // Read once the steps have stopped.
  std::thread::id lastStepThread;

  void HoldAt(int t) {
    std::lock_guard<std::mutex> lock(m_);
    holdAt_ = t;
    held_ = released_ = false;
  }
  // The step at the hold time has begun and waits (true), or a generous
  // bound ran out (false: the test fails rather than hangs).
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }

  int Update(float) override {
    int t = RCTX->time->GetSimTime();
    lastStepThread = std::this_thread::get_id();
    if (t == errorAt) RCTX->ReportPhysicsError();
    if (writeCamera) {
      writeCamera->from.x = float(t);
      for (int i = 0; i < 20000; i++) asm volatile("" ::: "memory");
      writeCamera->from.y = float(t);
    }
    std::unique_lock<std::mutex> lock(m_);
    if (t == holdAt_) {
      held_ = true;
      cv_.notify_all();
      // Bounded, so a failed test can still end.
      cv_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
    }
    return 0;
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  int holdAt_ = -1;
  bool held_ = false, released_ = false;
};

} // namespace mtest
