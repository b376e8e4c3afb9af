// Force effects and the wheel's own outputs as the controller layer receives
// them, through a recording device (SDL's virtual joysticks have no haptics).
#include "vendax/app/qdxffeffect.h"
#include "vendax/app/qdxjoy.h"
#include "vendax/core/tests/support.h"
#include "joy_support.h"

#include <gtest/gtest.h>

using jtest::ForceDeviceScope;
using jtest::RecordingForceDevice;
using jtest::Sent;
using jtest::VirtualStick;

namespace {

// What every set-up and update describes besides its parameters.
void ExpectCommonDescription(const Sent &s) {
  // dwSize tells DirectInput which layout of the structure it was handed, so it is checked along
  // with the fields that describe the force.
  EXPECT_EQ(s.desc.dwSize, sizeof(DIEFFECT));
  EXPECT_EQ(s.desc.dwFlags, DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS);
  EXPECT_EQ(s.desc.dwDuration, INFINITE);
  EXPECT_EQ(s.desc.dwSamplePeriod, 0u);
  EXPECT_EQ(s.desc.dwGain, 10000u);
  EXPECT_EQ(s.desc.dwTriggerButton, DIEB_NOTRIGGER);
  EXPECT_EQ(s.desc.dwTriggerRepeatInterval, 0u);
  EXPECT_EQ(s.axes, std::vector<DWORD>{DIJOFS_X});
  EXPECT_EQ(s.direction, std::vector<int32_t>{0});
  EXPECT_EQ(s.desc.lpEnvelope, nullptr);
  EXPECT_EQ(s.desc.dwStartDelay, 0u);
}

// The members build in the order they are declared: the scope first, then the stick, then joy,
// which takes its index from the finished stick. They are torn down in reverse, so the controller
// goes before the stick it reads. Reordering the fields would pass joy an index from a stick that
// doesn't exist yet. A constructor can't use ASSERT, so the result is kept in ok for the test to
// check.
struct Wheel {
  explicit Wheel(DWORD kinds = jtest::WHEEL_EFFECTS, int extensions = 0) : scope(kinds) {
    // Set before Create, because Create itself already sends the LED command when EXT_LEDS is on.
    joy.SetExtensions(extensions);
    ok = stick.joy && joy.Create();
  }
  ForceDeviceScope scope;
  VirtualStick stick;
  QDXJoy joy{stick.Index()};
  bool ok = false;
};

TEST(QDXJoyForce, CreateLearnsTheEffectsTheWheelOffers) {
  vtest::MessageCapture mc;
  Wheel w;
  ASSERT_TRUE(w.ok);
  EXPECT_TRUE(w.joy.HasForceFeedback());
  // The damper is announced in a message below but has no bit among the expected flags, so a
  // caller can't learn of it from here.
  EXPECT_EQ(w.joy.GetForceFeedbackFlags(),
            QDXJoy::FF_CONSTANT | QDXJoy::FF_FRICTION | QDXJoy::FF_INERTIA);
  EXPECT_TRUE(mc.contains("QDXJoy: condition force 'friction' supported by device"));
  EXPECT_TRUE(mc.contains("QDXJoy: condition force 'damper' supported by device"));
  EXPECT_TRUE(mc.contains("QDXJoy: condition force 'inertia' supported by device"));

  // The argument is a mask with one bit per effect GUID. With just the friction bit set, the flags
  // shrink to FF_FRICTION, which shows that they come from what the device offers and not from a
  // fixed list.
  Wheel bare(1u << GUID_Friction);
  ASSERT_TRUE(bare.ok);
  EXPECT_EQ(bare.joy.GetForceFeedbackFlags(), QDXJoy::FF_FRICTION);
}

TEST(QDXJoyForce, AutoCentreIsSwitchedOffBeforeEveryAcquisition) {
  Wheel w;
  ASSERT_TRUE(w.ok);
  // Drops what Create sent, so that the single entry found below can come from nowhere but the
  // Poll.
  RecordingForceDevice::Log().clear();
  w.joy.Poll(); // not acquired yet
  auto ac = RecordingForceDevice::Of("autocenter");
  ASSERT_EQ(ac.size(), 1u);
  EXPECT_FALSE(ac[0].on);
  EXPECT_TRUE(w.joy.EnableAutoCenter());
  EXPECT_TRUE(RecordingForceDevice::Log().back().on);
}

TEST(QDXFFEffect, ConstantForceIsCreatedOnceThenUpdatedWithoutRestart) {
  Wheel w;
  ASSERT_TRUE(w.ok);
  RecordingForceDevice::Log().clear();
  QDXFFEffect effect(&w.joy);
  ASSERT_TRUE(effect.SetupConstantForce());
  effect.Start();
  ASSERT_TRUE(effect.UpdateConstantForce(-2500));
  effect.Stop();
  effect.Free();
  // After Free there is no effect left to update. The call must return false and send nothing,
  // which the count of five below confirms: create, start, params, stop, release.
  EXPECT_FALSE(effect.UpdateConstantForce(100));

  const auto &log = RecordingForceDevice::Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].what, "create");
  EXPECT_EQ(log[0].guid, GUID_ConstantForce);
  ExpectCommonDescription(log[0]);
  EXPECT_EQ(log[0].As<DICONSTANTFORCE>().lMagnitude, 0);
  EXPECT_EQ(log[0].params.size(), sizeof(DICONSTANTFORCE));
  EXPECT_EQ(log[1].what, "start");
  EXPECT_EQ(log[1].command, 1u); // one iteration
  EXPECT_EQ(log[1].flags, 0u);
  EXPECT_EQ(log[2].what, "params");
  // DIEP_NORESTART lets a playing force change its strength without beginning again. Without that
  // flag, steady updates would keep restarting the effect.
  EXPECT_EQ(log[2].flags, DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION | DIEP_NORESTART);
  ExpectCommonDescription(log[2]);
  // The sign travels in the magnitude while the direction stays 0, so a pull to the other side
  // needs no new direction.
  EXPECT_EQ(log[2].As<DICONSTANTFORCE>().lMagnitude, -2500);
  EXPECT_EQ(log[3].what, "stop");
  EXPECT_EQ(log[4].what, "release");
  // One handle throughout means that the update changed the effect already made instead of
  // creating a second one.
  for (const Sent &s : log) EXPECT_EQ(s.handle, log[0].handle);
}

