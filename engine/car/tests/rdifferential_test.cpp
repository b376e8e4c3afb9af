// The differential by type: how it splits the torque and couples the two
// wheels, its locks, the clamps, its names and its load.
#include "rig.h"

#include "engine/car/rdifferential.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Road torques at the two wheels (resisting is negative), their speeds, and
// the drive torque at the differential.
struct Load {
  float road0, road1;
  float speed0, speed1;
  float drive;
};

void Apply(Rig &rig, const Load &l, float inputInertia = 2) {
  for (int n = 0; n < 2; n++) {
    RigWheel *w = rig.wheel[n];
    w->force.z = -(n ? l.road1 : l.road0) / w->radius; // side torque = road torque
    w->wheelTorque = 0;
    w->rotV = w->rotationV = n ? l.speed1 : l.speed0;
  }
  rig.diff->ApplyInputTorque(l.drive, inputInertia);
}

TEST(Differential, TypesSplitTheTorqueAsTheyShould) {
  Rig rig;
  RDifferential *d = rig.diff;
  const float wheels = 2 * 1.2f;

  // Free, equal road torques: both outputs get the input acceleration.
  d->type = RDifferential::FREE;
  Apply(rig, {-50, -50, 10, 10, 300});
  EXPECT_FLOAT_EQ(d->diffAcc, 0);
  EXPECT_NEAR(d->inputAcc, (300 - 100) / (wheels + 2), 1e-4f);
  EXPECT_FLOAT_EQ(d->outputAcc[0], d->inputAcc);
  EXPECT_FLOAT_EQ(d->outputAcc[1], d->inputAcc);
  // Free, unequal: the lighter-loaded side speeds up.
  Apply(rig, {-80, -20, 10, 10, 300});
  EXPECT_NEAR(d->diffAcc, (-20 - -80) / wheels, 1e-4f);
  EXPECT_GT(d->outputAcc[1], d->outputAcc[0]);

  // Locked: equal outputs whatever the road.
  d->type = RDifferential::LOCKED;
  Apply(rig, {-80, -20, 10, 12, 300});
  EXPECT_FLOAT_EQ(d->outputAcc[0], d->inputAcc);
  EXPECT_FLOAT_EQ(d->outputAcc[1], d->inputAcc);

  // Viscous: wheel 1 faster by 2 rad/s with 50 N m per rad/s.
  d->type = RDifferential::VISCOUS;
  d->lockingCoeff = 50;
  Apply(rig, {-50, -50, 10, 12, 300});
  EXPECT_FLOAT_EQ(d->velAsymmetric, 2);
  EXPECT_FLOAT_EQ(d->lockTorque, -100);
  EXPECT_NEAR(d->diffAcc, -100 / wheels, 1e-4f);
  // A coupling strong enough to overshoot is held to closing the gap in one
  // step: -h / 0.001 with h half the speed difference.
  d->lockingCoeff = 5000;
  Apply(rig, {-50, -50, 10, 12, 300});
  EXPECT_NEAR(d->diffAcc, -1 / 0.001f, 1e-1f);
  // Within 0.01 rad/s there is no such limit.
  Apply(rig, {-50, -50, 10, 10.005f, 300});
  EXPECT_NEAR(d->diffAcc, -5000 * 0.005f / wheels, 1e-2f);
}

TEST(Differential, LimitedSlipWithPowerCoastAndPreload) {
  Rig rig;
  RDifferential *d = rig.diff;
  d->type = RDifferential::LSD;
  d->powerRatio = 2;
  d->coastRatio = 1.5f;
  d->preload = 10;
  struct Case {
    Load load;
    bool power;
    float lockTorque;
  } cases[] = {
      // On power: m the smaller road torque (-20), g = max(10, 0.5 |m c - m|) = 10
      {{-80, -20, 10, 12, 300}, true, -2 * 10},
      // A larger smaller torque: 0.5 * |-40 * 2 + 40| = 20 > preload
      {{-80, -40, 12, 10, 300}, true, 2 * 20},
      // On coast (the road torques win): c 1.5, 0.5 * |-60 * 1.5 + 60| = 15
      {{-80, -60, 12, 10, 0}, false, 2 * 15},
      // The preload holds when the ratio gives less
      {{-10, -5, 10, 12, 100}, true, -2 * 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lockTorque);
    d->locked = false;
    Apply(rig, c.load);
    EXPECT_EQ((d->flags & RDifferential::POWER) != 0, c.power);
    EXPECT_FLOAT_EQ(d->lockTorque, c.lockTorque);
  }
  // Salisbury takes the same law with the ratios of its ramps and clutches:
  // 0.5 * |-40 * 2.5 + 40| = 30.
  d->type = RDifferential::SALISBURY;
  d->powerRatio = 2.5f;
  d->preload = 0;
  d->locked = false;
  Apply(rig, {-80, -40, 12, 10, 300});
  EXPECT_FLOAT_EQ(d->lockTorque, 2 * 30);
  d->type = RDifferential::LSD;
  d->powerRatio = 2;
  d->preload = 10;

  // It locks when the predicted speed difference changes sign in the step,
  // and then drives both sides alike.
  d->locked = false;
  Apply(rig, {-50, -50, 10, 12, 300}); // too far apart to close in one step
  EXPECT_FALSE(d->locked);
  Apply(rig, {-50, -50, 10, 10.0001f, 300}); // pulled together past each other
  EXPECT_TRUE(d->locked);
  Apply(rig, {-50, -48, 10, 10, 300});
  EXPECT_TRUE(d->locked);
  EXPECT_FLOAT_EQ(d->lockTorque, -2); // A - B: no difference in acceleration
  EXPECT_FLOAT_EQ(d->outputAcc[0], d->outputAcc[1]);
  // Opposing road torques unlock it.
  Apply(rig, {-50, 20, 10, 10, 300});
  EXPECT_FALSE(d->locked);
}

