// The runner, its thread, and the two halves of a frame's physics: one 1 ms
// step and the post-step after a frame's steps. A step allocates nothing,
// writes no file and logs nothing. The order within a step matters: the
// controls and scripts before the cars, the cars before what reads them.
#include "engine/manager/rphysics.h"

#include "engine/car/rcar.h"
#include "engine/car/rnetphysics.h"
#include "engine/car/rtyreanalysis.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rweatherframe.h"
#include "engine/network/rlog.h"
#include "engine/scripting/rscriptmanager.h"
#include "kzm/camera/dcamera.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qmutex.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qthread.h"
#include "world/scene/worldscene.h"

namespace {

thread_local bool onPhysicsThread = false;
// How long the end waits for the thread to leave its loop.
constexpr int QUIT_WAIT_MS = 2000;

void PhysicsThreadBody(void *runner) { static_cast<RPhysics *>(runner)->ThreadLoop(); }

} // namespace

RPhysics::RPhysics(uint32_t f) : flags_(f & ASYNC), mutex_(new QMutex) {
  if (!(f & ASYNC)) return;
  thread_ = new QThread(&PhysicsThreadBody, this, "Physics");
  if (!thread_->Create()) {
    // The frame runs the steps instead (QThread said why).
    delete thread_;
    thread_ = nullptr;
    flags_ &= ~uint32_t(ASYNC);
    return;
  }
  int mask = RCTX->info ? RCTX->info->GetInt("physics.thread_affinity_mask", 0) : 0;
  thread_->SetAffinityMask(mask);
}

RPhysics::~RPhysics() {
  Stop();
  if (thread_) {
    // The loop sees the flag at its next pass, after the batch in progress.
    // The limit is wall-clock time: the engine's own clock may be a test's
    // manual one.
    quit_ = true;
    if (!thread_->Join(QUIT_WAIT_MS)) {
      qerr("RPhysics thread would not die; timeout");
      // Still stepping: it ends at its next wait, if it ever comes.
      thread_->Kill();
    }
    delete thread_;
    thread_ = nullptr;
  }
  delete mutex_;
}

void RPhysics::Start() { flags_ |= RUNNING; }

void RPhysics::Stop() {
  uint32_t f = flags_.load();
  if (!(f & ASYNC) || !(f & RUNNING)) return;
  if (onPhysicsThread) {
    // Waiting here for the end of our own batch would never end.
    flags_ &= ~uint32_t(RUNNING);
    return;
  }
  flags_ &= ~uint32_t(RUNNING | IDLE);
  qmsg("Physics stop requested\n");
  // Waits for the batch in progress only. A thread still waiting for the
  // lock finds the running flag clear once it has it and takes no step, so
  // a caller holding the lock (an RStepLock) doesn't wait for ever.
  while (stepping_.load()) QSleep(1);
  qmsg("Physics stopped\n");
}

void RPhysics::Suspend() {
  if (thread_) thread_->Suspend();
}

void RPhysics::Resume() {
  if (thread_) thread_->Resume();
}

void RPhysics::ThreadLoop() {
  onPhysicsThread = true;
  while (!quit_) {
    flags_ |= IDLE;
    if (!(flags_.load() & RUNNING)) {
      QSleep(10);
      continue;
    }
    RTime *t = RCTX->time;
    int target = t->GetRealTime();
    stepTarget_ = target;
    // Caught up, or ahead of real time (after a state load): nothing is due.
    if (t->GetSimTime() >= target) {
      QSleep(1);
      continue;
    }
    mutex_->Lock();
    // Marked before the running flag is read again: Stop either sees the
    // batch or the batch sees the stop.
    stepping_ = true;
    if (flags_.load() & RUNNING)
      while (t->GetSimTime() < target) Step();
    stepping_ = false;
    mutex_->Unlock();
  }
  onPhysicsThread = false;
  quit_ = false;
}

void RPhysics::Step() {
  // The step's draws repeat whatever the frame draws on its own thread.
  QRandomStepDraws random;
  RManager *m = RMGR;
  RTime *t = RCTX->time;
  // A multiview slave mirrors its master's controls and log.
  bool slave = RCTX->multiviewSlave;
  int now = t->GetSimTime();
  int phase = 0;
  if (now % 16 == 0) phase |= RPHASE_16MS;
  if (now % 128 == 0) phase |= RPHASE_128MS;
  if (now % 1024 == 0) phase |= RPHASE_1024MS;
  RCTX->stepPhase = phase;
  if (!slave) {
    m->SampleGraphs(true);
    m->UpdateControllers();
    if (m->stabilityAnalysis) m->stabilityAnalysis->Step();
    if (m->physicsBridge) m->physicsBridge->Step();
  }
  // On the physics thread the step lock is this batch's already.
  if (RScriptManager *scripts = m->scriptManager) {
    if (phase & RPHASE_128MS) scripts->Run(0);
    scripts->Run(2);
  }
  if (m->scene) m->scene->StepCars(0);
  if (m->worldScene) m->worldScene->Update(0.001f);
  vkStepWeather();
  if (m->scene && m->physicsBridge) {
    RCar *focus = m->scene->GetFocusCar();
    if (focus && focus->IsNetworkPhysics()) {
      m->physicsBridge->PreStep();
      m->physicsBridge->PostStep();
    }
  }
  if (m->scene) {
    m->scene->StepAI();
    m->scene->StepReplay();
  }
  if (!slave && m->telemetryLog) m->telemetryLog->Sample();
  // The clock moves last, so everything above saw the same time.
  t->AddSimTime(1);
  stepCount_.fetch_add(1, std::memory_order_relaxed);
}

void RPhysics::PostStep() {
  bool locked = IsAsync();
  if (locked) mutex_->Lock();
  RManager *m = RMGR;
  if (m->scene) m->scene->PostStepCars();
  if (m->secondCamera && m->camera) m->secondCamera->CopyFrom(*m->camera);
  if (locked) mutex_->Unlock();
}
