// A controller device over an SDL joystick.
#include "platform/input/didevice_impl.h"
#include "platform/input/diforce.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Null means SDL's haptics. Open reads it once for each device, so a change leaves devices already
// open as they are.
DIForceDeviceFactory forceFactory = nullptr;

// SDL's hat bits as hundredths of a degree clockwise from north.
DWORD HatToPOV(Uint8 hat) {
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
      // The centred hat lands here, as would an impossible pair such as up with down. Zero can't
      // serve, since it means north.
      return 0xFFFFFFFF;
  }
}

// Maps SDL's -32768..32767 onto lo..hi, rounded to nearest, with both ends met exactly; the 32767
// is half the divisor. For -1000..1000 an axis at 0 gives (32768 * 2000 + 32767) / 65535 = 1000,
// so the result is 0. The 64-bit arithmetic keeps a wide range from overflowing.
int32_t ScaleAxis(Sint16 v, int32_t lo, int32_t hi) {
  int64_t span = int64_t(hi) - lo;
  return int32_t(lo + ((int64_t(v) + 32768) * span + 32767) / 65535);
}

constexpr const char *AXIS_NAMES[IDirectInputDevice8::Impl::MAX_AXES] = {
    "X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider", "Slider"};

// Indexed by REFGUID, so the order must follow that enum, which starts at 1.
constexpr const char *EFFECT_NAMES[] = {"",       "Constant Force", "Friction",
                                        "Damper", "Inertia",        "Triangle"};

DWORD EffectType(REFGUID g) {
  switch (g) {
    case GUID_ConstantForce:
      return DIEFT_CONSTANTFORCE;
    case GUID_Triangle:
      return DIEFT_PERIODIC;
    default:
      return DIEFT_CONDITION;
  }
}

// The description must carry the block its kind needs.
bool EffectValid(REFGUID g, const DIEFFECT *e) {
  if (!e || e->dwSize != sizeof(DIEFFECT) || !e->lpvTypeSpecificParams) return false;
  if (e->cAxes < 1 || e->cAxes > 3 || !e->rgdwAxes) return false;
  switch (EffectType(g)) {
    case DIEFT_CONSTANTFORCE:
      return e->cbTypeSpecificParams == sizeof(DICONSTANTFORCE);
    case DIEFT_PERIODIC:
      return e->cbTypeSpecificParams == sizeof(DIPERIODIC);
    default:
      // A condition takes one block for all axes or one for each: with two axes, sizes of 24 and
      // 48 bytes pass.
      return e->cbTypeSpecificParams == sizeof(DICONDITION) ||
             e->cbTypeSpecificParams == sizeof(DICONDITION) * e->cAxes;
  }
}

} // namespace

DIForceDeviceFactory DISetForceDeviceFactory(DIForceDeviceFactory factory) {
  DIForceDeviceFactory old = forceFactory;
  forceFactory = factory;
  return old;
}

IDirectInputDevice8::Impl *IDirectInputDevice8::Impl::Open(int index) {
  SDL_Joystick *joy = SDL_JoystickOpen(index);
  if (!joy) return nullptr;
  auto *d = new Impl;
  d->joy = joy;
  d->guid = SDL_JoystickGetGUID(joy);
  const char *name = SDL_JoystickName(joy);
  snprintf(d->name, sizeof d->name, "%s", name ? name : "Joystick");
  // Extra controls are left out, as the fixed arrays and DIJOYSTATE have no room for them. A
  // negative count, SDL's error answer, becomes 0.
  d->axes = std::clamp(SDL_JoystickNumAxes(joy), 0, MAX_AXES);
  d->povs = std::clamp(SDL_JoystickNumHats(joy), 0, MAX_POVS);
  d->buttons = std::clamp(SDL_JoystickNumButtons(joy), 0, MAX_BUTTONS);
  // DirectInput's default axis range until the caller sets one.
  std::fill(d->rangeMin, d->rangeMin + MAX_AXES, 0);
  std::fill(d->rangeMax, d->rangeMax + MAX_AXES, 65535);
  // An installed factory wins even if it returns null, which leaves the device without force
  // effects. SDL counts the starts of a subsystem, so hapticStarted records that this device owes
  // one matching quit.
  if (forceFactory) {
    d->force.reset(forceFactory(d->name));
  } else if (SDL_JoystickIsHaptic(joy) == 1 && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
    d->hapticStarted = true;
    d->force.reset(DIMakeSDLForceDevice(SDL_HapticOpenFromJoystick(joy)));
  }
  return d;
}

