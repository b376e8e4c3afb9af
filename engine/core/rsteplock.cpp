#include "engine/core/rsteplock.h"

#include "engine/core/rcontext.h"
#include "vendax/core/qmutex.h"

RStepLock::RStepLock() : mutex(RCTX->stepLock) {
  if (mutex) mutex->Lock();
}

RStepLock::~RStepLock() {
  if (mutex) mutex->Unlock();
}