TEST(QDXFFEffect, ConditionsCarryBothCoefficientsAndZeroSaturationAndDeadBand) {
  Wheel w;
  ASSERT_TRUE(w.ok);
  // Friction, damping and inertia share one shape of call, so member function pointers run the
  // same checks over all three, with the GUID as the expected difference.
  const struct {
    bool (QDXFFEffect::*setup)(int);
    bool (QDXFFEffect::*update)(int);
    REFGUID guid;
  } kinds[] = {{&QDXFFEffect::SetupFriction, &QDXFFEffect::UpdateFriction, GUID_Friction},
               {&QDXFFEffect::SetupDamping, &QDXFFEffect::UpdateDamping, GUID_Damper},
               {&QDXFFEffect::SetupInertia, &QDXFFEffect::UpdateInertia, GUID_Inertia}};
  for (const auto &k : kinds) {
    // Cleared on each round, before the new effect exists, so anything sent while the previous
    // effect was destroyed doesn't count towards the two entries expected.
    RecordingForceDevice::Log().clear();
    QDXFFEffect effect(&w.joy);
    ASSERT_TRUE((effect.*k.setup)(1200));
    ASSERT_TRUE((effect.*k.update)(3000));
    const auto &log = RecordingForceDevice::Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].guid, k.guid);
    for (int i = 0; i < 2; i++) {
      ExpectCommonDescription(log[i]);
      auto c = log[i].As<DICONDITION>();
      // Entry 0 is the creation with 1200 and entry 1 the update with 3000. Both sides of the
      // centre get the same value, so the wheel resists equally in either direction.
      int coeff = i == 0 ? 1200 : 3000;
      EXPECT_EQ(c.lOffset, 0);
      EXPECT_EQ(c.lPositiveCoefficient, coeff);
      EXPECT_EQ(c.lNegativeCoefficient, coeff);
      EXPECT_EQ(c.dwPositiveSaturation, 0u);
      EXPECT_EQ(c.dwNegativeSaturation, 0u);
      EXPECT_EQ(c.lDeadBand, 0);
    }
    EXPECT_EQ(log[1].flags, DIEP_TYPESPECIFICPARAMS | DIEP_DIRECTION | DIEP_NORESTART);
  }
}

TEST(QDXFFEffect, PeriodicStartsAtATenthOfASecondAndUpdatesOnlyItsParameters) {
  // The default wheel has no triangle effect, so its bit is added here. Without it SetupPeriodic
  // fails, as the next test shows.
  Wheel w(jtest::WHEEL_EFFECTS | (1u << GUID_Triangle));
  ASSERT_TRUE(w.ok);
  RecordingForceDevice::Log().clear();
  QDXFFEffect effect(&w.joy);
  ASSERT_TRUE(effect.SetupPeriodic());
  ASSERT_TRUE(effect.UpdatePeriodic(4000, 20000));
  const auto &log = RecordingForceDevice::Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].guid, GUID_Triangle);
  auto p = log[0].As<DIPERIODIC>();
  EXPECT_EQ(p.dwMagnitude, 0u);
  EXPECT_EQ(p.lOffset, 0);
  EXPECT_EQ(p.dwPhase, 0u);
  // DirectInput counts time in microseconds: 100000 is a tenth of a second, and the 20000 sent by
  // the update is 20 ms, or 50 cycles a second.
  EXPECT_EQ(p.dwPeriod, 100000u);
  // Unlike the constant and condition updates, this one leaves out DIEP_DIRECTION.
  EXPECT_EQ(log[1].flags, DIEP_TYPESPECIFICPARAMS | DIEP_NORESTART);
  p = log[1].As<DIPERIODIC>();
  EXPECT_EQ(p.dwMagnitude, 4000u);
  EXPECT_EQ(p.dwPeriod, 20000u);
}

