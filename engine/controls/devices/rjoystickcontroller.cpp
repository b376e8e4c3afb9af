/*
 * Reads a game controller's axes, buttons and hats, and drives its force feedback through four
 * device effects: constant force, friction, damping and inertia. Load reads the settings and opens
 * the device; Connect builds the effects from those levels, acquires the device and starts them.
 * After that Input polls the state the getters read, while Output sends the summed force and a
 * friction level that depends on the car's speed. The FORCE_FEEDBACK flag gates the output side,
 * and Connect clears it when the device lacks the ability.
 */
#include "engine/controls/devices/rjoystickcontroller.h"

#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rforcefeedback.h"
#include "engine/core/vkreport.h"
#include "vendax/app/qdxffeffect.h"
#include "vendax/app/qdxjoy.h"
#include "vendax/core/qinfo.h"

#include <string>

namespace {

// Speeds below this blend the standstill friction into the moving one.
constexpr float STICK_SPEED = 5.0f;

} // namespace

RJoystickController::~RJoystickController() {
  // The LEDs are put out and the effects freed while the device object still exists, since the
  // effects were built on it.
  if (device_) device_->SetLEDs(0);
  FreeEffects();
  delete device_;
}

void RJoystickController::FreeEffects() {
  // Walks the members by address so that each is nulled once deleted; calling this again, or
  // before any effect was made, does nothing.
  for (QDXFFEffect **e : {&constant_, &frictionEffect_, &dampingEffect_, &inertiaEffect_}) {
    if (!*e) continue;
    (*e)->Free();
    delete *e;
    *e = nullptr;
  }
}

bool RJoystickController::Load(QInfo *info, const char *prefix) {
  // A disabled controller is opened all the same and stays, inert.
  RController::Load(info, prefix);
  std::string p(prefix);
  auto key = [&](const char *k) { return p + "." + k; };
  index_ = info->GetInt(key("index").c_str(), 0);
  // Without this setting the levels below keep their defaults and Output returns at once.
  if (info->GetInt(key("force_feedback").c_str(), 0)) {
    flags_ |= FORCE_FEEDBACK;
    maxTorque_ = info->GetInt(key("max_torque").c_str(), 0);
    maxForce_ = info->GetInt(key("max_force").c_str(), 0);
    delay_ = info->GetInt(key("delay").c_str(), 0);
    // This and the levels below are read as floats and cut to whole numbers, so 1.9 becomes 1 and
    // 0.5 becomes 0.
    kerbMagnitudeFactor_ = int(info->GetFloat(key("kerb_magnitude_factor").c_str(), 1));
    kerbPeriodFactor_ = int(info->GetFloat(key("kerb_period_factor").c_str(), 1));
    friction_ = int(info->GetFloat(key("friction").c_str(), 1));
    stickFriction_ = int(info->GetFloat(key("stick_friction").c_str(), 1));
    damping_ = int(info->GetFloat(key("damping").c_str(), 1));
    inertia_ = int(info->GetFloat(key("inertia").c_str(), 1));
  }
  device_ = new QDXJoy(index_);
  device_->Create();
  // On failure the device object is kept; the destructor deletes it.
  if (!device_->IsOpen()) return false;
  // The file can only add extension bits to those the device already has, not clear them.
  device_->SetExtensions(device_->GetExtensions() | info->GetInt(key("extensions").c_str(), 0));
  return true;
}

bool RJoystickController::Connect() {
  if (!device_) device_ = new QDXJoy(index_);
  if (!device_->Create()) {
    vkError("RJoystickController:Connect(); can't open controller %s (gamecontroller index %d)",
            GetName(), index_);
    // With device_ null the getters return 0 and Input and Output do nothing; a later Connect
    // starts with a new object.
    delete device_;
    device_ = nullptr;
    return false;
  }
  if (flags_ & FORCE_FEEDBACK) {
    if (!device_->HasForceFeedback()) {
      vkWarning("Controller %s can't do force feedback; disabling FF", GetName());
      // Also skips the starts below, whose effect pointers would otherwise be null.
      flags_ &= ~FORCE_FEEDBACK;
    } else {
      device_->DisableAutoCenter();
      FreeEffects(); // a second connect makes them again
      constant_ = new QDXFFEffect(device_);
      constant_->SetupConstantForce();
      frictionEffect_ = new QDXFFEffect(device_);
      frictionEffect_->SetupFriction(friction_);
      dampingEffect_ = new QDXFFEffect(device_);
      dampingEffect_->SetupDamping(damping_);
      inertiaEffect_ = new QDXFFEffect(device_);
      inertiaEffect_->SetupInertia(inertia_);
    }
  }
  device_->Acquire();
  if (flags_ & FORCE_FEEDBACK) {
    // The flag is still set only if the branch above made all four effects, so these need no null
    // checks.
    constant_->Start();
    frictionEffect_->Start();
    inertiaEffect_->Start();
    dampingEffect_->Start();
  }
  return true;
}

