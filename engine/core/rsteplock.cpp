/*
 * Locks the mutex found at construction and unlocks that same one at destruction.
 */
#include "engine/core/rsteplock.h"

#include "engine/core/rcontext.h"
#include "vendax/core/qmutex.h"

RStepLock::RStepLock() : mutex_(RCTX->stepLock) {
  if (mutex_) mutex_->Lock();
}

RStepLock::~RStepLock() {
  if (mutex_) mutex_->Unlock();
}
