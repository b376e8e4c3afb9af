// The game-controller layer between the viewer and the input system: one
// input system that enumerates controllers, and the device opened on one of
// them. The viewer sees only these interfaces, so its logic runs against a
// fake in the tests and against SDL in the program.
#pragma once

#include <cstdint>
#include <memory>

// State of a controller as the viewer reads it: axes in the range set per
// axis, hats in hundredths of degrees clockwise from north (0xFFFFFFFF when
// centred), button bytes with bit 7 set while pressed. 80 bytes.
struct JoyState {
  int32_t lX, lY, lZ;    // axes
  int32_t lRx, lRy, lRz; // rotations
  int32_t rglSlider[2];
  uint32_t rgdwPOV[4];
  uint8_t rgbButtons[32];
};
static_assert(sizeof(JoyState) == 80);

constexpr uint32_t JOY_POV_CENTERED = 0xFFFFFFFFu;
constexpr uint8_t JOY_BUTTON_DOWN = 0x80;

// Kind of an axis object of a device.
enum class JoyAxisType { X, Y, Z, RX, RY, RZ, Slider };

enum class JoyResult {
  Ok,
  InputLost, // the device must be acquired again
  Failed,
};

class JoyDevice {
public:
  virtual ~JoyDevice() = default;

  virtual int AxisCount() const = 0;
  virtual JoyAxisType AxisType(int n) const = 0;
  // Values of axis n are reported scaled to min..max; false if the device refuses.
  virtual bool SetAxisRange(int n, int32_t min, int32_t max) = 0;
  virtual int PovCount() const = 0;

  // An acquired device delivers its state; an unacquired one does not.
  virtual JoyResult Acquire() = 0;
  virtual void Unacquire() = 0;
  virtual JoyResult Poll() = 0;
  // Writes the state only on Ok.
  virtual JoyResult GetState(JoyState *state) = 0;
};

class JoyInput {
public:
  virtual ~JoyInput() = default;

  // Attached game controllers, counted from 0 in the system's order.
  virtual int DeviceCount() = 0;
  // Opens controller n; null if it can't be opened.
  virtual std::unique_ptr<JoyDevice> CreateDevice(int n) = 0;
};
