// The motion platforms' second-order filters: coefficients, following the
// input until started, resting after a reset, and a step's response.
#include "engine/controls/motion/ttustin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(TTustin, LowPassCoefficientsByTheBilinearTransform) {
  TTustin2ndOrderLpEnhanced<float> f(0.001f);
  *f.GetFrequency() = 60;
  *f.GetDamping() = 0.9f;
  f.ComputeCoefficients();
  EXPECT_NEAR(f.GetA(1), 1.89421f, 1e-5f);
  EXPECT_NEAR(f.GetA(2), -0.89762f, 1e-5f);
  EXPECT_NEAR(f.GetB(0), 0.000853f, 1e-6f);
  EXPECT_NEAR(f.GetB(1), 0.001706f, 1e-6f);
  EXPECT_FLOAT_EQ(f.GetB(2), f.GetB(0));
  // A constant passes with gain 1.
  EXPECT_NEAR(f.GetB(0) + f.GetB(1) + f.GetB(2), 1 - f.GetA(1) - f.GetA(2), 1e-6f);
  EXPECT_EQ(f.GetA(0), 0); // only a1 and a2 exist
}

TEST(TTustin, FollowsItsInputUntilStartedAndRestsAfterAReset) {
  TTustin2ndOrderLpEnhanced<float> f(0.001f);
  *f.GetFrequency() = 60;
  *f.GetDamping() = 0.8f;
  f.ComputeCoefficients();
  f.Reset(0.3f);
  for (float x : {0.5f, -2.0f, 7.0f}) {
    f.Update(x);
    EXPECT_EQ(*f.GetValue(), x);
    EXPECT_EQ(*f.GetRate(), 0);
    EXPECT_EQ(*f.GetAcceleration(), 0);
  }
  f.Reset(0.25f);
  *f.GetStarted() = 1;
  for (int i = 0; i < 500; i++) f.Update(0.25f);
  EXPECT_NEAR(*f.GetValue(), 0.25f, 1e-6f);
  EXPECT_NEAR(*f.GetRate(), 0, 1e-6f);
  EXPECT_NEAR(*f.GetAcceleration(), 0, 1e-5f);
}

TEST(TTustin, AStepRisesWithOvershootOnlyBelowCriticalDamping) {
  struct Case {
    float damping;
    bool overshoots;
  } cases[] = {{0.5f, true}, {1.0f, false}, {1.5f, false}};
  for (const Case &c : cases) {
    TTustin2ndOrderLpEnhanced<float> f(0.001f);
    *f.GetFrequency() = 20;
    *f.GetDamping() = c.damping;
    f.ComputeCoefficients();
    f.Reset(0);
    *f.GetStarted() = 1;
    f.Update(1);
    EXPECT_GT(*f.GetRate(), 0) << c.damping;
    EXPECT_GT(*f.GetAcceleration(), 0) << c.damping;
    float peak = 0;
    for (int i = 0; i < 3000; i++) {
      f.Update(1);
      peak = std::max(peak, *f.GetValue());
    }
    EXPECT_EQ(peak > 1.001f, c.overshoots) << c.damping << " peaks at " << peak;
    EXPECT_NEAR(*f.GetValue(), 1, 0.01f) << c.damping;
  }
}

// The steady response to a sine against the continuous filter's gain and
// phase worked out here: |H| = w^2 / sqrt((w^2 - W^2)^2 + (2 zeta w W)^2).
TEST(TTustin, ASineComesThroughWithTheContinuousFiltersGain) {
  const double w = 30, zeta = 0.7;
  for (double hz : {0.5, 2.0, 8.0}) {
    const double W = 2 * M_PI * hz;
    const double gain =
        w * w / std::sqrt(std::pow(w * w - W * W, 2) + std::pow(2 * zeta * w * W, 2));
    TTustin2ndOrderLpEnhanced<float> f(0.001f);
    *f.GetFrequency() = float(w);
    *f.GetDamping() = float(zeta);
    f.ComputeCoefficients();
    f.Reset(0);
    *f.GetStarted() = 1;
    double peak = 0, ratePeak = 0;
    const int settle = 4000, n = settle + int(2000 / hz); // two periods after settling
    for (int i = 0; i < n; i++) {
      f.Update(float(std::sin(W * i * 0.001)));
      if (i < settle) continue;
      peak = std::max(peak, double(std::fabs(*f.GetValue())));
      ratePeak = std::max(ratePeak, double(std::fabs(*f.GetRate())));
    }
    EXPECT_NEAR(peak, gain, 0.01 * gain) << hz << " Hz";
    EXPECT_NEAR(ratePeak, gain * W, 0.02 * gain * W) << hz << " Hz"; // the derivative
  }
}

// Step and sine responses sample by sample against the same bilinear
// transform worked out here in double precision, as a direct-form filter.
TEST(TTustin, StepAndSineFollowAnOfflineReference) {
  const double T = 0.001, w = 60, zeta = 0.9;
  const double d = w * w * T * T, b = 4 * zeta * T * w, e = d + b + 4;
  const double a1 = (8 - 2 * d) / e, a2 = (b - 4 - d) / e, b0 = d / e, b1 = 2 * d / e, b2 = d / e;
  auto input = [T](int kind, int i) { return kind == 0 ? 1.0 : std::sin(2 * M_PI * 3.0 * i * T); };
  for (int kind = 0; kind < 2; kind++) {
    TTustin2ndOrderLpEnhanced<float> f{float(T)};
    *f.GetFrequency() = float(w);
    *f.GetDamping() = float(zeta);
    f.ComputeCoefficients();
    f.Reset(0);
    *f.GetStarted() = 1;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, worst = 0;
    for (int i = 0; i < 2000; i++) {
      const double x = input(kind, i);
      const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      f.Update(float(x));
      worst = std::max(worst, std::fabs(double(*f.GetValue()) - y));
    }
    EXPECT_LT(worst, 2e-4) << (kind ? "sine" : "step");
  }
}

} // namespace
