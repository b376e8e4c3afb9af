// The DirectInput-shaped layer: effect conversion to SDL, and the device's
// answers to calls made out of order or with bad records.
#include "platform/input/diforce.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// The record stores these pointers without copying what they point to, so params, axes and dir
// must outlive its use. It starts with full gain and endless duration; a test changes fields
// afterwards.
DIEFFECT Describe(void *params, DWORD size, DWORD *axes, int32_t *dir) {
  DIEFFECT e = {};
  e.dwSize = sizeof e;
  e.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  e.dwDuration = INFINITE;
  e.dwGain = 10000;
  e.dwTriggerButton = DIEB_NOTRIGGER;
  e.cAxes = 1;
  e.rgdwAxes = axes;
  e.rglDirection = dir;
  e.cbTypeSpecificParams = size;
  e.lpvTypeSpecificParams = params;
  return e;
}

TEST(DIToSDLHapticEffect, ConditionScalesAndZeroSaturationIsFull) {
  DWORD axes[1] = {DIJOFS_X};
  int32_t dir[1] = {0};
  // Offsets and coefficients scale by 32767 / 10000 and drop the fraction: 3000 gives 9830.
  // Saturations and the dead band scale by 65535 / 10000, so 5000 gives 32767 and 1 gives 6.
  // Clamping is to the limits of the SDL field, not to 10000: -10000 gives -32767, but -12000 ends
  // at -32768, and a dead band of -5 at 0.
  const struct {
    DICONDITION in;
    Sint16 center, right, left;
    Uint16 rightSat, leftSat, dead;
  } cases[] = {
      {{0, 3000, 3000, 0, 0, 0}, 0, 9830, 9830, 0xFFFF, 0xFFFF, 0},
      {{-10000, 10000, -10000, 5000, 10000, 10000}, -32767, 32767, -32767, 32767, 65535, 65535},
      {{20000, 12000, -12000, 1, 20000, -5}, 32767, 32767, -32768, 6, 65535, 0},
  };
  for (REFGUID g : {GUID_Friction, GUID_Damper, GUID_Inertia}) {
    for (const auto &c : cases) {
      DICONDITION cond = c.in;
      DIEFFECT e = Describe(&cond, sizeof cond, axes, dir);
      SDL_HapticEffect out;
      ASSERT_TRUE(DIToSDLHapticEffect(g, e, &out));
      Uint16 type = g == GUID_Friction ? SDL_HAPTIC_FRICTION
                    : g == GUID_Damper ? SDL_HAPTIC_DAMPER
                                       : SDL_HAPTIC_INERTIA;
      EXPECT_EQ(out.condition.type, type);
      // INFINITE must map to SDL's own endless length instead of being divided down to
      // milliseconds.
      EXPECT_EQ(out.condition.length, SDL_HAPTIC_INFINITY);
      // One axis was described, yet all three SDL entries must carry the same values.
      for (int i = 0; i < 3; i++) {
        EXPECT_EQ(out.condition.center[i], c.center);
        EXPECT_EQ(out.condition.right_coeff[i], c.right);
        EXPECT_EQ(out.condition.left_coeff[i], c.left);
        EXPECT_EQ(out.condition.right_sat[i], c.rightSat);
        EXPECT_EQ(out.condition.left_sat[i], c.leftSat);
        EXPECT_EQ(out.condition.deadband[i], c.dead);
      }
    }
  }
}

