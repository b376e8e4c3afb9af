/*
 * Reads one control's settings and turns its device reading into a slot value on each update. Load
 * picks a single source, axis, button, hat or key, and normalizes the range so that min lies below
 * max, with the direction kept in a flag. Update then reads the owner, scales the reading, and
 * applies release wait, inversion, ramp and linearity in that order. Steering slots take a
 * separate path, scaled by half the lock instead of by the range.
 */
#include "engine/controls/devices/rcontrol.h"

#include "engine/controls/devices/rcontrolnames.h"
#include "engine/controls/devices/rcontroller.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkformat.h"
#include "engine/core/vkreport.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace {

const char *const AXIS_NAMES[8] = {"x", "y", "z", "rx", "ry", "rz", "slider0", "slider1"};
// Same index as AXIS_NAMES. The x axis has no alias, and the test for an empty alias keeps an
// empty name from matching it.
const char *const AXIS_ALIASES[8] = {"",           "throttle", "brakes",      "clutch",
                                     "brakesrear", "clutch2",  "braketravel", "handbrake"};

bool IsSteering(int slot) { return slot == RCTL_STEERLEFT || slot == RCTL_STEERRIGHT; }

std::string Key(const char *path, const char *key) { return std::string(path) + "." + key; }

} // namespace

int RControlAxisFromName(const char *name) {
  for (int i = 0; i < 8; i++)
    if (!strcmp(name, AXIS_NAMES[i]) || (*AXIS_ALIASES[i] && !strcmp(name, AXIS_ALIASES[i])))
      return i;
  return -1;
}

const char *RControlAxisName(int axis) { return axis >= 0 && axis < 8 ? AXIS_NAMES[axis] : ""; }

RControl::RControl(int slot) : slot_(slot) {}

namespace {

// Readings are thousandths of an axis: a range far wider than any axis
// gives the same control, and one near the int limits would overflow as
// the range is measured and scaled.
constexpr int RANGE_LIMIT = 1000000;

// Returns the setting cut to the limits, with a warning: 5000000 becomes 1000000.
int ReadLimited(QInfo *info, const char *path, const char *name, int def) {
  const std::string k = Key(path, name);
  const int v = info->GetInt(k.c_str(), def);
  if (v >= -RANGE_LIMIT && v <= RANGE_LIMIT) return v;
  const int limited = v < 0 ? -RANGE_LIMIT : RANGE_LIMIT;
  vkWarning("Controller range '%s' (%d) out of range; using %d", k.c_str(), v, limited);
  return limited;
}

} // namespace

// For use while calibrating: unlike SetRange it leaves the inversion flag and the order of the
// ends alone.
void RControl::UpdateRange() {
  start_ = min_ < max_ ? min_ : max_;
  span_ = max_ > min_ ? max_ - min_ : min_ - max_;
}

void RControl::SetRange() {
  if (min_ < max_) {
    flags_ &= ~INVERTED;
  } else {
    flags_ |= INVERTED;
    std::swap(min_, max_);
    // The calibration limits swap along with the ends, so each end keeps its own limit.
    std::swap(minAC_, maxAC_);
  }
  start_ = min_;
  span_ = max_ - min_;
}

void RControl::Load(QInfo *info, const char *path, int negateDefault) {
  qstring s;
  std::string k = Key(path, "axis");
  info->GetString(k.c_str(), s, "");
  axis_ = -1;
  if (!s.IsEmpty()) {
    axis_ = RControlAxisFromName(s.GetCString());
    if (axis_ < 0)
      vkWarning("Unknown controller axis type for '%s' (%s)", k.c_str(), s.GetCString());
  }
  min_ = ReadLimited(info, path, "min", 0);
  max_ = ReadLimited(info, path, "max", 1000);
  // The limits default to the range itself, which leaves calibration no room to widen it unless
  // the file gives some.
  minAC_ = ReadLimited(info, path, "min_ac", min_);
  maxAC_ = ReadLimited(info, path, "max_ac", max_);
  threshold_ = ReadLimited(info, path, "ac_threshold", 0);
  SetRange();

  button_ = info->GetInt(Key(path, "button").c_str(), -1);
  // A button overrides the axis, and a hat overrides both. The key is read only when none of the
  // three is set.
  if (button_ >= 0) axis_ = -1;
  hat_ = info->GetInt(Key(path, "pov").c_str(), -1);
  if (hat_ >= 0) {
    flags_ &= ~INVERTED;
    axis_ = button_ = -1;
  }
  // Toggles rather than sets: a range of 1000 to 0 is already inverted, and negate turns it back.
  if (info->GetInt(Key(path, "negate").c_str(), negateDefault)) flags_ ^= INVERTED;
  if (info->GetInt(Key(path, "make_analog").c_str(), 0)) flags_ |= MAKE_ANALOG;
  linearity_ = info->GetFloat(Key(path, "linearity").c_str(), 1.0f);
  rise_ = info->GetFloat(Key(path, "sensitivity_rise").c_str(), 0.0f);
  fall_ = info->GetFloat(Key(path, "sensitivity_fall").c_str(), 0.0f);

  info->GetString(Key(path, "key").c_str(), s, "");
  key_ = 0;
  const char *text = s.GetCString();
  size_t len = strlen(text);
  if (len == 1) {
    int c = tolower(static_cast<unsigned char>(text[0]));
    if (c >= 'a' && c <= 'z')
      key_ = c - 'a' + 'A';
    else
      vkWarning("Unknown key '%s'; use a-z", text);
  } else if (len > 1) {
    static const struct {
      const char *name;
      int key;
    } NAMED[] = {{"left", VK_KEY_LEFT},
                 {"right", VK_KEY_RIGHT},
                 {"up", VK_KEY_UP},
                 {"down", VK_KEY_DOWN},
                 {"space", VK_KEY_SPACE}};
    for (const auto &n : NAMED)
      if (!strcmp(text, n.name)) key_ = n.key;
    if (!key_) vkWarning("Unknown/unsupported key '%s'", text);
  }
}

