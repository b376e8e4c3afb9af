// One force-feedback effect on a controller: a constant force, a condition
// (friction, damper, inertia) or a periodic triangle. Made once, started,
// then only its parameters change while it plays (no restart).
#pragma once

#include "platform/input/dinput.h"

class QDXJoy;

class QDXFFEffect {
public:
  explicit QDXFFEffect(QDXJoy *joy); // joy is not owned
  ~QDXFFEffect();
  QDXFFEffect(const QDXFFEffect &) = delete;
  QDXFFEffect &operator=(const QDXFFEffect &) = delete;

  bool SetupConstantForce();
  bool SetupFriction(int coefficient);
  bool SetupDamping(int coefficient);
  bool SetupInertia(int coefficient);
  bool SetupPeriodic();

  // All false at once, silently, without an effect.
  bool UpdateConstantForce(int magnitude); // -10000..10000
  bool UpdateFriction(int coefficient);
  bool UpdateDamping(int coefficient);
  bool UpdateInertia(int coefficient);
  bool UpdatePeriodic(int magnitude, int period); // period in microseconds

  void Start();
  void Stop();
  void Free();
  void Release() { Free(); }

  bool HasEffect() const { return effect_ != nullptr; }
  const DIEFFECT &GetDescription() const { return desc_; }

private:
  void FillDescription(DWORD paramsSize);
  void SetCondition(int coefficient);
  bool Setup(REFGUID guid, DWORD paramsSize, const char *what);
  bool Update(DWORD paramsSize, DWORD flags, const char *what);

  QDXJoy *joy_;
  IDirectInputEffect *effect_ = nullptr;
  DIEFFECT desc_ = {};
  union {
    DICONSTANTFORCE constant;
    DICONDITION condition;
    DIPERIODIC periodic;
  } params_ = {};
  DWORD axes_[1] = {DIJOFS_X};
  int32_t direction_[1] = {0};
};
