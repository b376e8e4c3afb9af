// Engaging the controllers (on the "Engage" thread with
// controls.thread_engage), reloading the controls file, the controllers'
// outputs and the force-feedback inputs.
#include "engine/manager/rmanager.h"

#include "engine/controls/rcontrollerengine.h"

#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qthread.h"

#include <chrono>
#include <string>

namespace {

constexpr int ENGAGE_TIMEOUT_S = 60;

// A motion platform or a delay device may take tens of seconds.
void EngageNow(RManager *m) {
  if (m->controllerEngine) m->controllerEngine->EngageControllers();
  m->engaged = true;
}

void EngageBody(void *manager) { EngageNow(static_cast<RManager *>(manager)); }

} // namespace

void RManager::EngageControllers() {
  if (!(RCTX->flags & RMF_THREAD_ENGAGE)) {
    EngageNow(this);
    return;
  }
  engaged = false;
  // An earlier engage thread has ended or runs on by itself.
  delete engageThread;
  engageThread = new QThread(&EngageBody, this, "Engage");
  if (!engageThread->Create()) {
    delete engageThread;
    engageThread = nullptr;
    EngageNow(this);
  }
}

bool RManager::WaitForEngage() {
  // Wall-clock seconds: the engine's clock may stand still meanwhile.
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(ENGAGE_TIMEOUT_S)) {
    if (engaged) {
      delete engageThread;
      engageThread = nullptr;
      return true;
    }
    QSleep(10);
  }
  qerr("Controller engage timeout - continuing");
  return false;
}

void RManager::ReloadControls(const char *file) {
  std::string name = file ? file : "";
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) name += ".ini";
  info->SetString("ini.controls", name.c_str());
  if (controllerEngine) {
    controllerEngine->DisconnectControllers();
    delete controllerEngine;
  }
  controllerEngine = new RControllerEngine;
  controllerEngine->LoadControllers();
  controllerEngine->ConnectControllers();
}

void RManager::UpdateControllerOutputs() {
  if (controllerEngine) controllerEngine->UpdateOutputs(nullptr);
}

void RManager::UpdateForceFeedback() {
  RCar *car = RCTX->GetLocalCar();
  if (!car) return;
  // With the car and the controller engine: the body's speed; the wheels'
  // load sum and their surfaces' steer noise (kerbs apart, times the kerb
  // factor); the noise scaled by the speed below 1 m/s; the load through the
  // car's force-feedback filter below the damping threshold; times the car's
  // steering force factor; the centre squeeze above
  // controls.center_velocity_threshold; then
  // RControllerEngine::UpdateForceFeedback(force, kerb, speed, noise).
}
