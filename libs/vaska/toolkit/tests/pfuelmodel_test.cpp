/*
 * Drives the fuel model, the PID controller and the ramp with small inputs whose results can be
 * worked out by hand. For fuel the path is Load, or fields set directly, then Update, which
 * derives the burn rate from torque and rpm, then Integrate, which takes that rate over dt from
 * the tank. The controller keeps its output, error and integral between updates, so its
 * expectations depend on the order of the calls.
 */
#include "vaska/toolkit/pfuelmodel.h"
#include "vaska/toolkit/ppid.h"
#include "vendax/core/qinfo.h"

#include "vendax/core/tests/support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(PFuelModel, LoadsItsDefaultsAndTheDensityQuirk) {
  vtest::TempDir dir(true);
  {
    // Nothing has written this file, so Load falls back on defaults, and the fuel becomes the
    // capacity instead of the constructor's 50.
    QInfo empty("car.ini");
    PFuelModel f(50);
    f.Load(&empty, "fuel");
    EXPECT_FLOAT_EQ(f.capacity, 28);
    EXPECT_FLOAT_EQ(f.bsfc, 0);
    EXPECT_DOUBLE_EQ(f.fuel, f.capacity);
    f.Update(300, 400, 5000, 7000, 30);
    f.Integrate(0.001f);
    EXPECT_DOUBLE_EQ(f.fuel, f.capacity); // bsfc 0: nothing is ever used
  }
  vtest::WriteFileBytes("fuel.ini", "fuel\n{\n  max=60\n  rof=750\n  bsfc=0.001\n}\n");
  QInfo info("fuel.ini");
  PFuelModel f(50);
  f.Load(&info, "fuel");
  EXPECT_FLOAT_EQ(f.capacity, 42); // 60 l at 700, not 750
  EXPECT_FLOAT_EQ(f.density, 750);
}

TEST(PFuelModel, ConsumptionFollowsPowerAndStopsAtEmpty) {
  PFuelModel f(1);
  f.bsfc = 0.001f;
  f.density = 700;
  f.a1 = 1, f.a2 = 1; // flat efficiency
  f.Update(100, 200, 6000, 8000, 20);
  // 100 Nm at 628.3 rad/s is about 62832 W, so the rate is about 62.8 and the figure about 449.
  double power = 100 * (6000.0 / 60 * 2 * M_PI);
  EXPECT_NEAR(f.rate, 0.001 * power, 1e-3);
  EXPECT_NEAR(f.figure, f.rate / 700 / 20 * 100000, 1e-3);
  f.Integrate(0.001f);
  EXPECT_NEAR(f.fuel, 1 - 0.001 * f.rate * 0.001, 1e-9);

  f.Update(-50, 200, 6000, 8000, 20); // engine braking burns nothing
  EXPECT_DOUBLE_EQ(f.rate, 0);
  f.Update(100, 200, 6000, 8000, 0.05f); // standing: no figure, fuel still used
  EXPECT_FLOAT_EQ(f.figure, 0);
  EXPECT_GT(f.rate, 0);
  f.Update(100, 0, 6000, 8000, 20); // a zero torque range is no load, not a NaN
  EXPECT_FALSE(std::isnan(f.rate));
  // This would take 1e9 * 0.001 * 0.001 = 1000 from a tank holding less than 1, so the result must
  // be clamped.
  f.rate = 1e9;
  f.Integrate(0.001f);
  EXPECT_DOUBLE_EQ(f.fuel, 0);
  EXPECT_TRUE(f.IsEmpty());
}

TEST(PPID, FollowsItsTargetWithTheThreeTerms) {
  PPID pid;
  pid.Update(5, 0.001f); // p 1 alone reaches any target in one update
  EXPECT_FLOAT_EQ(pid.output, 5);
  PPID frozen;
  frozen.flags = PPID::FROZEN;
  frozen.Update(5, 0.01f);
  // Had this update run, the error would have become 8 - 5 = 3.
  pid.Update(8, 0); // dt 0: nothing
  EXPECT_FLOAT_EQ(frozen.output, 0);
  EXPECT_FLOAT_EQ(pid.output, 5);
  EXPECT_FLOAT_EQ(pid.error, 5);

  PPID full;
  full.SetGains(0.5f, 2, 0.01f);
  // The integral is stored with its gain applied: 10 * 2 * 0.1 = 2. Each update adds its terms to
  // the previous output.
  full.Update(10, 0.1f); // error 10; integral 2; output 5 + 2 + 0.01*10/0.1
  EXPECT_FLOAT_EQ(full.integral, 2);
  EXPECT_FLOAT_EQ(full.output, 8);
  full.Update(10, 0.1f); // error 2; integral 2.4; output 8 + 1 + 2.4 + 0.01*(-8)/0.1
  EXPECT_FLOAT_EQ(full.output, 8 + 1 + 2.4f - 0.8f);
}

TEST(PRamp, MapsBetweenItsLimits) {
  vtest::MessageCapture capture;
  // Equal ends would divide by zero, so the constructor moves b; the capture must already exist to
  // see the message.
  PRamp ramp(10, 10);
  EXPECT_TRUE(
      capture.contains("PRamp(10.000000,10.000000); range too close; moving further apart"));
  EXPECT_EQ(capture.count(), 1u);
  ramp.Update(10);
  EXPECT_FLOAT_EQ(ramp.value, 0);
  ramp.Update(ramp.b);
  EXPECT_FLOAT_EQ(ramp.value, 1);
  PRamp r(0, 4);
  r.Update(1);
  EXPECT_FLOAT_EQ(r.value, 0.25f);
  r.Update(-1);
  EXPECT_FLOAT_EQ(r.value, 0);
}

} // namespace