TEST(DIToSDLHapticEffect, ConstantAndTriangle) {
  DWORD axes[1] = {DIJOFS_X};
  int32_t dir[1] = {0};
  DICONSTANTFORCE cf = {-10000};
  DIEFFECT e = Describe(&cf, sizeof cf, axes, dir);
  // Microseconds in, milliseconds out: 2500000 becomes 2500.
  e.dwDuration = 2500000;
  SDL_HapticEffect out;
  ASSERT_TRUE(DIToSDLHapticEffect(GUID_ConstantForce, e, &out));
  EXPECT_EQ(out.constant.type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(out.constant.level, -32767);
  EXPECT_EQ(out.constant.length, 2500u);
  EXPECT_EQ(out.constant.direction.type, SDL_HAPTIC_CARTESIAN);
  EXPECT_EQ(out.constant.direction.dir[0], 1); // one axis: the sign of the level decides

  // Magnitude, offset, phase, period: 5000 * 32767 / 10000 is 16383.5, cut to 16383, and -2000 is
  // cut towards zero to -6553. The period goes from 100000 microseconds to 100 milliseconds, while
  // the phase stays in hundredths of a degree.
  DIPERIODIC p = {5000, -2000, 9000, 100000};
  e = Describe(&p, sizeof p, axes, dir);
  ASSERT_TRUE(DIToSDLHapticEffect(GUID_Triangle, e, &out));
  EXPECT_EQ(out.periodic.type, SDL_HAPTIC_TRIANGLE);
  EXPECT_EQ(out.periodic.period, 100);
  EXPECT_EQ(out.periodic.magnitude, 16383);
  EXPECT_EQ(out.periodic.offset, -6553);
  EXPECT_EQ(out.periodic.phase, 9000);

  // A block of the wrong size for its kind is refused, not read past.
  e = Describe(&cf, sizeof cf, axes, dir);
  EXPECT_FALSE(DIToSDLHapticEffect(GUID_Triangle, e, &out));
  EXPECT_FALSE(DIToSDLHapticEffect(GUID_Friction, e, &out));
  // The size is right for a constant force, so only the null pointer can cause this refusal.
  e.lpvTypeSpecificParams = nullptr;
  EXPECT_FALSE(DIToSDLHapticEffect(GUID_ConstantForce, e, &out));
}

// Attaches a virtual wheel with two axes, one button and no hats, then opens the first device
// enumerated. When creation fails dev stays null, which the test checks before use.
struct Device {
  Device() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // This start of its own keeps the subsystem up for the attach, which comes before
    // DirectInput8Create, and for the detach, which comes after di has given back its start.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 2, 1, 0);
    if (DI_FAILED(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di, nullptr))) return;
    di->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](const DIDEVICEINSTANCE *inst, void *ref) {
          auto *self = static_cast<Device *>(ref);
          self->di->CreateDevice(inst, &self->dev, nullptr);
          return DIENUM_STOP;
        },
        this, DIEDFL_ATTACHEDONLY);
  }
  ~Device() {
    if (dev) dev->Release();
    if (di) di->Release();
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  int index = -1;
  IDirectInput8 *di = nullptr;
  IDirectInputDevice8 *dev = nullptr;
};

// The steps build on each other: data format, then Acquire, then reading. Calls are tried first
// before their condition is met, then after.
TEST(IDirectInputDevice8, CallsOutOfOrderOrWithBadRecordsFail) {
  Device d;
  ASSERT_TRUE(d.dev);
  DIJOYSTATE s;
  EXPECT_EQ(d.dev->Acquire(), DIERR_INVALIDPARAM); // no data format yet
  EXPECT_EQ(d.dev->Poll(), DIERR_NOTINITIALIZED);
  ASSERT_EQ(d.dev->SetDataFormat(c_dfDIJoystick), DI_OK);
  EXPECT_EQ(d.dev->GetDeviceState(sizeof s, &s), DIERR_NOTACQUIRED);
  EXPECT_EQ(d.dev->Poll(), DIERR_NOTACQUIRED);
  EXPECT_EQ(d.dev->Acquire(), DI_OK);
  EXPECT_EQ(d.dev->Acquire(), DI_NOEFFECT);
  EXPECT_EQ(d.dev->SetDataFormat(c_dfDIJoystick), DIERR_ACQUIRED);
  EXPECT_EQ(d.dev->GetDeviceState(40, &s), DIERR_INVALIDPARAM);
  ASSERT_EQ(d.dev->GetDeviceState(sizeof s, &s), DI_OK);
  // An untouched virtual axis rests at SDL's 0, the middle of -32768..32767, which lands on 32768.
  EXPECT_EQ(s.lX, 32768); // the default range is 0..65535
  EXPECT_EQ(d.dev->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE),
            DIERR_INVALIDPARAM);

  DIDEVCAPS caps = {};
  EXPECT_EQ(d.dev->GetCapabilities(&caps), DIERR_INVALIDPARAM); // size word missing
  caps.dwSize = sizeof caps;
  ASSERT_EQ(d.dev->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwAxes, 2u);
  EXPECT_EQ(caps.dwButtons, 1u);
  EXPECT_EQ(caps.dwPOVs, 0u);
  EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);
  EXPECT_FALSE(caps.dwFlags & DIDC_FORCEFEEDBACK);

  DIPROPRANGE r = {};
  // Instances count from 0, and -1..1 is a valid range, which leaves the missing axis as the
  // cause.
  r.diph = {sizeof r, sizeof r.diph, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(5), DIPH_BYID};
  r.lMin = -1;
  r.lMax = 1;
  EXPECT_EQ(d.dev->SetProperty(DIPROP_RANGE, &r.diph), DIERR_NOTFOUND); // no sixth axis
  // Instance 1 exists on this two-axis wheel, so the refusal comes from the empty range 5..5.
  r.diph.dwObj = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1);
  r.lMin = 5;
  r.lMax = 5;
  EXPECT_EQ(d.dev->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);
  r.diph.dwSize = 20;
  EXPECT_EQ(d.dev->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);

  DIEFFESCAPE esc = {};
  esc.dwSize = sizeof esc;
  EXPECT_EQ(d.dev->Escape(&esc), DIERR_UNSUPPORTED);
  IDirectInputEffect *eff = nullptr;
  EXPECT_EQ(d.dev->CreateEffect(GUID_ConstantForce, nullptr, &eff, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(eff, nullptr);
}

} // namespace
