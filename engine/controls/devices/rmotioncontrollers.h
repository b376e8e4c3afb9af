// The motion-platform controllers: the focus car's motion as cues for the
// E2M ("motione2m") and FCS ("motionfcs") platform drivers, and the
// controller lifecycle mapped onto the drivers' procedures, on one base.
// The E2M controller smooths pitch and roll every step and reads the
// platform's steering wheel as absolute steering.
//
//   Connect -> AfterConnect (safe mode) -> Engage -> Output... ->
//   Disengage -> Disconnect;  Rest zeroes the cues
//
// The cues fade in over buildup_time ms after RestartBuildup (the console's
// reset of the motion timers on a car warp or race reset).
#pragma once

#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/motion/qmotionplatformfcs.h"
#include "engine/controls/devices/rcontroller.h"
#include "engine/controls/motion/ttustin.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qtimer.h"

#include <string>

class QComm;
class RCar;

// What both motion controllers share: the platform's lines on the console,
// the focus car the cues come from, their fade-in, the settings read before
// the driver's, and the lifecycle steps both drivers take alike.
class RMotionController : public RController {
public:
  ~RMotionController() override;

  bool Connect() override;
  bool AfterConnect() override;
  bool Rest() override;
  bool Load(QInfo *info, const char *prefix) override;
  int GetButton(int n) override { return Platform().GetButton(n); }
  int GetSafetyFlags() override { return Platform().GetSafetyFlags(); }

  void RestartBuildup() { buildupTimer_.Restart(); }
  // The loading picture while a driver's procedure waits (the safety
  // picture while the platform asks for it): the controls' host's.
  static void PaintStatus(int *showSafetyImage);

protected:
  explicit RMotionController(RControllerEngine *engine);
  virtual QMotionPlatform &Platform() = 0;
  // The controller's own settings, read before the driver's.
  virtual void LoadOwn(QInfo *info, const std::string &prefix) { (void)info, (void)prefix; }
  // The cues faded in while the buildup runs.
  void FadeIn();

  QComm *comm_;
  RCar *car_ = nullptr;
  int32_t buildupTime_ = 0;
  bool empiricalRotAcc_ = true;
  float force_ = 0, lastForce_ = 0; // the wheel's force now and one output before
  QTimer buildupTimer_;
};

class RMotionE2MController : public RMotionController {
public:
  explicit RMotionE2MController(RControllerEngine *engine);

  const char *GetTypeName() const override { return "motione2m"; }
  bool Engage() override;
  bool Disengage() override;
  bool Disconnect() override;
  void Input() override;
  void Output() override;
  void Step() override;
  float GetAxis(int n) override;

  QMotionPlatformE2M *GetDriver() { return &driver_; }
  // The angular acceleration the last step's cues used (x pitch, y yaw, z
  // roll), for graphs.
  const DVector3 &GetAngularAcceleration() const { return angAcc_; }

private:
  QMotionPlatform &Platform() override { return driver_; }
  void LoadOwn(QInfo *info, const std::string &prefix) override;

  QMotionPlatformE2M driver_;
  QMotionE2MCommand record_ = {};
  TTustin2ndOrderLpEnhanced<float> pitchFilter_{0.001f}, rollFilter_{0.001f};
  DVector3 angAcc_;
};

// What an outside motion source (RControlsHost::ExternalMotion) gives the
// FCS cues in place of the focus car (body axes, as the car's telemetry
// block); each flag says the value is there, a missing one still comes from
// the car.
struct RExternalMotion {
  DVector3 acc, angAcc, vel;
  bool hasAcc = false, hasAngAcc = false, hasVel = false;
};

class RMotionFCSController : public RMotionController {
public:
  explicit RMotionFCSController(RControllerEngine *engine);

  const char *GetTypeName() const override { return "motionfcs"; }
  bool Engage() override;
  bool Disengage() override;
  bool Disconnect() override;
  void Input() override;
  void Output() override;
  float GetAxis(int n) override;

  QMotionPlatformFCS *GetDriver() { return &driver_; }

private:
  QMotionPlatform &Platform() override { return driver_; }

  QMotionPlatformFCS driver_;
  QMotionFCSCommand record_ = {};
};

// What a car's difficulty level gives the motion cues: the factor on the
// linear and angular cues, the factor on the wheel's force and the tuning
// set (the record's systemModelSw). The cues take it by the car's level
// number from the controls' host (RControlsHost::MotionLevel); without one
// (false), these defaults.
struct RMotionLevel {
  float accFactor = 1, ffFactor = 1;
  int32_t tuningSet = 1;
};

// The first "motione2m" controller of the engine, or null.
RMotionE2MController *vkFindMotionE2MController(RControllerEngine *engine);
// The first "motionfcs" controller of the engine, or null.
RMotionFCSController *vkFindMotionFCSController(RControllerEngine *engine);
// Restarts the cues' fade-in of every motion controller.
void vkResetMotionTimers(RControllerEngine *engine);
