// Force effects on SDL's haptic devices.
#include "platform/input/diforce.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// 10000 becomes 32767 and 5000 becomes 16383, as the division drops the fraction. Values beyond
// the nominal range are scaled in 64 bits and then clamped, so they can't wrap.
Sint16 Signed16(int64_t v) { return Sint16(std::clamp<int64_t>(v * 32767 / 10000, -32768, 32767)); }

Uint16 Unsigned16(int64_t v) { return Uint16(std::clamp<int64_t>(v, 0, 10000) * 65535 / 10000); }

// Only an exact 0 is special: 1 gives 6, close to no force.
Uint16 Saturation(DWORD v) { return v == 0 ? 0xFFFF : Unsigned16(v); }

// INFINITE is tested first, as dividing it would give a finite 4294967 ms. Other times round down:
// 1500 us is 1 ms, and anything under 1000 us is 0.
Uint32 Milliseconds(DWORD us) { return us == INFINITE ? SDL_HAPTIC_INFINITY : us / 1000; }

SDL_HapticDirection Direction(const DIEFFECT &e) {
  SDL_HapticDirection d = {};
  int n = int(std::min<DWORD>(e.cAxes, 3));
  if (e.dwFlags & DIEFF_POLAR) {
    d.type = SDL_HAPTIC_POLAR;
    d.dir[0] = e.rglDirection ? e.rglDirection[0] : 0;
  } else if (e.dwFlags & DIEFF_SPHERICAL) {
    d.type = SDL_HAPTIC_SPHERICAL;
    // Spherical directions have one angle fewer than axes, so three axes read two entries. Without
    // rglDirection the angles stay 0.
    for (int i = 0; i < n - 1 && e.rglDirection; i++) d.dir[i] = e.rglDirection[i];
  } else {
    d.type = SDL_HAPTIC_CARTESIAN;
    // One axis has no direction of its own: the sign of the force gives it.
    if (n == 1) {
      d.dir[0] = 1;
    } else {
      for (int i = 0; i < n && e.rglDirection; i++) d.dir[i] = e.rglDirection[i];
    }
  }
  return d;
}

Uint16 ConditionType(REFGUID g) {
  switch (g) {
    case GUID_Friction:
      return SDL_HAPTIC_FRICTION;
    case GUID_Damper:
      return SDL_HAPTIC_DAMPER;
    default:
      return SDL_HAPTIC_INERTIA;
  }
}

// Owns one SDL haptic device and records the kind of each effect on it. The handles that callers
// hold are SDL's effect ids.
class SDLForceDevice : public DIForceDevice {
public:
  explicit SDLForceDevice(SDL_Haptic *h) : haptic_(h), query_(SDL_HapticQuery(h)) {}
  ~SDLForceDevice() override { SDL_HapticClose(haptic_); }

  // Translates SDL's feature bits into the mask that the controller's EnumEffects and CreateEffect
  // test before they list or build a kind.
  DWORD EffectKinds() const override {
    DWORD k = 0;
    if (query_ & SDL_HAPTIC_CONSTANT) k |= 1u << GUID_ConstantForce;
    if (query_ & SDL_HAPTIC_FRICTION) k |= 1u << GUID_Friction;
    if (query_ & SDL_HAPTIC_DAMPER) k |= 1u << GUID_Damper;
    if (query_ & SDL_HAPTIC_INERTIA) k |= 1u << GUID_Inertia;
    if (query_ & SDL_HAPTIC_TRIANGLE) k |= 1u << GUID_Triangle;
    return k;
  }
  HRESULT SetAutoCenter(bool on) override {
    if (!(query_ & SDL_HAPTIC_AUTOCENTER)) return DI_PROPNOEFFECT;
    return SDL_HapticSetAutocenter(haptic_, on ? 100 : 0) == 0 ? DI_OK : DIERR_GENERIC;
  }
  HRESULT CreateEffect(REFGUID guid, const DIEFFECT &effect, int *handle) override {
    SDL_HapticEffect e;
    if (!DIToSDLHapticEffect(guid, effect, &e)) return DIERR_INVALIDPARAM;
    int id = SDL_HapticNewEffect(haptic_, &e);
    if (id < 0) return DIERR_DEVICEFULL;
    kinds_[id] = guid;
    *handle = id;
    return DI_OK;
  }
  HRESULT SetParameters(int handle, const DIEFFECT &effect, DWORD flags) override {
    // A DIEFFECT doesn't say its kind, so the one from creation is looked up; SDL won't change the
    // type of an existing effect. A released handle stops here.
    auto k = kinds_.find(handle);
    if (k == kinds_.end()) return DIERR_NOTINITIALIZED;
    SDL_HapticEffect e;
    // The whole description is converted whatever the flags say, so it must be complete.
    // DIEP_START is the one flag acted on here.
    if (!DIToSDLHapticEffect(k->second, effect, &e)) return DIERR_INVALIDPARAM;
    if (SDL_HapticUpdateEffect(haptic_, handle, &e) != 0) return DIERR_GENERIC;
    if (flags & DIEP_START) return Start(handle, 1, 0);
    return DI_OK;
  }
  HRESULT Start(int handle, DWORD iterations, DWORD) override {
    Uint32 n = iterations == INFINITE ? SDL_HAPTIC_INFINITY : iterations;
    return SDL_HapticRunEffect(haptic_, handle, n) == 0 ? DI_OK : DIERR_GENERIC;
  }
  HRESULT Stop(int handle) override {
    return SDL_HapticStopEffect(haptic_, handle) == 0 ? DI_OK : DIERR_GENERIC;
  }
  void Release(int handle) override {
    // Only a handle still on record reaches SDL, so releasing one twice in a row doesn't destroy
    // it twice.
    if (kinds_.erase(handle)) SDL_HapticDestroyEffect(haptic_, handle);
  }
  HRESULT Escape(const DIEFFESCAPE &) override { return DIERR_UNSUPPORTED; }

private:
  SDL_Haptic *haptic_;
  unsigned query_;
  std::map<int, REFGUID> kinds_;
};

} // namespace

