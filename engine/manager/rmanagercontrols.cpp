// Engaging the controllers (on the "Engage" thread with
// controls.thread_engage), reloading the controls file, the controllers'
// outputs and the force-feedback inputs.
#include "engine/manager/rmanager.h"

#include "engine/car/rcar.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/core/rsteplock.h"
#include "engine/track/rtrack.h"

#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qthread.h"

#include <chrono>
#include <cmath>
#include <string>

namespace {

constexpr int ENGAGE_TIMEOUT_S = 60;
// How much of a kerb's steer noise the wheel feels; the wheels carry no
// factor of their own.
constexpr float KERB_FACTOR = 1;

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

bool RManager::ReloadControls(const char *file) {
  std::string name = file ? file : "";
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) name += ".ini";
  // A name that finds no file would leave the driver with no controls at
  // all: the controls in use stay.
  if (!RControllerEngine::ControlsFileExists(name.c_str())) return false;
  info->SetString("ini.controls", name.c_str());
  // An engage still running on its thread works on the engine about to go.
  if (engageThread && !engaged) WaitForEngage();
  // The steps poll the controllers and send their outputs: none runs on an
  // engine half gone or half made. Disconnecting and connecting a platform
  // may take long, so the steps go on meanwhile without controllers.
  RControllerEngine *old;
  {
    RStepLock lock;
    old = controllerEngine;
    controllerEngine = nullptr;
  }
  if (old) {
    old->DisconnectControllers();
    delete old;
  }
  RControllerEngine *next = new RControllerEngine;
  next->LoadControllers();
  next->ConnectControllers();
  RStepLock lock;
  controllerEngine = next;
  return true;
}

void RManager::UpdateControllerOutputs() {
  if (controllerEngine) controllerEngine->UpdatePausedOutputs();
}

void RManager::UpdateForceFeedback() {
  RCar *car = RCTX->GetLocalCar();
  if (!car || !controllerEngine) return;
  const float speed = car->GetSpeed();
  float torque = 0, kerb = 0, noise = 0;
  for (int i = 0; i < car->wheelCount; i++) {
    const RWheel *w = car->wheel[i];
    // What the tyres turn the steering with: their steering torque, not
    // their vertical load, which would pull the wheel one way for good.
    if (w->contactFlags & RWheel::CONTACT) torque += w->steerTorque;
    const RSurfaceType *s = w->surfaceInfo.surface;
    if (!s) {
      if (track_ && track_->GetSurfaceTypeCount() > 0)
        noise += track_->GetSurfaceType(0)->steerNoise;
    } else if (s->type == RSurfaceType::KERB) {
      kerb += s->steerNoise * KERB_FACTOR;
    } else {
      noise += s->steerNoise;
    }
  }
  if (speed < 1) noise *= speed; // no road to feel standing still
  // Slow, the torque goes through the car's filter, so that a wheel held
  // near standstill does not chatter; faster, the filter just follows it.
  if (RFilter *filter = car->GetFFDampingFilter()) {
    if (speed * speed < RCTX->car.ffDampingThreshold)
      filter->Update(torque);
    else
      filter->value = torque;
    torque = filter->value;
  }
  float force = torque * car->ffMzFactor;
  const RRuleValues &rules = RCTX->rules;
  if (speed > rules.centerVelocityThreshold) {
    // Near the centre the wheel goes light, but never below the minimum.
    float u = rules.centerSqueeze * std::fabs(controllerEngine->GetControlValue(RCTL_STEERRIGHT) -
                                              controllerEngine->GetControlValue(RCTL_STEERLEFT));
    if (u < 1) {
      float squeezed = force * u * u;
      if (std::fabs(force) * rules.centerMinFactor > std::fabs(squeezed))
        squeezed = force * rules.centerMinFactor;
      force = squeezed;
    }
  }
  controllerEngine->UpdateForceFeedback(force, kerb, speed, noise);
}