TEST(QDXFFEffect, WithoutTheEffectSetupWarnsAndUpdatesFailSilently) {
  vtest::MessageCapture mc;
  // A null controller is accepted as long as nothing is set up. Update returns false, and Start
  // and Stop do nothing and print nothing.
  QDXFFEffect never(nullptr);
  EXPECT_FALSE(never.UpdateConstantForce(10));
  never.Start();
  never.Stop();
  EXPECT_EQ(mc.count(), 0u);

  Wheel w; // no triangle on this wheel
  ASSERT_TRUE(w.ok);
  mc.clear();
  QDXFFEffect effect(&w.joy);
  EXPECT_FALSE(effect.SetupPeriodic());
  EXPECT_TRUE(mc.contains("QDXFFEffect:SetupPeriodic() failed (DIERR_DEVICENOTREG)")) << mc.all();
  mc.clear();
  // Setup has already reported the failure, so the update stays quiet. Updates may come many times
  // a second and would flood the console.
  EXPECT_FALSE(effect.UpdatePeriodic(100, 1000));
  EXPECT_EQ(mc.count(), 0u);

  // A plain controller has no output side at all.
  ForceDeviceScope none(0);
  // Two axes, two buttons and no hats.
  VirtualStick stick("Plain Stick", 2, 2, 0);
  QDXJoy plain(stick.Index());
  ASSERT_TRUE(plain.Create());
  EXPECT_FALSE(plain.HasForceFeedback());
  EXPECT_EQ(plain.GetForceFeedbackFlags(), 0);
  QDXFFEffect friction(&plain);
  mc.clear();
  EXPECT_FALSE(friction.SetupFriction(100));
  EXPECT_TRUE(mc.contains("QDXFFEffect:SetupFriction() failed (DIERR_DEVICENOTREG)"));
}

TEST(QDXJoyForce, LEDBarGetsTheLevelOrAllOff) {
  Wheel w(jtest::WHEEL_EFFECTS, QDXJoy::EXT_LEDS);
  ASSERT_TRUE(w.ok);
  // Mirrors the block sent to the wheel: two DWORDs and three floats, 4 bytes each, make the 20
  // expected both in size and as the length of the parameters.
  struct Leds {
    DWORD size, version;
    float current, first, all;
  };
  auto esc = RecordingForceDevice::Of("escape");
  ASSERT_EQ(esc.size(), 1u); // Create switches them off
  // A lit bar sends the level within a range of 0 to 1. To switch it off, current is 0 and the
  // range 10 to 20, which puts the level below the first LED. 0.0009 gives the same block as 0, so
  // a tiny level counts as off.
  const struct {
    float level;
    Leds expect;
  } cases[] = {{0.5f, {20, 1, 0.5f, 0, 1}},
               {0, {20, 1, 0, 10, 20}},
               {0.0009f, {20, 1, 0, 10, 20}},
               {1, {20, 1, 1, 0, 1}}};
  for (const auto &c : cases) {
    RecordingForceDevice::Log().clear();
    w.joy.SetLEDs(c.level);
    esc = RecordingForceDevice::Of("escape");
    ASSERT_EQ(esc.size(), 1u);
    EXPECT_EQ(esc[0].command, 0u);
    ASSERT_EQ(esc[0].params.size(), 20u);
    Leds got = esc[0].As<Leds>();
    EXPECT_EQ(got.size, c.expect.size);
    EXPECT_EQ(got.version, c.expect.version);
    EXPECT_FLOAT_EQ(got.current, c.expect.current) << c.level;
    EXPECT_FLOAT_EQ(got.first, c.expect.first) << c.level;
    EXPECT_FLOAT_EQ(got.all, c.expect.all) << c.level;
  }

  // The extension is looked at on each call, so clearing it after Create stops the command at
  // once.
  w.joy.SetExtensions(0);
  RecordingForceDevice::Log().clear();
  w.joy.SetLEDs(0.5f);
  EXPECT_TRUE(RecordingForceDevice::Of("escape").empty());
}

TEST(QDXJoyForce, LEDBarOnAControllerWithoutOneWarns) {
  VirtualStick stick;
  QDXJoy joy(stick.Index());
  joy.SetExtensions(QDXJoy::EXT_LEDS);
  vtest::MessageCapture mc;
  // Create still succeeds: the warning comes from the LED switch-off it does on the way, and a
  // missing LED bar is no reason to refuse the controller.
  ASSERT_TRUE(joy.Create());
  EXPECT_TRUE(mc.contains("QDXJoy:SetLEDs() failed (DIERR_UNSUPPORTED)"));
  // Auto-centre has nothing to act on and is no failure.
  mc.clear();
  EXPECT_TRUE(joy.DisableAutoCenter());
  EXPECT_EQ(mc.all(), "DisableAutoCenter()\n");
}

} // namespace
