// Holds the physics runner's lock for a scope while the steps run on the
// "Physics" thread, so that a step never sees a half-made change: the main
// thread takes it around changes that a step reads (the scene's car table,
// replay writes, race-status writes). Without the thread it does nothing.
// The lock is recursive, so a step that makes such a change itself passes.
//
//   { RStepLock lock; table[n++] = car; }
#pragma once

class QMutex;

class RStepLock {
public:
  RStepLock();
  ~RStepLock();
  RStepLock(const RStepLock &) = delete;
  RStepLock &operator=(const RStepLock &) = delete;

private:
  QMutex *mutex_;
};
