// The DirectInput object: SDL's joystick subsystem, and its haptic one when
// the machine has it.
#include "platform/input/dinput.h"
#include "platform/input/didevice_impl.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

HRESULT DirectInput8Create(void *, DWORD version, IDirectInput8 **out, void *outer) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  // Set before the subsystem starts: joystick start-up also brings up SDL's events, which would
  // otherwise install handlers for SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Controllers are read whether or not a window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SDL counts these starts, so each object made here holds one and Release gives it back; a
  // failed start leaves *out null.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return DIERR_NOTINITIALIZED;
  *out = new IDirectInput8;
  return DI_OK;
}

void IDirectInput8::Release() {
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  delete this;
}

HRESULT IDirectInput8::EnumDevices(DWORD devClass, EnumDevicesCallback callback, void *ref, DWORD) {
  if (!callback) return DIERR_INVALIDPARAM;
  // Another device class is a success without callbacks, not an error.
  if (devClass != DI8DEVCLASS_GAMECTRL) return DI_OK;
  SDL_JoystickUpdate();
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    DIDEVICEINSTANCE inst = {};
    inst.dwSize = sizeof inst;
    inst.dwDevType = DI8DEVCLASS_GAMECTRL;
    const char *name = SDL_JoystickNameForIndex(i);
    snprintf(inst.tszProductName, sizeof inst.tszProductName, "%s", name ? name : "Joystick");
    // The instance name carries SDL's device index as text, and CreateDevice reads it back. The
    // index holds only while SDL's list of joysticks is unchanged.
    snprintf(inst.tszInstanceName, sizeof inst.tszInstanceName, "%d", i);
    if (callback(&inst, ref) == DIENUM_STOP) break;
  }
  return DI_OK;
}

HRESULT IDirectInput8::CreateDevice(const DIDEVICEINSTANCE *instance, IDirectInputDevice8 **device,
                                    void *outer) {
  if (!instance || !device) return E_POINTER;
  *device = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  int index = -1;
  // Text without a leading number, a negative index or one at or past the current count is
  // refused, so a record kept after an unplug may fail here.
  if (sscanf(instance->tszInstanceName, "%d", &index) != 1 || index < 0 ||
      index >= SDL_NumJoysticks())
    return DIERR_DEVICENOTREG;
  auto *impl = IDirectInputDevice8::Impl::Open(index);
  if (!impl) return DIERR_NOTFOUND;
  *device = new IDirectInputDevice8(impl);
  return DI_OK;
}