bool RJoystickController::Disconnect() {
  // Device and effects stay allocated; the next Connect reuses the device and rebuilds the
  // effects.
  if (device_) device_->Unacquire();
  return true;
}

void RJoystickController::Input() {
  if (device_ && device_->IsOpen()) device_->Poll();
}

float RJoystickController::GetAxis(int n) {
  if (!device_) return 0;
  // This order defines the axis numbers: 0 to 2 are x, y, z, 3 to 5 the rotations, 6 and 7 the
  // sliders.
  const int axes[8] = {device_->x,  device_->y,  device_->z,         device_->rx,
                       device_->ry, device_->rz, device_->slider[0], device_->slider[1]};
  if (n < 0 || n >= 8) {
    vkWarning("RJoystickCtrl: bad axis (%d)", n);
    return 0;
  }
  // Device units are thousandths: 1000 reads as 1.0 and -500 as -0.5.
  return float(axes[n]) * 0.001f;
}

int RJoystickController::GetButton(int n) {
  if (!device_) return 0;
  if (n < 0 || n >= 32) {
    vkWarning("RJoystickCtrl: bad button index (%d)", n);
    return 0;
  }
  return device_->button[n] ? 1 : 0;
}

int RJoystickController::GetPOV(int n) {
  if (!device_) return 0;
  if (n < 0 || n >= 4) {
    vkWarning("RJoystickCtrl: bad pov index (%d)", n);
    return 0;
  }
  return int(device_->pov[n]);
}

void RJoystickController::Output() {
  // A controller that has no steer-left control gets no force, LED or friction updates.
  if (!device_ || !(flags_ & FORCE_FEEDBACK) || !GetControl(RCTL_STEERLEFT)) return;
  // Runs before the total is read below, and also when there is no local car.
  RCTX->ControlsHost().GatherForceFeedback();
  RCar *car = RCTX->GetLocalCar();
  float force = 0;
  // A physics plug-in feels its own road; an AI driver needs no help.
  if (car && !car->HasPhysicsPlugin() && !car->IsAI() && engine_)
    force = engine_->GetForceFeedback()->GetTotal();
  // Sent even when force is 0, so that the last push does not linger once the car is gone or
  // drives itself.
  SendConstantForce(force);
  if (!car) return;
  if (car->engine) device_->SetLEDs(car->engine->GetNormalizedRPMWarning());
  SendFriction(car->GetSpeed());
}

void RJoystickController::SendConstantForce(float force) {
  // A zero maximum torque would divide by zero below, so it turns the constant force off.
  if (maxTorque_ == 0 || !constant_) return;
  // Scales force so that maxTorque_ maps to maxForce_, then clamps. With 20 and 10000, a force of
  // 5 gives 2500, while 30 gives 15000 and is held to 10000.
  float d = float(maxForce_) * force / float(maxTorque_);
  if (d > float(maxForce_)) d = float(maxForce_);
  if (d < -float(maxForce_)) d = -float(maxForce_);
  constant_->UpdateConstantForce(int(d));
}

void RJoystickController::SendFriction(float speed) {
  int level = friction_;
  // Falls in a straight line from stickFriction_ at standstill to friction_ at STICK_SPEED, so the
  // two ranges meet without a jump. With 60 and 10, a speed of 2 gives 60 - 2 * 50 / 5 = 40.
  if (speed < STICK_SPEED)
    level = int(float(stickFriction_) - speed * float(stickFriction_ - friction_) / STICK_SPEED);
  // The comparison is on whole levels, so small speed changes that round to the same level cause
  // no device update.
  if (level == lastFriction_) return;
  if (frictionEffect_) frictionEffect_->UpdateFriction(level);
  lastFriction_ = level;
}

// The level is stored even with no effect yet, because Connect sets the friction effect up from
// it; it is also the moving end of the blend in SendFriction.
void RJoystickController::SetFriction(int level) {
  friction_ = level;
  if (frictionEffect_) frictionEffect_->UpdateFriction(level);
}

// The stored level is the standstill end of SendFriction's blend and does not matter there from
// STICK_SPEED up.
void RJoystickController::SetStickFriction(int level) {
  stickFriction_ = level;
  if (frictionEffect_) frictionEffect_->UpdateFriction(level);
}

// Stored as well as sent, so a level set before Connect, or before a reconnect, is the one the new
// effect is built with; SetInertia works alike.
void RJoystickController::SetDamping(int level) {
  damping_ = level;
  if (dampingEffect_) dampingEffect_->UpdateDamping(level);
}

void RJoystickController::SetInertia(int level) {
  inertia_ = level;
  if (inertiaEffect_) inertiaEffect_->UpdateInertia(level);
}