IDirectInputDevice8::Impl::~Impl() {
  // Members are destroyed only after this body, so the device's share is dropped by hand. If no
  // effect holds another share, the haptic device closes before its subsystem is stopped and the
  // joystick closed.
  force.reset();
  if (hapticStarted) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  if (joy) SDL_JoystickClose(joy);
}

// Called by Acquire and Poll. The old handle is kept until a match has been opened, so after a
// failure joy can still be queried and closed. The data format and axis ranges carry over to the
// new handle.
bool IDirectInputDevice8::Impl::Reattach() {
  if (Attached()) return true;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(i);
    const char *nm = SDL_JoystickNameForIndex(i);
    // Two controllers of one model can share both GUID and name, so the first match that opens is
    // taken.
    if (memcmp(&g, &guid, sizeof g) != 0 || !nm || strcmp(nm, name) != 0) continue;
    SDL_Joystick *j = SDL_JoystickOpen(i);
    if (!j) continue;
    SDL_JoystickClose(joy);
    joy = j;
    return true;
  }
  return false;
}

IDirectInputDevice8::~IDirectInputDevice8() { delete impl_; }

void IDirectInputDevice8::Release() { delete this; }

HRESULT IDirectInputDevice8::GetDeviceInfo(DIDEVICEINSTANCE *info) {
  if (!info) return E_POINTER;
  if (info->dwSize != sizeof(DIDEVICEINSTANCE)) return DIERR_INVALIDPARAM;
  info->dwDevType = DI8DEVCLASS_GAMECTRL;
  snprintf(info->tszProductName, sizeof info->tszProductName, "%s", impl_->name);
  snprintf(info->tszInstanceName, sizeof info->tszInstanceName, "%s", impl_->name);
  return DI_OK;
}

HRESULT IDirectInputDevice8::SetDataFormat(DIDataFormat format) {
  if (format != c_dfDIJoystick) return DIERR_INVALIDPARAM;
  if (impl_->acquired) return DIERR_ACQUIRED;
  impl_->formatSet = true;
  return DI_OK;
}

// SDL controllers belong to no window; every level is granted.
HRESULT IDirectInputDevice8::SetCooperativeLevel(void *, DWORD flags) {
  bool excl = flags & DISCL_EXCLUSIVE, nonExcl = flags & DISCL_NONEXCLUSIVE;
  bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
  // Exactly one flag of each pair must be given; both and neither are refused alike.
  if (excl == nonExcl || fore == back) return DIERR_INVALIDPARAM;
  return DI_OK;
}

