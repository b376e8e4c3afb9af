// The Tarvik tyre's step and loading, and the two lag filters.
#include "vaska/tyres/plag.h"
#include "vaska/tyres/ptarviktire.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PTarvikTire, InTheAirEverythingIsZeroAndTheStateCleared) {
  PTarvikTire t;
  t.kn = 200000;
  t.kt = 1000;
  // Stale state and forces go in first, so the zeros below show that Step itself clears them.
  t.longDeflection = 0.3f;
  t.latIntegral = 2;
  t.normalForce = t.longForce = 5;
  t.SetInputs({0.01f, 1, 2, 10, 0.3f});
  t.Step(0.001f);
  EXPECT_EQ(t.normalForce, 0);
  EXPECT_EQ(t.longForce, 0);
  EXPECT_EQ(t.latForce, 0);
  EXPECT_EQ(t.longDeflection, 0);
  EXPECT_EQ(t.latIntegral, 0);
}

TEST(PTarvikTire, StepOnTheGround) {
  PTarvikTire t;
  t.kn = 200000;
  t.kt = 5000;
  t.ct = 40;
  t.relaxation_t = 3;
  t.longDeflection = 0.01f;
  // Raised by hand, so that the check after SetInputs shows SetInputs lowering it.
  t.inputFlag = 1;
  // The load is -0.02 x kn 200000 = -4000. The tread runs at 30 x 0.32 = 9.6 m/s, and the lateral
  // 0.5 m/s over one step of 0.001 s makes the latIntegral of 0.0005.
  t.SetInputs({-0.02f, 9.5f, 0.5f, 30, 0.32f});
  EXPECT_EQ(t.inputFlag, 0);
  t.Step(0.001f);
  // The tread slips at 9.6 - 9.5 = 0.1 m/s, and relaxation takes back
  // 30 x 3 x 0.01 = 0.9 m/s: the deflection shrinks at 0.8 m/s.
  EXPECT_FLOAT_EQ(t.normalForce, -4000);
  // 0.01 - 0.8 x 0.001 = 0.0092; the spring force below already uses this new deflection.
  EXPECT_FLOAT_EQ(t.longDeflection, 0.0092f);
  EXPECT_NEAR(t.longForce, 46 - 32, 1e-3); // spring 0.0092 x 5000, damper -0.8 x 40
  EXPECT_FLOAT_EQ(t.latIntegral, 0.0005f);
  EXPECT_EQ(t.latForce, 0);
  // Held there, the deflection settles where relaxation takes back the slip:
  // 0.1 / (30 x 3) m, with only the spring's force left.
  for (int i = 0; i < 5000; i++) t.Step(0.001f);
  // The gap to the settled value shrinks at 30 x 3 = 90 per second, so 5 s of steps leave nothing
  // measurable of it.
  EXPECT_NEAR(t.longDeflection, 0.1f / 90, 1e-6);
  EXPECT_NEAR(t.longForce, 5000 * 0.1f / 90, 1e-2);
  t.ResetState();
  EXPECT_EQ(t.longDeflection, 0);
  EXPECT_EQ(t.latIntegral, 0);
}

TEST(PTarvikTire, LoadKeepsValuesOfMissingKeys) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("car.ini"),
                        "wheel0\n{\n  tarvik\n  {\n    kt=900\n    relaxation_s=2.5\n  }\n}\n");
  QInfo info(dir.file("car.ini").c_str());
  PTarvikTire t;
  t.kn = 140000;
  t.kt = 1;
  t.cs = 0.7f;
  // Only kt and relaxation_s are in the file. kn and cs must keep the values set above, and
  // relaxation_t the 0 it was constructed with.
  t.Load(&info, "wheel0.tarvik");
  EXPECT_FLOAT_EQ(t.kn, 140000);
  EXPECT_FLOAT_EQ(t.kt, 900);
  EXPECT_FLOAT_EQ(t.cs, 0.7f);
  EXPECT_FLOAT_EQ(t.relaxation_s, 2.5f);
  EXPECT_FLOAT_EQ(t.relaxation_t, 0);
}

TEST(PLag, FirstOrder) {
  PFirstOrderLag lag;
  lag.value = 3;
  // Init takes the rate and also clears the value. Each step then adds (1 - value) x 10 x 0.01:
  // first 0.1, then 0.09.
  lag.Init(10);
  EXPECT_EQ(lag.value, 0);
  lag.Step(1, 0.01f);
  EXPECT_FLOAT_EQ(lag.value, 0.1f);
  lag.Step(1, 0.01f);
  EXPECT_FLOAT_EQ(lag.value, 0.19f);
}

TEST(PLag, SecondOrderCoefficients) {
  PSecondOrderLag lag(2);
  EXPECT_DOUBLE_EQ(lag.frequency, 2);
  EXPECT_NEAR(lag.omega, 9.424778 * 2, 1e-12);
  EXPECT_NEAR(lag.omega2, 9.424778 * 2 * 9.424778 * 2, 1e-9);
  lag.SetFrequency(-1); // stored, coefficients kept
  EXPECT_DOUBLE_EQ(lag.frequency, -1);
  EXPECT_NEAR(lag.omega, 9.424778 * 2, 1e-12);
  PSecondOrderLag off;
  EXPECT_EQ(off.omega, 0);
}

TEST(PLag, SecondOrderFollowsAStepWithoutOvershoot) {
  PSecondOrderLag lag(5);
  double peak = 0;
  lag.Step(1, 0.001);
  EXPECT_DOUBLE_EQ(lag.value, 0); // the old velocity moves the value first
  // From rest at 0, the acceleration is omega2 times the whole distance to the input, here 1.
  EXPECT_DOUBLE_EQ(lag.acceleration, lag.omega2);
  for (int i = 0; i < 2000; i++) {
    lag.Step(1, 0.001);
    peak = std::max(peak, lag.value);
  }
  EXPECT_NEAR(lag.value, 1, 1e-6);
  EXPECT_LT(peak, 1.0005); // critically damped
  // The prev members hold the state from before the last step, so the value can be rebuilt from
  // them exactly.
  EXPECT_DOUBLE_EQ(lag.prevValue + lag.prevVelocity * 0.001, lag.value);
}

TEST(PLag, SecondOrderWithoutFrequencyHolds) {
  PSecondOrderLag lag;
  lag.value = 4;
  lag.velocity = 2;
  // With omega 0 the value stays, but prevValue takes the input 9 rather than the held 4.
  lag.Step(9, 0.001);
  EXPECT_EQ(lag.value, 4);
  EXPECT_EQ(lag.prevValue, 9);
  EXPECT_EQ(lag.prevVelocity, 0);
  EXPECT_EQ(lag.acceleration, 0);
}
