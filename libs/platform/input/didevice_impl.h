// Inside of a controller device: its SDL joystick, acquisition, axis ranges
// and output side.
#pragma once

#include "platform/input/dinput.h"

#include <SDL_joystick.h>

#include <memory>

struct IDirectInputDevice8::Impl {
  static constexpr int MAX_AXES = 8; // X, Y, Z, Rx, Ry, Rz, two sliders
  static constexpr int MAX_POVS = 4;
  static constexpr int MAX_BUTTONS = 32;

  static Impl *Open(int index); // null when SDL can't open it
  ~Impl();

  bool Attached() const { return SDL_JoystickGetAttached(joy) == SDL_TRUE; }
  // Takes a controller of the same identity that came back; false when none.
  bool Reattach();

  SDL_Joystick *joy = nullptr;
  SDL_JoystickGUID guid = {};
  char name[260] = {};
  bool formatSet = false;
  bool acquired = false;
  int axes = 0, povs = 0, buttons = 0;
  int32_t rangeMin[MAX_AXES], rangeMax[MAX_AXES];
  std::shared_ptr<DIForceDevice> force;
  bool hapticStarted = false;
};
