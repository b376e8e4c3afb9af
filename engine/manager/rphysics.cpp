#include "engine/manager/rphysics.h"

#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"

RPhysics::RPhysics(uint32_t f) : flags(f) {}

void RPhysics::Step() {
  RTime *t = RCTX->time;
  int now = t->GetSimTime();
  int phase = 0;
  if (now % 16 == 0) phase |= RPHASE_16MS;
  if (now % 128 == 0) phase |= RPHASE_128MS;
  if (now % 1024 == 0) phase |= RPHASE_1024MS;
  RCTX->stepPhase = phase;
  // Controllers, scripts, the cars, the scene graph and the log take their
  // turn here as their parts arrive.
  t->AddSimTime(1);
  stepCount++;
}

void RPhysics::Stop() { flags &= ~uint32_t(RUNNING); }
