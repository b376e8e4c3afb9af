// SDL virtual controllers for the controller tests, and a force device that
// records what the layer would send to a wheel.
#pragma once

#include "platform/input/diforce.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

namespace jtest {

// An attached SDL virtual controller; unplugged at the end.
struct VirtualStick {
  explicit VirtualStick(const char *name = "Test Wheel", int axes = 8, int buttons = 32,
                        int hats = 2)
      : name_(name), axes_(axes), buttons_(buttons), hats_(hats) {
    // Must come before SDL starts, or SDL may install its own handlers for interrupt and terminate
    // signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Remembered so that the destructor gives back only a start that succeeded; SDL counts the
    // starts of each subsystem.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) started_ = true;
    Plug();
  }
  ~VirtualStick() {
    // Closing and detaching need the joystick subsystem, so they come before it is released.
    Unplug();
    if (started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // A copy would close and detach the same controller a second time.
  VirtualStick(const VirtualStick &) = delete;
  VirtualStick &operator=(const VirtualStick &) = delete;

  // Call it only while unplugged, since it overwrites joy and the instance ID. The constructor
  // drops the result, so a null joy is the sign there that plugging failed.
  bool Plug() {
    SDL_VirtualJoystickDesc d = {};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_WHEEL;
    d.naxes = Uint16(axes_);
    d.nbuttons = Uint16(buttons_);
    d.nhats = Uint16(hats_);
    d.vendor_id = 0x1234;
    d.product_id = 0x5678;
    d.name = name_.c_str();
    int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) return false;
    // The device index shifts as controllers come and go; the instance ID stays with this one
    // until it is detached.
    instance_ = SDL_JoystickGetDeviceInstanceID(index);
    joy = SDL_JoystickOpen(index);
    return joy != nullptr;
  }
  void Unplug() {
    // Makes a second call harmless, such as the destructor's after a test has unplugged the stick
    // itself.
    if (!joy) return;
    SDL_JoystickClose(joy);
    joy = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickGetDeviceInstanceID(i) == instance_) SDL_JoystickDetachVirtual(i);
  }
  // The stick's place among the attached controllers (a machine's own come first).
  int Index() const {
    for (int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickGetDeviceInstanceID(i) == instance_) return i;
    // Reached while the stick is unplugged, as no attached controller has its ID then.
    return -1;
  }
  // SDL passes values set this way on at its next joystick update, not at once. The stick must be
  // plugged in, since joy is null otherwise.
  void Axis(int n, Sint16 v) { SDL_JoystickSetVirtualAxis(joy, n, v); }
  void Hat(int n, Uint8 v) { SDL_JoystickSetVirtualHat(joy, n, v); }
  void Button(int n, bool down) { SDL_JoystickSetVirtualButton(joy, n, down ? 1 : 0); }

  SDL_Joystick *joy = nullptr;

private:
  std::string name_;
  int axes_, buttons_, hats_;
  SDL_JoystickID instance_ = -1;
  bool started_ = false;
};

// One call the layer made on the output side, with copies of what it pointed to.
struct Sent {
  std::string what; // "create", "params", "start", "stop", "release", "autocenter", "escape"
  REFGUID guid = GUID_ConstantForce;
  int handle = -1;
  DWORD flags = 0;
  // The pointers inside this copy still lead to the caller's memory and may be stale after the
  // call; read axes, direction and params instead.
  DIEFFECT desc = {};
  std::vector<DWORD> axes;
  std::vector<int32_t> direction;
  std::vector<uint8_t> params; // type-specific block or escape input
  // Holds the iteration count for "start" and the escape command for "escape".
  DWORD command = 0;
  bool on = false;

