// The base of every device the controller engine drives: its name, switches,
// own input and output periods (simulation time), steering lock and the
// controls it loaded, one per control slot. Every operation has a harmless
// default, so a device overrides only what it does.
#pragma once

#include "engine/core/rcontext.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class QInfo;
class RControl;
class RControllerEngine;

class RController {
public:
  enum : uint32_t {                 // flags; lower bits belong to the devices
    ENABLED = 0x01000000,           // "%s.enable"
    FORCE_FEEDBACK = 0x02000000,    // game controllers
    DEBUG = 0x04000000,             // "%s.debug": devices print what they send
    ABSOLUTE_STEERING = 0x10000000, // steering axes read as they are
    REQUIRE_SPECTATOR = 0x20000000, // "%s.require_spectator"
  };
  enum { DEFAULT_LOCK = 240 }; // degrees

  explicit RController(RControllerEngine *engine);
  virtual ~RController();
  RController(const RController &) = delete;
  RController &operator=(const RController &) = delete;

  virtual bool IsGameController() const { return false; }
  virtual const char *GetTypeName() const { return "controller"; }
  virtual bool Connect();
  virtual bool AfterConnect() { return true; }
  virtual bool Engage();
  virtual bool Disengage();
  virtual bool Disconnect() { return true; }
  virtual bool Rest() { return true; }
  virtual bool OnRace() { return true; }
  virtual void Input() {}
  virtual void Output() {}
  virtual void Step() {}
  virtual bool Load(QInfo *info, const char *prefix);
  virtual float GetAxis(int n) { return (void)n, 0.0f; }
  virtual int GetButton(int n) { return (void)n, 0; }
  virtual int GetKey(int key) { return (void)key, 0; }
  virtual int GetPOV(int n) { return (void)n, 0; }
  virtual int GetSafetyFlags() { return 0; }

  // Input or Output when its period of simulation time has passed (or the
  // clock went back by more than a period).
  void InputIfDue();
  void OutputIfDue();

  bool IsEnabled() const { return flags_ & ENABLED; }
  void Enable() { flags_ |= ENABLED; }
  void Disable() { flags_ &= ~ENABLED; }
  bool IsAbsoluteSteering() const { return flags_ & ABSOLUTE_STEERING; }
  bool RequiresSpectator() const { return flags_ & REQUIRE_SPECTATOR; }
  uint32_t GetFlags() const { return flags_; }
  const char *GetName() const { return name_.GetCString(); }
  void SetName(const char *name) { name_ = name; }
  float GetLock() const { return lock_; }
  int GetState() const { return state_; }
  int GetInputPeriod() const { return inPeriod_; }
  int GetOutputPeriod() const { return outPeriod_; }
  RControl *GetControl(int slot) const;
  RControllerEngine *GetEngine() const { return engine_; }

protected:
  RControllerEngine *engine_; // not owned
  qstring name_;
  uint32_t flags_ = 0;
  int32_t state_ = 4;
  int32_t inPeriod_ = 10, outPeriod_ = 10;
  int32_t nextIn_ = 0, nextOut_ = 0;
  float lock_ = 0;
  RControl *controls_[RControlValues::SLOTS] = {};
};
