// One control of one controller: which axis, button, hat or key drives a
// control slot, and how the raw reading becomes the slot's value (range with
// automatic calibration, inversion, wait for release, a ramp that makes a
// digital input analog, linearity). Updated once per simulation step.
#pragma once

#include <cstdint>

class QInfo;
class RController;

class RControl {
public:
  enum { INVERTED = 1, MAKE_ANALOG = 2, WAIT_RELEASE = 4 }; // flags

  explicit RControl(int slot);

  void Load(QInfo *info, const char *path, int negateDefault = 0);
  bool Save(QInfo *info, const char *path) const;
  void Update(float dt); // seconds

  void UpdateRange(); // start and span from min and max
  void SetRange();    // min >= max: inverted, ends swapped

  int GetSlot() const { return slot_; }
  int GetFlags() const { return flags_; }
  bool IsInverted() const { return flags_ & INVERTED; }
  bool IsWaitingForRelease() const { return flags_ & WAIT_RELEASE; }
  void RequireRelease() { flags_ |= WAIT_RELEASE; }
  int GetAxis() const { return axis_; }
  int GetButton() const { return button_; }
  int GetPOV() const { return hat_; }
  int GetKey() const { return key_; }
  int GetMin() const { return min_; }
  int GetMax() const { return max_; }
  float GetRaw() const { return raw_; } // before inversion, ramp and linearity
  float GetValue() const { return value_; }
  void SetValue(float v) { value_ = v; }
  RController *GetOwner() const { return owner_; }
  void SetOwner(RController *owner) { owner_ = owner; }

private:
  int32_t slot_;
  int32_t flags_ = 0;
  int32_t axis_ = -1, button_ = -1, hat_ = -1;
  int32_t min_ = 0, max_ = 1000;
  int32_t start_ = 0, span_ = 0;
  int32_t minAC_ = 0, maxAC_ = 0;
  int32_t threshold_ = 0;
  float linearity_ = 1.0f;
  int32_t key_ = 0;
  float rise_ = 5.0f, fall_ = 50.0f;
  float raw_ = 0, ramp_ = 0, value_ = 0;
  RController *owner_ = nullptr;
};

// Axis names of a controls file: "x" 0 .. "slider1" 7, with the pedal
// aliases ("throttle" 1 .. "handbrake" 7); -1 for none or unknown.
int RControlAxisFromName(const char *name);
const char *RControlAxisName(int axis); // "" for none
