// The frame: Idle once a frame from the host, Update while the clock runs.
// The steps bring simulated time up to real time, at most the maximum frame
// time (scaled) a frame, so a slow machine runs in slow motion rather than
// spiralling. The post-step, the scene, the music, the graphs and the
// network take their turn after the steps as their parts arrive.
#include "engine/manager/rmanager.h"

#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "vendax/core/qsleep.h"
#include "world/scene/worldscene.h"

void RManager::Idle() {
  if (!time) return;
  if (time->IsRunning()) {
    Update();
    return;
  }
  // Paused: the cameras still move; controllers write their outputs and the
  // console answers remote commands here once they exist.
  if (worldScene) worldScene->UpdateDirectors(0.01f);
  QSleep(10);
}

void RManager::Update() {
  int real = time->GetRealTime();
  int last = time->GetLastFrameTime();
  float cap = float(maxFrameTime) * time->GetRealTimeScale();
  int target = real;
  if (float(real - last) > cap) {
    target = last + int(cap);
    RCTX->flags |= RMF_FRAME_CUT;
  } else {
    RCTX->flags &= ~uint32_t(RMF_FRAME_CUT);
  }
  if (RCTX->debugSwitches & RDBG_DRAW_EVERY_STEP) {
    physics->Step();
  } else {
    while (time->GetSimTime() < target) physics->Step();
  }
  time->SetLastFrameTime(time->GetSimTime());
}
