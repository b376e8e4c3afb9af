// The frame: Idle once a frame from the host, Update while the clock runs.
// The steps bring simulated time up to real time, at most the maximum frame
// time (scaled) a frame, so a slow machine runs in slow motion rather than
// spiralling; with the physics thread the frame only waits for it. After
// the steps come the post-step, the materials, the music, the scene, the
// frame-rate graphs and the network.
#include "engine/manager/rmanager.h"

#include "engine/car/rphysmatmgr.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/analyser/panalyzer.h"
#include "engine/car/rtyreanalysis.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rmanagerscenehost.h"
#include "engine/manager/rphysics.h"
#include "engine/network/rlog.h"
#include "engine/network/rnetwork.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rtod.h"
#include "engine/manager/rweatherframe.h"
#include "kzm/camera/dcamera.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptmanager.h"
#include "kzm/gl/dfps.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qsleep.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cstdint>

namespace {

// Ahead of simulated time by more than this, the physics thread is lagging.
constexpr int LAG_MS = 100;
constexpr int LAG_PAUSE_MS = 200;

} // namespace

QCanvas *RManager::GetMainCanvas() {
  return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

void RManager::Idle() {
  if (!time) return;
  if (profiler) profiler->Push(RProfile::PHYSICS);
  if (time->IsRunning()) {
    Update();
  } else {
    // Paused: the controllers still write their outputs; cameras still
    // move; remote commands are answered. A command may start the thread.
    {
      RStepLock lock;
      UpdateControllerOutputs();
      if (worldScene) worldScene->UpdateDirectors(0.01f);
      if (console) console->Poll();
      // A slave in the menu waits here for its master's Start.
      UpdateLinks();
    }
    QSleep(10);
  }
  // Paused or not, the time-of-day editor follows the sun and its edits.
  if (timeOfDay) {
    RStepLock lock;
    timeOfDay->EditorUpdate();
  }
  // The analyser reads its own runs only: no step lock.
  if (analyzer) analyzer->Update();
  if (profiler) profiler->Pop();
}

void RManager::Update() {
  int real = time->GetRealTime();
  int last = time->GetLastFrameTime();
  float cap = float(maxFrameTime) * time->GetRealTimeScale();
  int target = real;
  // Apart from the last frame's time the simulated time runs no further
  // than the cap either: a loaded state's two times may lie far apart.
  const int64_t sim = time->GetSimTime();
  if (float(int64_t(real) - last) > cap || float(int64_t(real) - sim) > cap) {
    target = int(std::min(int64_t(last), sim) + int64_t(cap));
    RCTX->flags |= RMF_FRAME_CUT;
  } else {
    RCTX->flags &= ~uint32_t(RMF_FRAME_CUT);
  }

  // A KVX run the steps will fill is made before them.
  if (telemetryLog) telemetryLog->Prepare();
  if (physics->IsAsync()) {
    while (time->GetSimTime() < target && physics->IsRunning()) QSleep(1);
    if (physics->GetStepTarget() - time->GetSimTime() > LAG_MS) {
      RCTX->ConsolePrint("Lag detected - pausing to catch up\n");
      time->Stop();
      QSleep(LAG_PAUSE_MS);
      time->Start();
    }
  } else if (RCTX->debugSwitches & RDBG_DRAW_EVERY_STEP) {
    physics->Step();
    if ((RCTX->debugSwitches2 & RDBG2_PAUSE_EVERY_STEP) && RCTX->GetCarCount() > 0) Pause(true);
  } else {
    while (time->GetSimTime() < target) physics->Step();
  }
  {
    // What follows reads and changes what the steps own (cars, race,
    // replay): the physics thread waits until the frame is done with it.
    RStepLock lock;
    // The frame's own steps can fail too, not only the thread's.
    if (physics->GetFlags() & RPhysics::PHYSICS_ERROR) ResetAfterPhysicsError();

    physics->PostStep();
    // A finished analysis writes its file here, never in a step.
    if (stabilityAnalysis) stabilityAnalysis->Update();
    // The scratches whose contacts ended in these steps fade. The scene's
    // sun, weather and listener turns are taken here at the manager's
    // camera, with the music's.
    if (materialManager) materialManager->Update();
    if (scene) scene->Update();
    DVector3 origin(0, 0, 0);
    if (camera) camera->GetFrom(origin);
    vkUpdateWeatherAndSound(origin, 0);
    SampleGraphs(false);
    // What the steps' scripts left for the main thread (a reset, the
    // Escape key).
    if (scriptManager) scriptManager->RunDeferred();
    // What the steps' scripts changed goes out before what came in is
    // taken, which would overwrite it unsent.
    SendSharedVariables();
    if (network) network->Handle();
    UpdateLinks();
    if (console) console->Poll();
  }
  // The log's files are written while the steps go on.
  if (telemetryLog) telemetryLog->Flush();
  time->SetLastFrameTime(time->GetSimTime());
}

void RManager::ResetAfterPhysicsError() {
  glClearColor(1.0f, 0.3137255f, 0.3137255f, 0.0f);
  if (QCanvas *canvas = GetMainCanvas()) canvas->Clear();
  RCTX->SetInfoText("Physics error occurred - resetting");
  if (infoText) infoText->Paint(-1.0f);
  vkSwapBuffers();
  ResetCar(nullptr, -1.0f, true);
  physics->ClearPhysicsError();
}

void RManager::PaintFrame() {
  // The first frames come before anything is worth showing.
  if (++frameCount <= 4) return;
  if (worldScene) {
    worldScene->EndFrame();
    float fps = worldScene->GetFPS()->GetFPS();
    if (lowestFps > fps || lowestFps == 0)
      lowestFps = fps;
    else if (fps > highestFps)
      highestFps = fps;
  }
  if (slowMotion) QSleep(slowMotion);
}

void RManager::SampleGraphs(bool physicsRate) {
  // The graphs in use are always the first ones: the first empty one ends
  // the list.
  for (RSignalGraph *graph : signalGraphs) {
    if (!graph || !graph->IsInUse()) break;
    if (graph->IsStepMode() == physicsRate) graph->Sample();
  }
}

void RManager::UpdateControllers() {
  ApplyControls();
  if (!controllerEngine) return;
  controllerEngine->StepControllers();
  if (profiler) profiler->Push(RProfile::CONTROLLERS);
  controllerEngine->OutputControllersIfDue();
  if (profiler) profiler->Pop();
}

void RManager::ApplyControls() {
  RCar *car = RCTX->GetLocalCar();
  if (!car || !controllerEngine) return;
  if (!(RCTX->debugSwitches & RDBG_NO_CONTROLS_UPDATE)) {
    if (profiler) profiler->Push(RProfile::CONTROLLERS);
    controllerEngine->Update(false);
    if (profiler) profiler->Pop();
    if (controllerEngine->GetSafety() && !(car->raceFlags & RACEFLAG_CAR_PROBLEM)) {
      RCTX->ConsolePrint("Safety is NOT ok; taking over control\n");
      car->SetRaceFlag(RACEFLAG_CAR_PROBLEM); // shows "racing.safety_error"
    }
  }
  if (car->TestFlags(RCAR_AI | RCAR_NETWORK)) return;
  RCarControls controls;
  controllerEngine->GetCarControls(&controls);
  car->SetControls(controls);
}

void RManager::SetOutputSize(int width, int height) {
  windowWidth = width > 0 ? width : 1;
  windowHeight = height > 0 ? height : 1;
  if (!sceneHost_) return;
  sceneHost_->outputWidth = windowWidth;
  sceneHost_->outputHeight = windowHeight;
}
