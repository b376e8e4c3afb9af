/*
 * Reads game controllers through SDL's joystick subsystem and delivers them as JoyState. Create
 * starts the subsystem, CreateDevice opens a controller, and GetState scales its axes and
 * translates its hats and buttons. Acquiring is a flag kept in the device: Poll and GetState fail
 * until it is set. A device closes its SDL handle when destroyed, so it must go before the input
 * object that shuts the subsystem down.
 */
#include "sdljoyinput.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int MAX_AXES = 8, MAX_POVS = 4, MAX_BUTTONS = 32;

class SDLJoyDevice : public JoyDevice {
public:
  // Takes over the handle. The counts are capped to what JoyState can hold; a negative count from
  // SDL makes the loops below run zero times. The initial range equals the raw one, so an axis
  // without a set range passes through unscaled.
  explicit SDLJoyDevice(SDL_Joystick *joy) : joy_(joy) {
    axes_ = std::min(SDL_JoystickNumAxes(joy), MAX_AXES);
    povs_ = std::min(SDL_JoystickNumHats(joy), MAX_POVS);
    buttons_ = std::min(SDL_JoystickNumButtons(joy), MAX_BUTTONS);
    for (int n = 0; n < MAX_AXES; n++) min_[n] = -32768, max_[n] = 32767;
  }
  ~SDLJoyDevice() override { SDL_JoystickClose(joy_); }

  int AxisCount() const override { return std::max(axes_, 0); }
  // Relies on the enumerators' order: axis 0 is X, axis 5 is RZ, and 6 upwards are sliders.
  JoyAxisType AxisType(int n) const override {
    return n < 6 ? JoyAxisType(int(JoyAxisType::X) + n) : JoyAxisType::Slider;
  }
  bool SetAxisRange(int n, int32_t min, int32_t max) override {
    if (n < 0 || n >= axes_ || min >= max) return false;
    min_[n] = min, max_[n] = max;
    return true;
  }
  int PovCount() const override { return std::max(povs_, 0); }

  JoyResult Acquire() override {
    // A detached controller gives Failed, not InputLost, which ends the reacquire loop in
    // JoyScope::ReadState at once.
    if (!SDL_JoystickGetAttached(joy_)) return JoyResult::Failed;
    acquired_ = true;
    return JoyResult::Ok;
  }
  void Unacquire() override { acquired_ = false; }

  JoyResult Poll() override {
    if (!acquired_) return JoyResult::Failed;
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(joy_) ? JoyResult::Ok : JoyResult::InputLost;
  }

  JoyResult GetState(JoyState *state) override {
    if (!acquired_) return JoyResult::Failed;
    if (!SDL_JoystickGetAttached(joy_)) return JoyResult::InputLost;
    // Filled locally so the caller's state changes only on Ok; axes and buttons the controller
    // lacks stay 0.
    JoyState s{};
    int32_t *axis[MAX_AXES] = {&s.lX,  &s.lY,  &s.lZ,           &s.lRx,
                               &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
    for (int n = 0; n < axes_; n++)
      *axis[n] = JoyScaleAxis(SDL_JoystickGetAxis(joy_, n), min_[n], max_[n]);
    // Runs over all four hats, because a missing one left at 0 would read as pointing north.
    for (int n = 0; n < MAX_POVS; n++)
      s.rgdwPOV[n] = n < povs_ ? JoyHatToPov(SDL_JoystickGetHat(joy_, n)) : JOY_POV_CENTERED;
    for (int n = 0; n < buttons_; n++)
      s.rgbButtons[n] = SDL_JoystickGetButton(joy_, n) ? JOY_BUTTON_DOWN : 0;
    *state = s;
    return JoyResult::Ok;
  }

private:
  SDL_Joystick *joy_;
  int axes_ = 0, povs_ = 0, buttons_ = 0;
  int32_t min_[MAX_AXES], max_[MAX_AXES];
  bool acquired_ = false;
};

} // namespace

// The raw value is shifted to 0..65535, and adding 32767 before the division rounds to the nearest
// step. For -1000..1000, raw 0 gives 65568767 / 65535 = 1000, hence 0; raw 32767 gives 1000. The
// 64-bit product can't overflow.
int32_t JoyScaleAxis(int16_t raw, int32_t min, int32_t max) {
  int64_t span = int64_t(max) - min;
  return int32_t(min + ((int64_t(raw) + 32768) * span + 32767) / 65535);
}

uint32_t JoyHatToPov(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return JOY_POV_CENTERED;
  }
}

std::unique_ptr<JoyInput> SDLJoyInput::Create() {
  // Ctrl+C must still end the program: SDL would turn it into a quit event
  // that nobody here reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    fprintf(stderr, "SDL joystick start failed: %s\n", SDL_GetError());
    return nullptr;
  }
  // The state is read by polling; queued events would only pile up.
  SDL_JoystickEventState(SDL_IGNORE);
  // make_unique can't reach the private constructor.
  return std::unique_ptr<JoyInput>(new SDLJoyInput);
}

SDLJoyInput::~SDLJoyInput() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

int SDLJoyInput::DeviceCount() {
  SDL_JoystickUpdate(); // picks up controllers attached since the start
  return std::max(SDL_NumJoysticks(), 0);
}

std::unique_ptr<JoyDevice> SDLJoyInput::CreateDevice(int n) {
  SDL_Joystick *joy = SDL_JoystickOpen(n);
  if (!joy) return nullptr;
  return std::make_unique<SDLJoyDevice>(joy);
}
