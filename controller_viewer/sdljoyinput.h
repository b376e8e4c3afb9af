// Game controllers through SDL's joystick interface. SDL axes 0..5 are the
// x, y and z axes and rotations, 6 and 7 the two sliders; the first four
// hats and 32 buttons are reported.
#pragma once

#include "joydevice.h"

// Maps a raw SDL axis value (-32768..32767) linearly onto min..max, rounded.
int32_t JoyScaleAxis(int16_t raw, int32_t min, int32_t max);
// An SDL hat position in hundredths of degrees; centred (or an impossible
// combination such as up and down) gives JOY_POV_CENTERED.
uint32_t JoyHatToPov(uint8_t hat);

class SDLJoyInput : public JoyInput {
public:
  // Starts SDL's joystick subsystem; null if it can't be started.
  static std::unique_ptr<JoyInput> Create();
  ~SDLJoyInput() override; // devices must be gone by now

  int DeviceCount() override;
  std::unique_ptr<JoyDevice> CreateDevice(int n) override;

private:
  SDLJoyInput() = default;
};