HRESULT IDirectInputDevice8::GetCapabilities(DIDEVCAPS *caps) {
  if (!caps) return E_POINTER;
  if (caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  *caps = {};
  caps->dwSize = sizeof(DIDEVCAPS);
  caps->dwFlags = DIDC_POLLEDDEVICE | (impl_->Attached() ? DIDC_ATTACHED : 0) |
                  (impl_->force ? DIDC_FORCEFEEDBACK : 0);
  caps->dwDevType = DI8DEVCLASS_GAMECTRL;
  caps->dwAxes = DWORD(impl_->axes);
  caps->dwButtons = DWORD(impl_->buttons);
  caps->dwPOVs = DWORD(impl_->povs);
  return DI_OK;
}

HRESULT IDirectInputDevice8::EnumObjects(EnumObjectsCallback callback, void *ref, DWORD flags) {
  if (!callback) return DIERR_INVALIDPARAM;
  if (!(flags & DIDFT_AXIS)) return DI_OK;
  for (int i = 0; i < impl_->axes; i++) {
    DIDEVICEOBJECTINSTANCE obj = {};
    obj.dwSize = sizeof obj;
    // Axis 6, the first slider, gets offset 24 and type 0x602, the two forms that SetProperty and
    // GetProperty turn back into an index.
    obj.dwOfs = DWORD(i * 4);
    obj.dwType = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(DWORD(i));
    snprintf(obj.tszName, sizeof obj.tszName, "%s", AXIS_NAMES[i]);
    if (callback(&obj, ref) == DIENUM_STOP) break;
  }
  return DI_OK;
}

HRESULT IDirectInputDevice8::EnumEffects(EnumEffectsCallback callback, void *ref, DWORD effType) {
  if (!callback) return DIERR_INVALIDPARAM;
  if (!impl_->force) return DI_OK;
  DWORD kinds = impl_->force->EffectKinds();
  for (REFGUID g : {GUID_ConstantForce, GUID_Friction, GUID_Damper, GUID_Inertia, GUID_Triangle}) {
    if (!(kinds & (1u << g))) continue;
    DIEFFECTINFO info = {};
    info.dwSize = sizeof info;
    info.guid = g;
    info.dwEffType = EffectType(g);
    // The low byte names the kind: DIEFT_CONDITION, for example, lets friction, damper and inertia
    // through.
    if (effType != DIEFT_ALL && DIEFT_GETTYPE(effType) != info.dwEffType) continue;
    snprintf(info.tszName, sizeof info.tszName, "%s", EFFECT_NAMES[g]);
    if (callback(&info, ref) == DIENUM_STOP) break;
  }
  return DI_OK;
}

// The sizes in the header are checked before it is cast to the larger struct around it. A refused
// range changes no axis, as the checks all come before the loop.
HRESULT IDirectInputDevice8::SetProperty(DIProperty prop, const DIPROPHEADER *h) {
  if (!h) return E_POINTER;
  if (h->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  if (prop == DIPROP_AUTOCENTER) {
    if (h->dwSize != sizeof(DIPROPDWORD) || h->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
    if (!impl_->force) return DI_PROPNOEFFECT;
    return impl_->force->SetAutoCenter(reinterpret_cast<const DIPROPDWORD *>(h)->dwData != 0);
  }
  if (prop != DIPROP_RANGE || h->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
  const auto *r = reinterpret_cast<const DIPROPRANGE *>(h);
  if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
  // The whole device is the default choice. Without axes last is -1, so the loop does nothing and
  // the call succeeds.
  int first = 0, last = impl_->axes - 1;
  if (h->dwHow == DIPH_BYID) {
    if (!(h->dwObj & DIDFT_ABSAXIS)) return DIERR_NOTFOUND;
    first = last = int(DIDFT_GETINSTANCE(h->dwObj));
  } else if (h->dwHow == DIPH_BYOFFSET) {
    // Each axis takes four bytes, so offset 8 is axis 2 and offset 6 is no axis.
    if (h->dwObj % 4) return DIERR_NOTFOUND;
    first = last = int(h->dwObj / 4);
  } else if (h->dwHow != DIPH_DEVICE) {
    return DIERR_INVALIDPARAM;
  }
  if (first < 0 || last >= impl_->axes) return DIERR_NOTFOUND;
  for (int i = first; i <= last; i++) {
    impl_->rangeMin[i] = r->lMin;
    impl_->rangeMax[i] = r->lMax;
  }
  return DI_OK;
}

HRESULT IDirectInputDevice8::GetProperty(DIProperty prop, DIPROPHEADER *h) {
  if (!h) return E_POINTER;
  if (h->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  if (prop != DIPROP_RANGE || h->dwSize != sizeof(DIPROPRANGE)) return DIERR_UNSUPPORTED;
  int i;
  // Axes may have different ranges, so the query must name one; DIPH_DEVICE ends in the error
  // below.
  if (h->dwHow == DIPH_BYID && (h->dwObj & DIDFT_ABSAXIS)) {
    i = int(DIDFT_GETINSTANCE(h->dwObj));
  } else if (h->dwHow == DIPH_BYOFFSET && h->dwObj % 4 == 0) {
    i = int(h->dwObj / 4);
  } else {
    return DIERR_INVALIDPARAM;
  }
  if (i < 0 || i >= impl_->axes) return DIERR_NOTFOUND;
  auto *r = reinterpret_cast<DIPROPRANGE *>(h);
  r->lMin = impl_->rangeMin[i];
  r->lMax = impl_->rangeMax[i];
  return DI_OK;
}

HRESULT IDirectInputDevice8::Acquire() {
  if (!impl_->formatSet) return DIERR_INVALIDPARAM;
  // This runs even while acquired is set, so a loss can be noticed here as well as in Poll. If a
  // replacement is found, an acquired device stays acquired.
  if (!impl_->Reattach()) {
    impl_->acquired = false;
    return DIERR_INPUTLOST;
  }
  if (impl_->acquired) return DI_NOEFFECT;
  impl_->acquired = true;
  return DI_OK;
}

HRESULT IDirectInputDevice8::Unacquire() {
  if (!impl_->acquired) return DI_NOEFFECT;
  impl_->acquired = false;
  return DI_OK;
}

HRESULT IDirectInputDevice8::Poll() {
  if (!impl_->formatSet) return DIERR_NOTINITIALIZED;
  SDL_JoystickUpdate();
  if (!impl_->Attached()) {
    // The flag is what limits this report to one Poll: once it is cleared, later calls go on to
    // Reattach.
    if (impl_->acquired) {
      impl_->acquired = false;
      return DIERR_INPUTLOST;
    }
    if (!impl_->Reattach()) return DIERR_UNPLUGGED;
  }
  return impl_->acquired ? DI_OK : DIERR_NOTACQUIRED;
}

// Reads the values SDL gathered at its last update without asking for a new one, so Poll has to
// come first for fresh values.
HRESULT IDirectInputDevice8::GetDeviceState(DWORD size, void *state) {
  if (!state) return E_POINTER;
  if (size != sizeof(DIJOYSTATE)) return DIERR_INVALIDPARAM;
  if (!impl_->acquired) return DIERR_NOTACQUIRED;
  if (!impl_->Attached()) {
    impl_->acquired = false;
    return DIERR_INPUTLOST;
  }
  DIJOYSTATE s = {};
  // SDL's axis numbers map to fields by position, so axis 3 goes to lRx. Axes the controller lacks
  // stay at 0, whatever their range.
  int32_t *axes[Impl::MAX_AXES] = {&s.lX,  &s.lY,  &s.lZ,           &s.lRx,
                                   &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
  for (int i = 0; i < impl_->axes; i++)
    *axes[i] =
        ScaleAxis(SDL_JoystickGetAxis(impl_->joy, i), impl_->rangeMin[i], impl_->rangeMax[i]);
  // Missing hats must read as centred, since the zero from the clearing would mean north.
  for (int i = 0; i < Impl::MAX_POVS; i++)
    s.rgdwPOV[i] = i < impl_->povs ? HatToPOV(SDL_JoystickGetHat(impl_->joy, i)) : 0xFFFFFFFF;
  for (int i = 0; i < impl_->buttons; i++)
    s.rgbButtons[i] = SDL_JoystickGetButton(impl_->joy, i) ? 0x80 : 0;
  memcpy(state, &s, sizeof s);
  return DI_OK;
}

HRESULT IDirectInputDevice8::Escape(DIEFFESCAPE *escape) {
  if (!escape) return E_POINTER;
  if (escape->dwSize != sizeof(DIEFFESCAPE)) return DIERR_INVALIDPARAM;
  if (!impl_->force) return DIERR_UNSUPPORTED;
  return impl_->force->Escape(*escape);
}

HRESULT IDirectInputDevice8::CreateEffect(REFGUID guid, const DIEFFECT *effect,
                                          IDirectInputEffect **out, void *outer) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  // The kinds are a mask by REFGUID: GUID_Damper is 3, so it needs the bit of value 8.
  if (!impl_->force || !(impl_->force->EffectKinds() & (1u << guid))) return DIERR_DEVICENOTREG;
  if (!EffectValid(guid, effect)) return DIERR_INVALIDPARAM;
  int handle = -1;
  HRESULT hr = impl_->force->CreateEffect(guid, *effect, &handle);
  // From here the handle is the new object's to release. That object also shares the force device,
  // which therefore stays alive after this controller object is gone.
  if (DI_FAILED(hr)) return hr;
  *out = new IDirectInputEffect(impl_->force, handle);
  return hr;
}

// The size of the parameters block is left to the force device, which knows the effect's kind;
// this object holds only a handle.
HRESULT IDirectInputEffect::SetParameters(const DIEFFECT *effect, DWORD flags) {
  if (!effect || effect->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
  if ((flags & DIEP_TYPESPECIFICPARAMS) && !effect->lpvTypeSpecificParams)
    return DIERR_INVALIDPARAM;
  return device_->SetParameters(handle_, *effect, flags);
}

HRESULT IDirectInputEffect::Start(DWORD iterations, DWORD flags) {
  return device_->Start(handle_, iterations, flags);
}

HRESULT IDirectInputEffect::Stop() { return device_->Stop(handle_); }

// The handle goes back first, while device_ is still held. Deleting the object drops its share,
// which may be the last and then destroys the force device.
void IDirectInputEffect::Release() {
  device_->Release(handle_);
  delete this;
}