// Writes the normalized state: a range loaded as 1000 to 0 is saved as 0 to 1000 with negate 1,
// which loads as inverted again. Axis aliases come out as plain names, "throttle" as "y".
bool RControl::Save(QInfo *info, const char *path) const {
  info->SetString(Key(path, "axis").c_str(), RControlAxisName(axis_));
  info->SetInt(Key(path, "min").c_str(), min_);
  info->SetInt(Key(path, "max").c_str(), max_);
  info->SetInt(Key(path, "button").c_str(), button_);
  info->SetInt(Key(path, "pov").c_str(), hat_);
  info->SetInt(Key(path, "negate").c_str(), IsInverted() ? 1 : 0);
  info->SetInt(Key(path, "make_analog").c_str(), (flags_ & MAKE_ANALOG) ? 1 : 0);
  info->SetFloat(Key(path, "linearity").c_str(), linearity_);
  info->SetFloat(Key(path, "sensitivity_rise").c_str(), rise_);
  info->SetFloat(Key(path, "sensitivity_fall").c_str(), fall_);
  info->SetString(Key(path, "key").c_str(), vkGetKeyName(key_));
  return true;
}

void RControl::Update(float dt) {
  RController *o = owner_;
  if (!o) return;
  bool steering = IsSteering(slot_);
  float c = 1, b = 1;
  if (steering) {
    if (o->IsAbsoluteSteering()) {
      if (axis_ < 0)
        vkWarning("RControl:Update: absolute steering control needs axis (%s)", o->GetName());
      float v = o->GetAxis(axis_);
      // Each steering slot carries one side only: an axis at -0.3 gives 0.3 left and 0 right. The
      // value skips all shaping below.
      if (slot_ == RCTL_STEERLEFT) v = -v;
      if (v < 0) v = 0;
      raw_ = value_ = v;
      return;
    }
    c = o->GetLock() * 0.5f;
    // The sign makes the slot's own direction positive; the opposite one is cut to 0 further down.
    b = slot_ == RCTL_STEERRIGHT ? c : -c;
  }

  float f;
  if (axis_ >= 0) {
    int e = int(o->GetAxis(axis_) * b * 1000);
    if (steering) {
      f = e < 0 ? 0 : e * 0.001f;
    } else {
      // Calibration only ever widens the range, within its limits.
      if (e < min_) {
        if (e < min_ - threshold_) {
          // With min 0, limit -100 and threshold 50, a reading of -120 moves min to -70. A reading
          // of -40 lies within the threshold and is only clamped.
          min_ = e + threshold_ < minAC_ ? minAC_ : e + threshold_;
          UpdateRange();
        }
        e = min_;
      } else if (e > max_) {
        if (e > max_ + threshold_) {
          max_ = e - threshold_ > maxAC_ ? maxAC_ : e - threshold_;
          UpdateRange();
        }
        e = max_;
      }
      // For a range of 200 to 700, a reading of 450 gives 250, then 250 * 1000 / 500 = 500, so
      // 0.5.
      e -= start_;
      // The limits hold the span to 2000000 at most, and that times 1000 still fits an int. A zero
      // span skips the division.
      if (span_ != 1000 && span_ != 0) e = e * 1000 / span_;
      f = e * 0.001f;
    }
  } else if (button_ >= 0) {
    f = float(o->GetButton(button_));
  } else if (hat_ >= 0) {
    f = float(o->GetPOV(hat_));
  } else {
    f = float(o->GetKey(key_));
  }
  raw_ = f;

  // Holds the value at 0 until the source has read exactly 0 once, so an input already pressed
  // does not act.
  if (flags_ & WAIT_RELEASE) {
    value_ = 0;
    if (raw_ == 0) flags_ &= ~WAIT_RELEASE;
  } else {
    value_ = f;
  }
  // Here c is 1, as only steering changes it: 0.3 becomes 0.7.
  if (!steering && (flags_ & INVERTED)) value_ = c - value_;

  if (flags_ & MAKE_ANALOG) {
    float m = steering ? o->GetLock() * 0.5f : 1.0f;
    // Any positive value ramps toward the full c, whatever its size. With a rise of 5 and steps of
    // 0.01 s, a pedal gains 0.05 a step and is full after 20.
    if (value_ > 0) {
      ramp_ += rise_ * dt * m;
      if (ramp_ > c) ramp_ = c;
    } else {
      ramp_ -= fall_ * dt * m;
      if (ramp_ < 0) ramp_ = 0;
    }
    value_ = ramp_;
  }
  // A controller without a lock has no steering range to shape.
  value_ = c != 0 ? c * vkApplyLinearity(value_ / c, linearity_) : 0;
}
