// The motion-platform controllers: the focus car's motion as cues for the
// E2M ("motione2m") and FCS ("motionfcs") platform drivers, and the
// controller lifecycle mapped onto the drivers' procedures. The E2M
// controller smooths pitch and roll every step and reads the platform's
// steering wheel as absolute steering.
//
//   Connect -> AfterConnect (safe mode) -> Engage -> Output... ->
//   Disengage -> Disconnect;  Rest zeroes the cues
//
// The cues fade in over buildup_time ms after RestartBuildup (the console's
// reset of the motion timers on a car warp or race reset).
#pragma once

#include "engine/controls/qmotionplatforme2m.h"
#include "engine/controls/qmotionplatformfcs.h"
#include "engine/controls/rcontroller.h"
#include "engine/controls/ttustin.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qtimer.h"

class QComm;
class RCar;

class RMotionE2MController : public RController {
public:
  explicit RMotionE2MController(RControllerEngine *engine);
  ~RMotionE2MController() override;

  const char *GetTypeName() const override { return "motione2m"; }
  bool Connect() override;
  bool AfterConnect() override;
  bool Engage() override;
  bool Disengage() override;
  bool Disconnect() override;
  bool Rest() override;
  void Input() override;
  void Output() override;
  void Step() override;
  bool Load(QInfo *info, const char *prefix) override;
  float GetAxis(int n) override;
  int GetButton(int n) override { return driver_.GetButton(n); }
  int GetSafetyFlags() override { return driver_.GetSafetyFlags(); }

  QMotionPlatformE2M *GetDriver() { return &driver_; }
  void RestartBuildup() { buildupTimer_.Restart(); }
  // The angular acceleration the last step's cues used (x pitch, y yaw, z
  // roll), for graphs.
  const DVector3 &GetAngularAcceleration() const { return angAcc_; }
  // What paints the loading picture while a procedure waits (the safety
  // picture with true); set by the manager.
  static void SetStatusPainter(void (*paint)(bool safetyImage));
  static void PaintStatus(int *showSafetyImage);

private:
  QMotionPlatformE2M driver_;
  QComm *comm_;
  RCar *car_ = nullptr;
  int32_t buildupTime_ = 0;
  QMotionE2MCommand record_ = {};
  TTustin2ndOrderLpEnhanced<float> pitchFilter_{0.001f}, rollFilter_{0.001f};
  float force_ = 0, lastForce_ = 0;
  bool empiricalRotAcc_ = true;
  DVector3 angAcc_;
  QTimer buildupTimer_;
};

// What an outside motion source gives the FCS cues in place of the focus
// car (body axes, as the car's telemetry block); each flag says the value
// is there, a missing one still comes from the car.
struct RExternalMotion {
  DVector3 acc, angAcc, vel;
  bool hasAcc = false, hasAngAcc = false, hasVel = false;
};

class RMotionFCSController : public RController {
public:
  explicit RMotionFCSController(RControllerEngine *engine);
  ~RMotionFCSController() override;

  const char *GetTypeName() const override { return "motionfcs"; }
  bool Connect() override;
  bool AfterConnect() override;
  bool Engage() override;
  bool Disengage() override;
  bool Disconnect() override;
  bool Rest() override;
  void Input() override;
  void Output() override;
  bool Load(QInfo *info, const char *prefix) override;
  float GetAxis(int n) override;
  int GetButton(int n) override { return driver_.GetButton(n); }
  int GetSafetyFlags() override { return driver_.GetSafetyFlags(); }

  QMotionPlatformFCS *GetDriver() { return &driver_; }
  void RestartBuildup() { buildupTimer_.Restart(); }
  // The outside motion source (the manager's physics bridge); true while it
  // is active. Null: none.
  static void SetExternalMotionSource(bool (*source)(RExternalMotion *motion));

private:
  QMotionPlatformFCS driver_;
  QComm *comm_;
  RCar *car_ = nullptr;
  int32_t buildupTime_ = 0;
  float previousForce_ = 0, force_ = 0;
  bool empiricalRotAcc_ = true;
  QMotionFCSCommand record_ = {};
  QTimer buildupTimer_;
};

// What a car's difficulty level gives the motion cues: the factor on the
// linear and angular cues, the factor on the wheel's force and the tuning
// set (the record's systemModelSw).
struct RMotionLevel {
  float accFactor = 1, ffFactor = 1;
  int32_t tuningSet = 1;
};
// The levels the cues read, by a car's level number (out of range: level
// 0); set by the manager. Null, or a source answering false: the defaults.
void SetMotionLevelSource(bool (*source)(int level, RMotionLevel *out));

// The first "motione2m" controller of the engine, or null.
RMotionE2MController *vkFindMotionE2MController(RControllerEngine *engine);
// The first "motionfcs" controller of the engine, or null.
RMotionFCSController *vkFindMotionFCSController(RControllerEngine *engine);
// Restarts the cues' fade-in of every motion controller.
void vkResetMotionTimers(RControllerEngine *engine);
