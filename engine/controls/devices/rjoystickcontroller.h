// A game controller (wheel, pedals, joystick): its axes, buttons and hats,
// and its force feedback: the engine's summed force as a constant force,
// friction that falls from its standstill level as the car speeds up, and
// damper and inertia levels.
#pragma once

#include "engine/controls/devices/rcontroller.h"

#include <cstdint>

class QDXFFEffect;
class QDXJoy;

class RJoystickController : public RController {
public:
  using RController::RController;
  ~RJoystickController() override;

  bool IsGameController() const override { return true; }
  const char *GetTypeName() const override { return "joystick"; }
  bool Load(QInfo *info, const char *prefix) override;
  bool Connect() override;
  bool Disconnect() override;
  void Input() override;
  void Output() override;
  float GetAxis(int n) override; // -1..1
  int GetButton(int n) override;
  int GetPOV(int n) override; // as the device reports it

  void SetFriction(int level);
  void SetStickFriction(int level);
  void SetDamping(int level);
  void SetInertia(int level);

  // The two halves of Output: the steering force F as the device's constant
  // force, and the friction level at the car's speed (sent when it changed).
  void SendConstantForce(float force);
  void SendFriction(float speed);

  QDXJoy *GetDevice() const { return device_; }
  int GetIndex() const { return index_; }
  int GetFriction() const { return friction_; }
  int GetStickFriction() const { return stickFriction_; }
  int GetDamping() const { return damping_; }
  int GetInertia() const { return inertia_; }
  int GetLastFriction() const { return lastFriction_; }

private:
  void FreeEffects();

  QDXJoy *device_ = nullptr;
  int32_t index_ = 0;
  QDXFFEffect *constant_ = nullptr, *frictionEffect_ = nullptr, *dampingEffect_ = nullptr,
              *inertiaEffect_ = nullptr;
  int32_t maxTorque_ = 0, maxForce_ = 0;
  int32_t delay_ = 0, kerbMagnitudeFactor_ = 1, kerbPeriodFactor_ = 1; // kept for the file only
  int32_t friction_ = 1, stickFriction_ = 1, damping_ = 1, inertia_ = 1;
  int32_t lastFriction_ = 0;
};
