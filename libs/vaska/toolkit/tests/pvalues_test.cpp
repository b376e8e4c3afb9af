/*
 * Checks the toolkit's small value sources: lookup tables, a moving average, faders, thunder, a
 * response curve, a blinker, a time function, a gear lever and a boost model. Each test sets
 * fields or calls setters, advances the object by a step, tick or clock, and compares the result
 * with hand-worked numbers. State carries over from one check to the next inside a test, so the
 * order of the statements matters. The random seed and the tick source are global, and the tests
 * that depend on them set them first.
 */
#include "vaska/toolkit/pfilter.h"
#include "vaska/toolkit/plut.h"
#include "vaska/toolkit/pprocess.h"
#include "vaska/toolkit/pthunder.h"
#include "vaska/toolkit/pvalues.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/qtimer.h"

#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

namespace {

// Three values over 0 to 100 lie 50 apart, so x = 25 is halfway between 0 and 10. The negative
// inputs cover less than one spacing below the start (-10) and more than one (-60), where an index
// cut towards zero would behave differently.
TEST(PLut, InterpolatesAndHoldsItsEnds) {
  PLut lut(3);
  lut.SetValue(0, 0);
  lut.SetValue(1, 10);
  lut.SetValue(2, 20);
  lut.xMin = 0;
  lut.xMax = 100;
  // The lookup uses a stored inverse of the range, so it has to be refreshed whenever xMin or xMax
  // changes.
  lut.UpdateRange();
  struct {
    float x, value;
  } cases[] = {{25, 5}, {50, 10}, {75, 15}, {100, 20}, {200, 20}, {-10, 0}, {-60, 0}, {0, 0}};
  for (auto c : cases) EXPECT_FLOAT_EQ(lut.GetValue(c.x), c.value) << c.x;
  EXPECT_FLOAT_EQ(lut.GetMaxValue(), 20);

  // The caller owns the new table. Each entry after the first is the slope from its predecessor,
  // (10 - 0) / 50 = 0.2; the first has no predecessor and is 0.
  std::unique_ptr<PLut> d(lut.CreateDerivate());
  ASSERT_TRUE(d);
  EXPECT_FLOAT_EQ(d->GetValues()[0], 0);
  EXPECT_FLOAT_EQ(d->GetValues()[1], 0.2f);
  EXPECT_FLOAT_EQ(d->GetValues()[2], 0.2f);
  // The derivative between two points is the slope there.
  EXPECT_FLOAT_EQ(d->GetValue(75), 0.2f);
  // Halfway between the first entry's 0 and the second's 0.2.
  EXPECT_FLOAT_EQ(d->GetValue(25), 0.1f);

  lut.Scale(2);
  EXPECT_FLOAT_EQ(lut.GetValue(25), 10);
}

TEST(PLut, RefusesBadSizesAndIndices) {
  vtest::MessageCapture capture;
  // A size of 1 is raised to 2, which makes 0 and 1 the valid indices; the max in the message
  // below is the count.
  PLut lut(1);
  EXPECT_EQ(lut.GetCount(), 2);
  EXPECT_TRUE(capture.contains("PLut: must have at least 2 values"));
  lut.SetValue(2, 1.5f);
  EXPECT_TRUE(capture.contains("PLut:SetValue(2,1.50); out of range (max=2)"));
  // A degenerate range gives the first value everywhere, never a division by 0.
  lut.SetValue(0, 4);
  lut.xMin = lut.xMax = 5;
  lut.UpdateRange();
  EXPECT_FLOAT_EQ(lut.invRange, 0);
  EXPECT_FLOAT_EQ(lut.GetValue(100), 4);
}

TEST(PLut, SamplesACurveOverItsDeclaredRange) {
  QCurve curve;
  curve.AddPoint(0, 0, 1);
  curve.AddPoint(10, 100, 1);
  curve.xmin = 0;
  curve.xmax = 20; // beyond the last point the curve holds its end
  // Five samples over 0 to 20 are 5 apart, so index 1 samples x = 5 and index 4 samples x = 20.
  PLut lut(5);
  lut.CreateFromCurve(&curve);
  EXPECT_FLOAT_EQ(lut.xMax, 20);
  EXPECT_FLOAT_EQ(lut.GetValues()[1], curve.GetValue(5));
  EXPECT_FLOAT_EQ(lut.GetValues()[4], curve.GetValue(20));
}

// Until the window fills, the sum is divided by the samples received: (1 + 2 + 3) / 3 = 2. After
// seven samples the window holds 3 to 7, which average 5. A size of 0 acts as 1, so the latest
// sample is the average.
TEST(PFilterMovingAverage, AveragesTheLastNSamples) {
  PFilterMovingAverage f(5);
  EXPECT_FLOAT_EQ(f.GetAverage(), 0);
  for (int i = 1; i <= 3; i++) f.AddSample(float(i));
  EXPECT_FLOAT_EQ(f.GetAverage(), 2);
  for (int i = 4; i <= 7; i++) f.AddSample(float(i));
  EXPECT_FLOAT_EQ(f.GetAverage(), 5);
  vtest::MessageCapture capture;
  PFilterMovingAverage one(0);
  EXPECT_TRUE(capture.contains("PFilterMovingAverage: maxSample must be >0"));
  one.AddSample(3);
  one.AddSample(9);
  EXPECT_FLOAT_EQ(one.GetAverage(), 9);
}

TEST(PFader, FadesOverItsDurationAndGoesIdle) {
  PProcessList list(10);
  // The fader is advanced through the list it is given here, and being declared after the list it
  // is destroyed first.
  PFader fader(&list);
  list.ProcessTo(10);
  EXPECT_FLOAT_EQ(fader.value, 1); // idle fade-in holds the target
  fader.target = 2;
  fader.startTime = 100;
  fader.duration = 200;
  // (200 - 100) / 200 of the target 2 gives 1.
  list.ProcessTo(200); // last processed time 200: halfway
  EXPECT_FLOAT_EQ(fader.value, 1.0f);
  list.ProcessTo(310); // past the end: full and idle
  EXPECT_FLOAT_EQ(fader.value, 2.0f);
  EXPECT_EQ(fader.startTime, -1);
  fader.mode = PFader::FADE_OUT;
  // Finishing the fade-in set startTime to -1, so a new start is needed. At 360 a quarter of the
  // 200 has passed, leaving 0.75 of the target.
  fader.startTime = 310;
  list.ProcessTo(360);
  EXPECT_FLOAT_EQ(fader.value, 2.0f * 0.75f);
  // A clock that went back only resets the list's time.
  list.ProcessTo(5);
  EXPECT_EQ(list.lastTime, 5);
  EXPECT_FLOAT_EQ(fader.value, 1.5f);
}

uint32_t fakeTick = 1000;
uint32_t FakeTick() { return fakeTick; }

TEST(PTimedFader, FollowsItsTimer) {
  // The fake clock goes in before the fader is built and the old one is put back at the end,
  // because the source is shared by the whole process. A full fade takes 1000 ticks, so 250 gives
  // 0.25.
  QTickFunc old = QSetTickSource(&FakeTick);
  PTimedFader f;
  f.FadeIn();
  fakeTick += 250;
  EXPECT_FLOAT_EQ(f.GetValue(), 0.25f);
  fakeTick += 1000;
  EXPECT_FLOAT_EQ(f.GetValue(), 1.0f);
  f.FadeOut();
  fakeTick += 100;
  EXPECT_FLOAT_EQ(f.GetValue(), 0.9f);
  QSetTickSource(old);
}

TEST(PThunder, SeriesFollowTheCountdownsAndRepeatForASeed) {
  auto run = [](float strength) {
    // Seeding inside the lambda makes each run draw the same numbers, which the comparison of a
    // and b relies on.
    QRandomSeed(42);
    PThunder t;
    t.SetStrength(strength);
    std::vector<std::pair<int, int>> series; // step, strikes
    for (int i = 0; i < 60000; i++)
      if (int s = t.Update(1)) series.push_back({i, s});
    return series;
  };
  auto a = run(1), b = run(1);
  EXPECT_EQ(a, b);
  ASSERT_GE(a.size(), 2u);
  EXPECT_GE(a[0].first, 7000);
  for (auto &s : a) {
    EXPECT_GE(s.second, 1);
    EXPECT_LE(s.second, 5);
  }
  EXPECT_TRUE(run(0).empty());

  PThunder t;
  t.SetStrength(0);
  // Intensity is the count over 200, capped at 1: 150 gives 0.75 and 250 gives 1. Strength 0
  // silences it, and a forced intensity replaces the computed one.
  t.flashCount = 150;
  EXPECT_FLOAT_EQ(t.GetFlashIntensity(), 0);
  t.SetStrength(1);
  EXPECT_FLOAT_EQ(t.GetFlashIntensity(), 0.75f);
  t.flashCount = 250;
  EXPECT_FLOAT_EQ(t.GetFlashIntensity(), 1);
  t.SetForcedIntensity(0.3f);
  EXPECT_FLOAT_EQ(t.GetFlashIntensity(), 0.3f);
  t.SetEnabled(false);
  EXPECT_EQ(t.Update(100), 0);
}

TEST(PPiecewiseLinear, DefaultIsTheIdentityAndSegmentsMeet) {
  PPiecewiseLinear p;
  for (float x : {0.5f, 2.0f, 4.0f, 6.0f}) EXPECT_NEAR(p.Apply(x), x, 1e-5) << x;
  // The fractions scale with the range 10, putting the knees at (2, 4) and (8, 9). At x = 5 the
  // middle segment gives 4 + 3 * 5 / 6 = 6.5. Past the range the input is returned as it is;
  // extending the last segment's slope of 0.5 would give 11 at x = 12.
  p.Set(0.2f, 0.4f, 0.8f, 0.9f, 10);
  EXPECT_NEAR(p.Apply(2), 4, 1e-5);    // the first knee
  EXPECT_NEAR(p.Apply(8), 9, 1e-5);    // the second knee
  EXPECT_NEAR(p.Apply(10), 10, 1e-5);  // full range maps to itself
  EXPECT_NEAR(p.Apply(5), 6.5f, 1e-5); // middle segment
  EXPECT_NEAR(p.Apply(12), 12, 1e-5);  // beyond the range: linear
}

TEST(PBlinker, OnForItsOnCountThenOff) {
  PBlinker b;
  std::vector<int> values;
  for (int i = 0; i <= 1001; i++) {
    // Read before the tick, so values[c] belongs to counter c. The on phase includes 500 and the
    // counter wraps after 1000, a cycle of 1001 ticks.
    values.push_back(b.GetValue());
    b.Tick();
  }
  for (int c = 0; c <= 500; c++) EXPECT_EQ(values[c], 1) << c;
  for (int c = 501; c <= 1000; c++) EXPECT_EQ(values[c], 0) << c;
  EXPECT_EQ(values[1001], 1); // back to 0
  b.Reset();
  b.Update(3.0f);
  EXPECT_EQ(b.counter, 3);
  b.SetTimes(0, 10);
  b.Update(1.0f); // an on count of 0 stops it
  EXPECT_EQ(b.counter, 3);
}

TEST(PTimeFunction, ConstantLinearAndUnknownModes) {
  PTimeFunction f;
  f.SetConstant(3);
  EXPECT_EQ(f.Evaluate(10), 0);
  EXPECT_FLOAT_EQ(f.output, 3);
  f.SetLinear(2, 1);
  EXPECT_EQ(f.Evaluate(10), 0);
  EXPECT_FLOAT_EQ(f.output, 21);
  // An unknown mode returns the error code 4 and leaves the output of the last good evaluation, 2
  // * 10 + 1 = 21.
  f.mode = 5;
  EXPECT_EQ(f.Evaluate(0), 4);
  EXPECT_FLOAT_EQ(f.output, 21);
}

TEST(PGearLever, DecodesTheButtonTable) {
  // The order matters, since the current state alone doesn't decide the next: in R, code 8
  // straight after 9 stays in R, but after a 0 it goes to N.
  struct {
    int code;
    const char *state;
  } steps[] = {{0, "N"}, {4, "+"}, {0, "D"}, {1, "-"}, {0, "D"}, {8, "N"}, {9, "R"},
               {8, "R"}, {0, "R"}, {8, "N"}, {3, "N"}, {4, "+"}, {2, "+"}};
  PGearLever lever;
  EXPECT_STREQ(lever.GetStateName(), "N");
  for (auto s : steps) {
    lever.Input(s.code);
    EXPECT_STREQ(lever.GetStateName(), s.state) << s.code;
    EXPECT_EQ(lever.lastInput, s.code);
  }
  lever.state = 9;
  EXPECT_STREQ(lever.GetStateName(), "<?stateOut?>");
}

TEST(PBoostModel, PressureFollowsRpmWithinItsLimits) {
  PBoostModel m;
  m.inputRpm = 7000;
  m.Update(0.1f); // (2000 / 0.2) * 0.1
  EXPECT_FLOAT_EQ(m.pressure, 1000);
  EXPECT_FLOAT_EQ(m.outputTorque, 300);
  // Another 100 seconds at 10000 a second would pass a million, so this reaches the upper limit.
  for (int i = 0; i < 100; i++) m.Update(1);
  EXPECT_FLOAT_EQ(m.pressure, 150000);
  m.inputRpm = 0;
  m.Update(10);
  EXPECT_FLOAT_EQ(m.pressure, 0);
  // With no flags set, the pressure stays at 0 even at high rpm.
  m.flags = 0;
  m.inputRpm = 9000;
  m.Update(1);
  EXPECT_FLOAT_EQ(m.pressure, 0);
  m.pressure = 5;
  m.Reset();
  EXPECT_FLOAT_EQ(m.pressure, 0);
}

} // namespace
