// The physics runner: where the fixed 1 ms steps run. Without asynchronous
// physics the frame driver (RManager::Update) calls Step until simulated
// time reaches real time. With it (physics.async) the runner owns a thread
// named "Physics" that steps simulated time towards real time on its own;
// the frame only waits for it, and the runner's mutex keeps each batch of
// steps apart from the frame's post-step work.
//
// Threads: the flag word, the quit request, the step count and the step
// target are atomic words. Simulated time is written only by the thread
// that runs the steps, inside the mutex when that is the "Physics" thread.
// Start, Stop, Suspend, Resume and destruction belong to the main thread.
#pragma once

#include <atomic>
#include <cstdint>

class QMutex;
class QThread;

class RPhysics {
public:
  enum : uint32_t {
    RUNNING = 0x2,       // steps may be taken
    ASYNC = 0x4,         // has the "Physics" thread
    IDLE = 0x8,          // the thread is between batches
    PHYSICS_ERROR = 0x10 // a car's physics failed; the frame driver resets
  };

  // flags: 0, or ASYNC for the thread (physics.thread_affinity_mask, 0 = all
  // processors). A thread that can't be made leaves a synchronous runner.
  explicit RPhysics(uint32_t flags);
  ~RPhysics(); // Stop; the thread ends within about 2 s or is killed
  RPhysics(const RPhysics &) = delete;
  RPhysics &operator=(const RPhysics &) = delete;

  void Start();
  // A running thread is stopped: returns after the batch it is in, and no
  // step follows. On the physics thread itself (a step that pauses the
  // engine) it only clears the running flag.
  void Stop();
  void Suspend();
  void Resume();

  void Step();     // one 1 ms step, on the thread that runs the steps
  void PostStep(); // once a frame after the steps, on the main thread
  void ThreadLoop();

  uint32_t GetFlags() const { return flags_.load(); }
  bool IsAsync() const { return GetFlags() & ASYNC; }
  bool IsRunning() const { return GetFlags() & RUNNING; }
  void SetPhysicsError() { flags_ |= PHYSICS_ERROR; }
  void ClearPhysicsError() { flags_ &= ~uint32_t(PHYSICS_ERROR); }
  int GetStepCount() const { return stepCount_.load(std::memory_order_relaxed); }
  int GetStepTarget() const { return stepTarget_.load(std::memory_order_relaxed); }
  QMutex *GetMutex() const { return mutex_; }
  QThread *GetThread() const { return thread_; }

private:
  std::atomic<uint32_t> flags_;
  QThread *thread_ = nullptr;
  std::atomic<bool> quit_{false};
  std::atomic<bool> stepping_{false}; // the thread holds the mutex for a batch
  QMutex *mutex_;
  std::atomic<int32_t> stepCount_{0};
  std::atomic<int32_t> stepTarget_{0};
};
