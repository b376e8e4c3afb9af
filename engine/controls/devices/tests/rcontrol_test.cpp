// How a controller's raw readings become control-slot values.
#include "engine/testing/rcontrolstest.h"

#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontrolnames.h"
#include "engine/testing/rproblems.h"

#include <gtest/gtest.h>

using ctest::ControlsFile;
using ctest::FakeController;

namespace {

// Feeds made-up device readings into a controller built from text lines and checks what each
// control slot returns. A test sets the device's axes, buttons, hats or keys, steps the control
// one or more times, then reads the value computed by the last step. Pedals and buttons give 0 to
// 1, while steering gives degrees of up to half the lock. Some results depend on earlier steps:
// key ramps, range calibration and waiting for a release carry over, so the order of readings
// within a test matters. The last tests cover the names used for keys, axes and slots.
constexpr float DT = 0.001f;

// One device loaded from "controllers.dev.*" lines.
struct Device {
  // Loading runs in the constructor body, once file and dev both exist. Tests that expect a load
  // message must therefore start their capture before they create a Device.
  explicit Device(const std::string &lines) : file(lines) {
    loaded = dev.Load(file.info(), "controllers.dev");
  }
  RControl *Control(int slot) const { return dev.GetControl(slot); }
  // Steps only this one control, so the simulated time is steps times DT: 100 steps are 0.1 s. The
  // slot must have a control, because the pointer is used unchecked.
  float Read(int slot, int steps = 1) {
    RControl *c = Control(slot);
    for (int i = 0; i < steps; i++) c->Update(DT);
    return c->GetValue();
  }
  ControlsFile file;
  FakeController dev{nullptr};
  bool loaded = false;
};

// A row pairs a configuration with one axis reading and the two results expected from it.
struct AxisCase {
  const char *name;
  const char *lines;
  int slot;
  float axis; // reading of axis 1 (y), or of axis 0 (x) for steering
  // raw is the reading after range and lock scaling but before inversion and linearity. At
  // linearity 0, for instance, half of a 450 degree half lock is raw 225, and the value is 450 *
  // 0.5^3 = 56.25.
  float raw, value;
};

// Axis readings are compared with min and max in thousandths. With a range of 200 to 700, a
// reading of 0.45 counts as 450 and gives (450 - 200) / 500 = 0.5. A range given as 1000 to 0
// reads as 0 to 1000 inverted, so a reading of 1.0 keeps raw 1.0 but has value 0. The row that
// sets no lock shows the default of 240: 0.25 * 120 = 30 degrees.
TEST(RControlUpdate, AxesMapThroughRangeInversionLockAndLinearity) {
  const AxisCase cases[] = {
      {"below the range", "controllers.dev.throttle.axis=y", RCTL_THROTTLE, -0.3f, 0, 0},
      {"mid range", "controllers.dev.throttle.axis=throttle", RCTL_THROTTLE, 0.5f, 0.5f, 0.5f},
      {"full", "controllers.dev.throttle.axis=y", RCTL_THROTTLE, 1.0f, 1.0f, 1.0f},
      {"narrow range scaled",
       "controllers.dev.throttle.axis=y\ncontrollers.dev.throttle.min=200\n"
       "controllers.dev.throttle.max=700",
       RCTL_THROTTLE, 0.45f, 0.5f, 0.5f},
      {"inverted pedal released",
       "controllers.dev.brakes.axis=y\ncontrollers.dev.brakes.min=1000\n"
       "controllers.dev.brakes.max=0",
       RCTL_BRAKES, 1.0f, 1.0f, 0},
      {"inverted pedal pressed",
       "controllers.dev.brakes.axis=y\ncontrollers.dev.brakes.min=1000\n"
       "controllers.dev.brakes.max=0",
       RCTL_BRAKES, 0.0f, 0, 1.0f},
      {"negate toggles", "controllers.dev.brakes.axis=y\ncontrollers.dev.brakes.negate=1",
       RCTL_BRAKES, 0.25f, 0.25f, 0.75f},
      {"steer left at full lock", "controllers.dev.lock=900\ncontrollers.dev.steerleft.axis=x",
       RCTL_STEERLEFT, -1.0f, 450, 450},
      {"steer right ignores the left half",
       "controllers.dev.lock=900\ncontrollers.dev.steerright.axis=x", RCTL_STEERRIGHT, -1.0f, 0, 0},
      {"steering linearity 0 is cubic",
       "controllers.dev.lock=900\ncontrollers.dev.steerleft.axis=x\n"
       "controllers.dev.steerleft.linearity=0",
       RCTL_STEERLEFT, -0.5f, 225, 56.25f},
      {"steering is never inverted",
       "controllers.dev.steerright.axis=x\ncontrollers.dev.steerright.negate=1", RCTL_STEERRIGHT,
       0.25f, 30, 30},
      {"lock 0 falls back to 240", "controllers.dev.lock=0\ncontrollers.dev.steerright.axis=x",
       RCTL_STEERRIGHT, 1.0f, 120, 120},
  };
  for (const AxisCase &c : cases) {
    SCOPED_TRACE(c.name);
    Device d(c.lines);
    ASSERT_TRUE(d.loaded);
    ASSERT_NE(d.Control(c.slot), nullptr);
    bool steering = c.slot == RCTL_STEERLEFT || c.slot == RCTL_STEERRIGHT;
    // Must match the axis named in the row's lines: steering rows use x, which is index 0, and
    // pedal rows use y or throttle, which both mean index 1.
    d.dev.axis[steering ? 0 : 1] = c.axis;
    // Read comes before GetRaw because it performs the update that both results stem from.
    EXPECT_NEAR(d.Read(c.slot), c.value, 1e-4);
    EXPECT_NEAR(d.Control(c.slot)->GetRaw(), c.raw, 1e-4);
  }
}

// The range moves only when a reading passes an end by more than the threshold, and the new end
// then stays one threshold short of the reading. min_ac and max_ac bound how far the ends can go.
TEST(RControlUpdate, CalibrationWidensTheRangePastItsThresholdWithinItsLimits) {
  Device d("controllers.dev.throttle.axis=y\ncontrollers.dev.throttle.min=100\ncontrollers.dev."
           "throttle.max=900\n"
           "controllers.dev.throttle.min_ac=0\ncontrollers.dev.throttle.max_ac=1000\n"
           "controllers.dev.throttle.ac_threshold=50");
  RControl *c = d.Control(RCTL_THROTTLE);
  // Reads as 20, below 100 - 50, so the minimum becomes 20 + 50 = 70. The reading still lies under
  // the new minimum and gives 0.
  d.dev.axis[1] = 0.02f;
  EXPECT_FLOAT_EQ(d.Read(RCTL_THROTTLE), 0);
  EXPECT_EQ(c->GetMin(), 70);
  d.dev.axis[1] = 0.95f; // within the threshold: clamped, not moved
  EXPECT_FLOAT_EQ(d.Read(RCTL_THROTTLE), 1.0f);
  EXPECT_EQ(c->GetMax(), 900);
  // 990 is past 900 + 50, so the maximum becomes 990 - 50 = 940.
  d.dev.axis[1] = 0.99f;
  EXPECT_FLOAT_EQ(d.Read(RCTL_THROTTLE), 1.0f);
  EXPECT_EQ(c->GetMax(), 940);
  // -1000 + 50 would put the minimum at -950, but min_ac stops it at 0.
  d.dev.axis[1] = -1.0f; // the limit holds
  d.Read(RCTL_THROTTLE);
  EXPECT_EQ(c->GetMin(), 0);

  // Without limits the range never moves.
  Device fixed("controllers.dev.throttle.axis=y\ncontrollers.dev.throttle.min=100\n"
               "controllers.dev.throttle.max=900");
  fixed.dev.axis[1] = 0.0f;
  EXPECT_FLOAT_EQ(fixed.Read(RCTL_THROTTLE), 0);
  EXPECT_EQ(fixed.Control(RCTL_THROTTLE)->GetMin(), 100);
}

// A controls file can hold any number: a range or threshold at the int
// limits is told and narrowed, and every reading maps into the pedal's 0..1.
TEST(RControlUpdate, ARangeAtTheIntLimitsIsNarrowedAndReadsWithinThePedal) {
  const struct {
    const char *name;
    const char *lines;
  } cases[] = {
      {"the whole int range",
       "controllers.dev.throttle.min=-2147483648\ncontrollers.dev.throttle.max=2147483647"},
      {"inverted",
       "controllers.dev.throttle.min=2147483647\ncontrollers.dev.throttle.max=-2147483648"},
      {"a threshold at the limit",
       "controllers.dev.throttle.min_ac=-2147483648\ncontrollers.dev.throttle.max_ac="
       "2147483647\ncontrollers.dev.throttle.ac_threshold=2147483647"},
      {"a negative threshold at the limit",
       "controllers.dev.throttle.min_ac=-2147483648\ncontrollers.dev.throttle.max_ac=2147483647\n"
       "controllers.dev.throttle.ac_threshold=-2147483648"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Has to exist before the Device, since the message is issued during loading.
    RProblems problems;
    Device d(std::string("controllers.dev.throttle.axis=y\n") + c.lines);
    ASSERT_TRUE(d.loaded);
    EXPECT_TRUE(problems.contains("out of range; using")) << problems.all();
    // The lowest reading comes first and again last, so a range that calibration has moved in
    // between is tested as well.
    for (float axis : {-1.0f, 0.0f, 0.5f, 1.0f, -1.0f}) {
      d.dev.axis[1] = axis;
      const float v = d.Read(RCTL_THROTTLE);
      EXPECT_GE(v, 0) << axis;
      EXPECT_LE(v, 1) << axis;
    }
  }
}

// Each step changes the value by sensitivity * DT. Rising at 5 adds 0.005 a step, so 100 steps
// reach 0.5 and 200 reach 1. Falling at 50 takes off 0.05 a step and needs 20 steps to get back to
// 0.
TEST(RControlUpdate, MakeAnalogRampsAKeyUpAndDown) {
  Device d(
      "controllers.dev.throttle.key=a\ncontrollers.dev.throttle.make_analog=1\n"
      "controllers.dev.throttle.sensitivity_rise=5\ncontrollers.dev.throttle.sensitivity_fall=50");
  d.dev.key['A'] = 1;
  EXPECT_NEAR(d.Read(RCTL_THROTTLE, 100), 0.5f, 1e-3);
  EXPECT_NEAR(d.Read(RCTL_THROTTLE, 100), 1.0f, 1e-6);
  EXPECT_NEAR(d.Read(RCTL_THROTTLE, 50), 1.0f, 1e-6); // held at the top
  d.dev.key['A'] = 0;
  EXPECT_GT(d.Read(RCTL_THROTTLE, 10), 0.4f);
  EXPECT_FLOAT_EQ(d.Read(RCTL_THROTTLE, 10), 0);

  // Steering ramps in degrees, scaled by half the lock.
  Device s("controllers.dev.lock=200\ncontrollers.dev.steerleft.key=left\n"
           "controllers.dev.steerleft.make_analog=1\ncontrollers.dev.steerleft.sensitivity_rise=5");
  s.dev.key[VK_KEY_LEFT] = 1;
  // Half the lock is 100 degrees, so a step adds 5 * 0.001 * 100 = 0.5 degrees and 100 steps give
  // 50. The next 200 steps would go past the end and stop at 100.
  EXPECT_NEAR(s.Read(RCTL_STEERLEFT, 100), 50.0f, 0.1f);
  EXPECT_NEAR(s.Read(RCTL_STEERLEFT, 200), 100.0f, 1e-4);
}

TEST(RControlUpdate, WaitForReleaseHoldsZeroUntilTheInputIsReleasedOnce) {
  Device d("controllers.dev.horn.button=3\ncontrollers.dev.brakes.button=4\ncontrollers.dev.brakes."
           "negate=1");
  d.dev.button[3] = 1;
  EXPECT_FLOAT_EQ(d.Read(RCTL_HORN), 1);
  d.Control(RCTL_HORN)->RequireRelease();
  // The button is still held, so further steps alone don't end the wait. The first step that sees
  // it up does, and only the next press counts.
  EXPECT_FLOAT_EQ(d.Read(RCTL_HORN, 5), 0);
  EXPECT_TRUE(d.Control(RCTL_HORN)->IsWaitingForRelease());
  d.dev.button[3] = 0;
  EXPECT_FLOAT_EQ(d.Read(RCTL_HORN), 0);
  EXPECT_FALSE(d.Control(RCTL_HORN)->IsWaitingForRelease());
  d.dev.button[3] = 1;
  EXPECT_FLOAT_EQ(d.Read(RCTL_HORN), 1);

  // Inversion comes after the wait: a waiting inverted control reads full.
  d.dev.button[4] = 1;
  d.Control(RCTL_BRAKES)->RequireRelease();
  // A pressed button that is inverted would normally read 0, so the 1 here can only come from the
  // forced zero being inverted.
  EXPECT_FLOAT_EQ(d.Read(RCTL_BRAKES), 1);
}

// When a control names several inputs, one wins and the others are dropped at load, which shows as
// an index of -1. The hat also clears the inversion that the 1000 to 0 range would otherwise have
// set.
TEST(RControlUpdate, ButtonOverAxisAndHatOverBoth) {
  Device d("controllers.dev.throttle.axis=y\ncontrollers.dev.throttle.button=2\n"
           "controllers.dev.brakes.axis=z\ncontrollers.dev.brakes.button=2\ncontrollers.dev.brakes."
           "pov=1\n"
           "controllers.dev.brakes.min=1000\ncontrollers.dev.brakes.max=0");
  d.dev.axis[1] = d.dev.axis[2] = 0.5f;
  d.dev.button[2] = 1;
  d.dev.pov[1] = 9000; // passed on as the device reports it
  EXPECT_EQ(d.Control(RCTL_THROTTLE)->GetAxis(), -1);
  EXPECT_FLOAT_EQ(d.Read(RCTL_THROTTLE), 1);
  RControl *hat = d.Control(RCTL_BRAKES);
  EXPECT_EQ(hat->GetAxis(), -1);
  EXPECT_EQ(hat->GetButton(), -1);
  EXPECT_FALSE(hat->IsInverted());
  EXPECT_FLOAT_EQ(d.Read(RCTL_BRAKES), 9000);
}

// Neither lock nor linearity applies in this mode. With the default lock, half travel would be 60
// degrees, and linearity 0 would cube it, yet both sides return 0.5. Each side still ignores the
// other half of the axis.
TEST(RControlUpdate, AbsoluteSteeringReadsTheAxisAsItIs) {
  Device d("controllers.dev.steerleft.axis=x\ncontrollers.dev.steerright.axis=x\n"
           "controllers.dev.steerright.linearity=0");
  d.dev.SetAbsoluteSteering();
  d.dev.axis[0] = -0.5f;
  EXPECT_FLOAT_EQ(d.Read(RCTL_STEERLEFT), 0.5f);
  EXPECT_FLOAT_EQ(d.Read(RCTL_STEERRIGHT), 0);
  d.dev.axis[0] = 0.5f;
  EXPECT_FLOAT_EQ(d.Read(RCTL_STEERRIGHT), 0.5f); // no linearity
}

struct KeyCase {
  const char *text;
  int key;
  const char *warning; // null: none
};

// Single letters work in either case and are stored as capitals, while longer names must match
// exactly, so "left" is found and "Left" is not. A key that can't be resolved leaves the control
// in place with key 0.
TEST(RControlLoad, KeyAndAxisNames) {
  const KeyCase keys[] = {
      {"Q", 'Q', nullptr},
      {"z", 'Z', nullptr},
      {"space", VK_KEY_SPACE, nullptr},
      {"left", VK_KEY_LEFT, nullptr},
      {"down", VK_KEY_DOWN, nullptr},
      {"Left", 0, "Unknown/unsupported key 'Left'"},
      {"7", 0, "Unknown key '7'; use a-z"},
  };
  for (const KeyCase &k : keys) {
    SCOPED_TRACE(k.text);
    vtest::MessageCapture mc;
    Device d(std::string("controllers.dev.horn.key=") + k.text);
    EXPECT_EQ(d.Control(RCTL_HORN)->GetKey(), k.key);
    if (k.warning)
      EXPECT_TRUE(mc.contains(k.warning)) << mc.all();
    else
      EXPECT_EQ(mc.count(), 0u) << mc.all();
  }
  const char *const axes[] = {"x",          "throttle", "brakes",      "clutch",
                              "brakesrear", "clutch2",  "braketravel", "handbrake"};
  // A name's position in this list is the axis index it must resolve to.
  for (int i = 0; i < 8; i++) EXPECT_EQ(RControlAxisFromName(axes[i]), i) << axes[i];
  vtest::MessageCapture mc;
  Device bad("controllers.dev.clutch.axis=w");
  // The control exists even though its axis name is unknown; -1 marks it as having no axis.
  EXPECT_EQ(bad.Control(RCTL_CLUTCH)->GetAxis(), -1);
  EXPECT_TRUE(mc.contains("Unknown controller axis type for 'controllers.dev.clutch.axis' (w)"));
}

TEST(RControlNames, SlotsAndKeys) {
  EXPECT_STREQ(vkGetControlName(RCTL_STEERLEFT), "steerleft");
  // Numbered names count from 1 and slots from 0, so offset 8 is shift_9.
  EXPECT_STREQ(vkGetControlName(RCTL_SHIFT_1 + 8), "shift_9");
  EXPECT_STREQ(vkGetControlName(RCTL_GENERIC1 + 5), "generic6");
  EXPECT_STREQ(vkGetControlName(RCTL_BRAKE_REAR), "brake_rear");
  EXPECT_STREQ(vkGetControlName(41), "T_???");
  EXPECT_STREQ(vkGetControlName(-1), "T_???");
  // The round trip also proves the names unique: if two slots shared one, the search would return
  // the same slot for both and fail for one of them.
  for (int i = 0; i < RControlValues::SLOTS; i++) EXPECT_EQ(vkFindControl(vkGetControlName(i)), i);
  EXPECT_STREQ(vkGetKeyName('Q'), "q");
  EXPECT_STREQ(vkGetKeyName(VK_KEY_UP), "up");
  EXPECT_STREQ(vkGetKeyName(5), "");
}

} // namespace