  template <typename T> T As() const {
    T t = {};
    // Copies the smaller of the two sizes: a short block leaves the rest of T zero, and a longer
    // one is cut. T must be a plain struct that can be copied as bytes.
    memcpy(&t, params.data(), std::min(sizeof t, params.size()));
    return t;
  }
};

// Every call succeeds and leaves one record. The log is static, so it outlives the devices and can
// be checked after they are deleted.
class RecordingForceDevice : public DIForceDevice {
public:
  explicit RecordingForceDevice(DWORD kinds) : kinds_(kinds) {}
  DWORD EffectKinds() const override { return kinds_; }
  HRESULT SetAutoCenter(bool on) override {
    Sent s;
    s.what = "autocenter";
    s.on = on;
    Log().push_back(s);
    return DI_OK;
  }
  HRESULT CreateEffect(REFGUID guid, const DIEFFECT &e, int *handle) override {
    *handle = next_++;
    Log().push_back(Describe("create", guid, *handle, e, 0));
    return DI_OK;
  }
  HRESULT SetParameters(int handle, const DIEFFECT &e, DWORD flags) override {
    // The call brings no effect GUID, so tell the effect of a "params" record by its handle, not
    // by guid.
    Log().push_back(Describe("params", GUID_ConstantForce, handle, e, flags));
    return DI_OK;
  }
  HRESULT Start(int handle, DWORD iterations, DWORD flags) override {
    Sent s;
    s.what = "start";
    s.handle = handle;
    s.flags = flags;
    s.command = iterations;
    Log().push_back(s);
    return DI_OK;
  }
  HRESULT Stop(int handle) override {
    Sent s;
    s.what = "stop";
    s.handle = handle;
    Log().push_back(s);
    return DI_OK;
  }
  void Release(int handle) override {
    Sent s;
    s.what = "release";
    s.handle = handle;
    Log().push_back(s);
  }
  HRESULT Escape(const DIEFFESCAPE &e) override {
    Sent s;
    s.what = "escape";
    s.command = e.dwCommand;
    const auto *p = static_cast<const uint8_t *>(e.lpvInBuffer);
    // The bytes are copied at once because the input buffer belongs to the caller.
    s.params.assign(p, p + e.cbInBuffer);
    Log().push_back(s);
    return DI_OK;
  }

  // Everything sent by every recording device of the test.
  static std::vector<Sent> &Log() {
    static std::vector<Sent> log;
    return log;
  }
  static std::vector<Sent> Of(const std::string &what) {
    std::vector<Sent> out;
    for (const Sent &s : Log())
      if (s.what == what) out.push_back(s);
    return out;
  }

private:
  static Sent Describe(const char *what, REFGUID guid, int handle, const DIEFFECT &e, DWORD flags) {
    Sent s;
    s.what = what;
    s.guid = guid;
    s.handle = handle;
    s.flags = flags;
    s.desc = e;
    // Null pointers leave the vectors empty. Axes and directions share the one count, cAxes.
    if (e.rgdwAxes) s.axes.assign(e.rgdwAxes, e.rgdwAxes + e.cAxes);
    if (e.rglDirection) s.direction.assign(e.rglDirection, e.rglDirection + e.cAxes);
    const auto *p = static_cast<const uint8_t *>(e.lpvTypeSpecificParams);
    if (p) s.params.assign(p, p + e.cbTypeSpecificParams);
    return s;
  }
  DWORD kinds_;
  // Each device counts from 1, so with two devices the shared log can show the same handle for
  // different effects.
  int next_ = 1;
};

// Each effect's GUID value serves as a bit number in the mask that EffectKinds returns.
constexpr DWORD WHEEL_EFFECTS =
    (1u << GUID_ConstantForce) | (1u << GUID_Friction) | (1u << GUID_Damper) | (1u << GUID_Inertia);

// Installs a factory whose devices offer the given effects (none: controllers
// without force feedback), while it lives.
class ForceDeviceScope {
public:
  explicit ForceDeviceScope(DWORD kinds = WHEEL_EFFECTS) {
    Kinds() = kinds;
    RecordingForceDevice::Log().clear();
    // The lambda captures nothing, so the kinds reach it through the static Kinds(), read each
    // time a device is made. Whoever calls the factory gets the new device to delete.
    old_ = DISetForceDeviceFactory([](const char *) -> DIForceDevice * {
      return Kinds() ? new RecordingForceDevice(Kinds()) : nullptr;
    });
  }
  // Only the factory is put back; the log stays readable until the next scope clears it.
  ~ForceDeviceScope() { DISetForceDeviceFactory(old_); }

private:
  static DWORD &Kinds() {
    static DWORD k;
    return k;
  }
  DIForceDeviceFactory old_;
};

} // namespace jtest
