// The output side of a controller: force effects, the auto-centre spring and
// driver escapes. A device gets one when it is created: SDL's haptic device
// for a controller that has one, else the one a test installed with
// DISetForceDeviceFactory (SDL's virtual joysticks have no haptics, so a
// test device records what would be sent).
#pragma once

#include "platform/input/dinput.h"

#include <SDL_haptic.h>

class DIForceDevice {
public:
  virtual ~DIForceDevice() = default;
  virtual DWORD EffectKinds() const = 0; // bit (1 << guid) for each offered REFGUID
  virtual HRESULT SetAutoCenter(bool on) = 0;
  // The description and its type-specific block exactly as the caller gave them.
  virtual HRESULT CreateEffect(REFGUID guid, const DIEFFECT &effect, int *handle) = 0;
  virtual HRESULT SetParameters(int handle, const DIEFFECT &effect, DWORD flags) = 0;
  virtual HRESULT Start(int handle, DWORD iterations, DWORD flags) = 0;
  virtual HRESULT Stop(int handle) = 0;
  virtual void Release(int handle) = 0;
  virtual HRESULT Escape(const DIEFFESCAPE &escape) = 0;
};

// Makes the output side for a controller of that product name; null for one
// without. Null as the factory restores SDL's haptics. Returns the previous one.
typedef DIForceDevice *(*DIForceDeviceFactory)(const char *productName);
DIForceDeviceFactory DISetForceDeviceFactory(DIForceDeviceFactory factory);

// The effect SDL plays for a DirectInput description; false when the kind or
// its parameters block is not one SDL can play. Magnitudes, coefficients and
// offsets scale from -10000..10000 to SDL's 16-bit range; a saturation of 0
// means full saturation, as Linux drivers would otherwise mute the effect.
bool DIToSDLHapticEffect(REFGUID guid, const DIEFFECT &effect, SDL_HapticEffect *out);

// The SDL haptic device behind a controller, null when it has none.
DIForceDevice *DIMakeSDLForceDevice(SDL_Haptic *haptic);