TEST(Differential, AccelerationsAreClampedTo200) {
  Rig rig;
  RDifferential *d = rig.diff;
  d->type = RDifferential::FREE;
  // 350 at the input, 30 between the sides: 170 and 200 (230 clamped).
  const float wheels = 2 * 1.2f;
  Apply(rig, {-(30 * wheels) / 2, (30 * wheels) / 2, 10, 10, 350 * (wheels + 2)});
  EXPECT_FLOAT_EQ(d->inputAcc, 200);
  EXPECT_NEAR(d->diffAcc, 30, 1e-3f);
  EXPECT_NEAR(d->outputAcc[0], 170, 1e-3f);
  EXPECT_FLOAT_EQ(d->outputAcc[1], 200);
  Apply(rig, {0, 0, 10, 10, -1000 * (wheels + 2)});
  EXPECT_FLOAT_EQ(d->outputAcc[0], -200);
}

TEST(Differential, TorqueBiasRatio) {
  Rig rig;
  RDifferential *d = rig.diff;
  struct Case {
    float side0, side1, ratio;
  } cases[] = {{-40, -20, 2}, {-20, -40, 2}, {-20, 0, 1}, {-20, 20, -1}, {-30, -30, 1}};
  for (const Case &c : cases) {
    d->sideTorque[0] = c.side0;
    d->sideTorque[1] = c.side1;
    d->CalcTorqueBiasRatio();
    EXPECT_FLOAT_EQ(d->torqueBiasRatio, c.ratio) << c.side0 << " " << c.side1;
  }
}

TEST(Differential, LoadNamesAndSalisburyRatios) {
  Messages messages;
  std::vector<std::string> &warnings = messages.lines;
  struct Case {
    const char *keys;
    const char *name;
    float power, coast;
    const char *warning; // the one warning of the load, or none
  } cases[] = {
      {"type=2\n  clutches=2\n  clutch_factor=1\n  power_angle=60\n  coast_angle=90", "Salisbury",
       2.5f, 0, nullptr},
      {"type=3\n  power_ratio=2\n  coast_ratio=1", "LSD 1-way", 2, 1, nullptr},
      {"type=3\n  power_ratio=1.5\n  coast_ratio=1.5", "LSD 2-way", 1.5f, 1.5f, nullptr},
      {"type=3\n  power_ratio=2\n  coast_ratio=1.3", "LSD 1.5-way", 2, 1.3f, nullptr},
      {"type=3\n  power_ratio=0.5\n  coast_ratio=1.2", "LSD 1.5-way", 1, 1.2f,
       "should never get below 1.0"},
      {"type=1\n  locking_coeff=40", "Viscous", 0, 0, nullptr},
      {"type=4", "Locked", 0, 0, nullptr},
      {"type=7", "<unknown_diff_type>", 0, 0,
       "RDifferential:CalcLockingTorque(); unknown diff type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    warnings.clear();
    Rig::Options options;
    options.carIni = std::string("differential\n{\n  ratio=3.5\n  output0=0\n  output1=1\n  ") +
                     c.keys + "\n}\n";
    Rig rig(options);
    EXPECT_STREQ(rig.diff->GetTypeName(), c.name);
    EXPECT_NEAR(rig.diff->powerRatio, c.power, 1e-5f);
    EXPECT_NEAR(rig.diff->coastRatio, c.coast, 1e-5f);
    EXPECT_FLOAT_EQ(rig.diff->ratio, 3.5f);
    ASSERT_EQ(warnings.size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_TRUE(messages.Has(c.warning));
    }
    // The steps say nothing: an unknown type is told once, at load, and
    // then locks nothing.
    warnings.clear();
    rig.diff->lockTorque = 5;
    Apply(rig, {-80, -20, 10, 12, 300});
    EXPECT_TRUE(warnings.empty());
    if (rig.diff->type == 7) {
      EXPECT_FLOAT_EQ(rig.diff->lockTorque, 0);
    }
  }
  // An LSD ratio below 1 is raised with a warning.
  warnings.clear();
  Rig::Options low;
  low.carIni =
      "differential\n{\n  ratio=3\n  output0=0\n  output1=1\n  type=3\n  power_ratio=0.5\n}\n";
  Rig lsd(low);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "differential.power_ratio=0.50; diff ratios should never get below 1.0 "
                          "- unrealistic (using 1.0)"}));
  // Without a ratio the gearbox's end ratio stands in, with two warnings.
  warnings.clear();
  Rig::Options old;
  old.carIni = "gearbox\n{\n  end_ratio=3.9\n}\n";
  old.defaults.erase(old.defaults.find("  ratio=4.1\n"), 12);
  Rig legacy(old);
  EXPECT_FLOAT_EQ(legacy.diff->ratio, 3.9f);
  EXPECT_EQ(warnings.size(), 2u);
}

} // namespace
