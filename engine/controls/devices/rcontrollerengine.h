// The controller engine: every input and output device as an RController,
// and the 41 control slots through which the engine reads the driver's
// intentions. Once per simulation step it polls the controllers that are
// due, maps their raw inputs into the slots, folds their safety flags into
// one word and reports its changes, and gives the car its control record.
// The slots' values and the safety word are mirrored into RCTX->controls for
// the parts below (the car reads them there).
#pragma once

#include "engine/core/rcontext.h"
#include "vendax/core/qobject.h"
#include "vendax/core/qtimer.h"

#include <cstdint>

class QInfo;
struct RCarControls;
class RControl;
class RController;

class PGearLever;
class RForceFeedback;
class RForceFeedbackEffect;

class RControllerEngine : public QObject {
public:
  enum { FREE_SHIFTING = 0x1, GEARBOX_C2 = 0x2 }; // flags
  enum { MAX_CONTROLLER = 20 };

  RControllerEngine();
  ~RControllerEngine() override;
  const char *ClassName() const override { return "RControllerEngine"; }

  // Files.
  QInfo *OpenControlsFile(); // the caller deletes it
  // Whether a controls file of that name is found (in data/controls too).
  static bool ControlsFileExists(const char *name);
  bool LoadControllers();
  bool Load(QInfo *info, const char *prefix);
  bool SaveControls(); // rewrites the controls file from what is loaded
  RController *FindController(const char *name) const;
  // The first controller, in the file's order, whose type name is typeName.
  RController *FindControllerOfType(const char *typeName) const;
  int GetControllerCount() const { return count_; }
  RController *GetController(int i) const {
    return i >= 0 && i < count_ ? controllers_[i] : nullptr;
  }

  // Lifecycle of every enabled controller; false when any failed.
  bool ConnectControllers();
  bool OnRaceControllers();
  bool EngageControllers();
  bool DisengageControllers();
  bool DisconnectControllers();
  bool RestControllers();

  // Per step and per frame.
  void Update(bool pollAll);
  void StepControllers();
  void UpdateOutputs(RController *except);
  // The outputs of the idle loop while the simulation is paused: the motion
  // platforms get no cues then.
  void UpdatePausedOutputs();
  bool IsPaused() const { return paused_; }
  void OutputControllersIfDue();
  void GetCarControls(RCarControls *out) const;
  // The car's steering force, kerb rumble, speed (m/s) and road noise into
  // the force-feedback effects, summed at the simulation time.
  void UpdateForceFeedback(float steeringForce, float kerbRumble, float speed, float noise);
  RForceFeedback *GetForceFeedback() const { return forceFeedback_; }
  RForceFeedbackEffect *GetRumbleEffect() const { return rumble_; }

  // Control slots.
  RControl *GetControl(int slot) const;
  void SetControl(int slot, RControl *control);
  float GetControlValue(int slot) const;
  void SetControlValue(int slot, float value);
  void RequireRelease(int slot);
  int GetSafety() const { return safety_; }
  void SetSafetyMask(int mask) { safetyMask_ = mask; }
  int GetSafetyMask() const { return safetyMask_; }
  void ReportSafety() { report_ = 1; }
  uint32_t GetFlags() const { return flags_; }
  PGearLever *GetShiftState() const { return shiftState_; } // with global.gearbox_c2
  bool IsFreeShifting() const { return flags_ & FREE_SHIFTING; }

private:
  typedef bool (RController::*Pass)();
  bool RunPass(const char *line, Pass op, const char *failure);
  RController *CreateController(const char *path);
  void ReportSafetyChange();
  void UpdateGearboxC2();
  void DetectShiftMode();
  void Mirror();

  uint32_t flags_ = 0;
  RController *controllers_[MAX_CONTROLLER] = {};
  int32_t count_ = 0;
  RControl *controls_[RControlValues::SLOTS] = {};
  QTimer *stepTimer_;
  int32_t lastTime_ = 0;
  int32_t safety_ = 0;
  int32_t safetyMask_ = 0;
  uint8_t report_ = 1;
  bool paused_ = false; // only during UpdatePausedOutputs, when no step runs
  RForceFeedback *forceFeedback_;
  PGearLever *shiftState_ = nullptr;
  RForceFeedbackEffect *constant_, *rumble_, *noise_; // owned by forceFeedback_
  int32_t hiddenSafety_ = 0;                          // what ignoring the safety last hid
  // Last integer values of the shift slots, for the shift-mode detection.
  int32_t lastShift_[RControlValues::SLOTS] = {};
};