// The new object takes over the handle and closes it in its destructor. Null passes through, so a
// failed open gives a controller without force effects.
DIForceDevice *DIMakeSDLForceDevice(SDL_Haptic *haptic) {
  return haptic ? new SDLForceDevice(haptic) : nullptr;
}

bool DIToSDLHapticEffect(REFGUID guid, const DIEFFECT &e, SDL_HapticEffect *out) {
  // The callers above pass an uninitialised struct, so fields not set below, such as the envelope,
  // must be cleared here.
  memset(out, 0, sizeof *out);
  if (!e.lpvTypeSpecificParams) return false;
  switch (guid) {
    case GUID_ConstantForce: {
      if (e.cbTypeSpecificParams != sizeof(DICONSTANTFORCE)) return false;
      const auto *p = static_cast<const DICONSTANTFORCE *>(e.lpvTypeSpecificParams);
      SDL_HapticConstant &c = out->constant;
      c.type = SDL_HAPTIC_CONSTANT;
      c.direction = Direction(e);
      c.length = Milliseconds(e.dwDuration);
      c.delay = Uint16(std::min<DWORD>(e.dwStartDelay / 1000, 0xFFFF));
      c.level = Signed16(p->lMagnitude);
      return true;
    }
    case GUID_Friction:
    case GUID_Damper:
    case GUID_Inertia: {
      DWORD n = e.cbTypeSpecificParams / sizeof(DICONDITION);
      // 24 bytes make one block and 48 make two. A partial block is refused, since the loop below
      // reads whole ones.
      if (n < 1 || e.cbTypeSpecificParams % sizeof(DICONDITION)) return false;
      const auto *p = static_cast<const DICONDITION *>(e.lpvTypeSpecificParams);
      SDL_HapticCondition &c = out->condition;
      c.type = ConditionType(guid);
      c.direction = Direction(e);
      c.length = Milliseconds(e.dwDuration);
      c.delay = Uint16(std::min<DWORD>(e.dwStartDelay / 1000, 0xFFFF));
      // One block applies to every axis.
      for (int i = 0; i < 3; i++) {
        // Axes past the last block reuse it: one block gives the indices 0, 0, 0 and two give 0,
        // 1, 1.
        const DICONDITION &d = p[std::min<DWORD>(DWORD(i), n - 1)];
        c.center[i] = Signed16(d.lOffset);
        c.right_coeff[i] = Signed16(d.lPositiveCoefficient);
        c.left_coeff[i] = Signed16(d.lNegativeCoefficient);
        c.right_sat[i] = Saturation(d.dwPositiveSaturation);
        c.left_sat[i] = Saturation(d.dwNegativeSaturation);
        c.deadband[i] = Unsigned16(d.lDeadBand);
      }
      return true;
    }
    case GUID_Triangle: {
      if (e.cbTypeSpecificParams != sizeof(DIPERIODIC)) return false;
      const auto *p = static_cast<const DIPERIODIC *>(e.lpvTypeSpecificParams);
      SDL_HapticPeriodic &c = out->periodic;
      c.type = SDL_HAPTIC_TRIANGLE;
      c.direction = Direction(e);
      c.length = Milliseconds(e.dwDuration);
      c.delay = Uint16(std::min<DWORD>(e.dwStartDelay / 1000, 0xFFFF));
      // At least 1, so a period under 1000 us doesn't become 0.
      c.period = Uint16(std::clamp<DWORD>(p->dwPeriod / 1000, 1, 0xFFFF));
      c.magnitude = Signed16(std::min<DWORD>(p->dwMagnitude, 10000));
      c.offset = Signed16(p->lOffset);
      // A full turn is 36000, so 45000 becomes 9000 and the result fits 16 bits.
      c.phase = Uint16(p->dwPhase % 36000);
      return true;
    }
  }
  return false;
}
