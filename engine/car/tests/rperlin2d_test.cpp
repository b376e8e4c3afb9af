// Road noise: the shared permutation, the octave set-up and its range
// checks, the dead zones of Evaluate, and the shape of both noises.
#include "engine/car/rperlin2d.h"
#include "engine/testing/rproblems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Checks the noise class from its parts up to its sum. The permutation table and the octave
// settings come first, then the refusal of octaves out of range, then Evaluate against sums
// rebuilt from the static Noise and ValueNoise, and last those two functions sampled over a grid.
// Each test builds its own RPerlin2D objects, so no setting carries over and the tests can run in
// any order.
TEST(Perlin2DTest, ThePermutationIsTheReferenceOneTwice) {
  const uint8_t *p = RPerlin2D::Permutation();
  const uint8_t start[6] = {151, 160, 137, 91, 90, 15};
  for (int i = 0; i < 6; i++) EXPECT_EQ(p[i], start[i]);
  std::set<int> seen;
  // 256 distinct byte values mean each of 0..255 occurs exactly once. The second copy lets a sum
  // of two bytes, at most 510, index the table without wrapping.
  for (int i = 0; i < 256; i++) {
    seen.insert(p[i]);
    EXPECT_EQ(p[i], p[i + 256]);
  }
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(p[255], 180);
}

TEST(Perlin2DTest, OctavesAreSetFromTheBaseDivisorAndPersistence) {
  RPerlin2D noise(1);
  const float start[4] = {1, 2, 4, 8}, powers[4] = {1, 0.5f, 0.25f, 0.125f};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(noise.GetFrequency(i), start[i]);
    EXPECT_FLOAT_EQ(noise.persistencePower[i], powers[i]);
    EXPECT_FLOAT_EQ(noise.amplitude[i], 1);
    EXPECT_FLOAT_EQ(noise.threshold[i], 0);
  }
  // Frequency i is the base divided by the divisor i times: 2 / 0.25 = 8, then 32, then 128.
  // Persistence works by powers instead, so octave 3 gets 0.1 cubed = 0.001.
  noise.SetBaseFrequency(2);
  noise.SetFrequencyDivisor(0.25f);
  const float later[4] = {2, 8, 32, 128};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(noise.GetFrequency(i), later[i]);
  noise.SetPersistence(0.1f);
  EXPECT_NEAR(noise.persistencePower[3], 0.001f, 1e-7f);

  // A refused count leaves the earlier one standing, here the default 4.
  noise.SetOctaves(5);
  EXPECT_EQ(noise.GetOctaves(), 4);
  noise.SetOctaves(-1);
  EXPECT_EQ(noise.GetOctaves(), 4);
  noise.SetOctaves(2);
  EXPECT_EQ(noise.GetOctaves(), 2);
}

TEST(Perlin2DTest, OctavesOutsideTheCountAreRefusedWithAWarning) {
  // The last case shows that the limit is the current octave count, not the four slots of the
  // arrays.
  struct Case {
    int octaves, octave;
    bool amplitude;
    const char *warning;
  } cases[] = {
      {4, 4, false, "RPerlin2D:SetFrequency(); octave 4 out of range (0..3)"},
      {4, -1, true, "RPerlin2D:SetAmplitude(); octave -1 out of range (0..3)"},
      {2, 2, true, "RPerlin2D:SetAmplitude(); octave 2 out of range (0..1)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.warning);
    RProblems problems;
    RPerlin2D noise(1);
    noise.SetOctaves(c.octaves);
    if (c.amplitude)
      noise.SetAmplitude(c.octave, 9);
    else
      noise.SetFrequency(c.octave, 9);
    EXPECT_TRUE(problems.contains(c.warning));
    // No octave starts with a 9, so finding none proves that neither the refused slot nor a
    // neighbour was written.
    for (int i = 0; i < 4; i++) {
      EXPECT_NE(noise.GetFrequency(i), 9);
      EXPECT_NE(noise.amplitude[i], 9);
    }
  }
  RPerlin2D noise(1);
  noise.SetThreshold(7, 1); // nothing to set out there
  noise.SetThreshold(3, 0.5f);
  EXPECT_FLOAT_EQ(noise.threshold[3], 0.5f);
}

TEST(Perlin2DTest, AThresholdCutsEachOctaveSmallValuesAway) {
  RPerlin2D noise(1);
  noise.SetOctaves(1);
  // A point where the raw noise is clearly not zero.
  const float x = 3.3f, z = 7.9f;
  const float raw = RPerlin2D::Noise(x * 0.15f, z * 0.15f);
  // The amplitude below divides by raw, so a value near zero would blow it up.
  ASSERT_GT(std::fabs(raw), 0.01f);
  noise.SetAmplitude(0, 0.05f / raw); // the octave gives exactly 0.05
  // The threshold is subtracted as well as compared: 0.05 with 0.02 gives 0.03, and a value equal
  // to the threshold gives 0.
  struct Case {
    float threshold, expected;
  } cases[] = {{0.1f, 0}, {0.05f, 0}, {0.02f, 0.03f}, {0, 0.05f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.threshold);
    noise.SetThreshold(0, c.threshold);
    EXPECT_NEAR(noise.Evaluate(x, z), c.expected, 1e-6f);
    EXPECT_NEAR(noise.Evaluate(-x, -z), c.expected, 1e-6f); // the sign of a coordinate is dropped
  }
  noise.SetAmplitude(0, -0.05f / raw); // a negative value shrinks towards 0 the same way
  noise.SetThreshold(0, 0.02f);
  EXPECT_NEAR(noise.Evaluate(x, z), -0.03f, 1e-6f);
}

TEST(Perlin2DTest, TheOctavesSumWithTheirFrequencies) {
  RPerlin2D noise(1);
  const float x = 11.7f, z = 4.2f;
  float sum = 0;
  // The octaves add with equal weight, as all amplitudes are 1; the persistence powers do not
  // enter this sum.
  for (int i = 0; i < 4; i++) {
    const float f = noise.GetFrequency(i);
    sum += RPerlin2D::Noise(f * x * 0.15f, f * z * 0.15f);
  }
  EXPECT_NEAR(noise.Evaluate(x, z), sum, 1e-6f);
  // Built with 0, the object uses value noise, and its coordinates are not scaled by 0.15.
  RPerlin2D value(0);
  value.SetOctaves(1);
  EXPECT_NEAR(value.Evaluate(x, z), RPerlin2D::ValueNoise(x, z), 1e-6f);
}

TEST(Perlin2DTest, BothNoisesAreSmoothBoundedAndNotFlat) {
  EXPECT_FLOAT_EQ(RPerlin2D::Noise(0, 0), 0);
  float lowest = 0, highest = 0;
  for (int i = 0; i < 200; i++) {
    for (int j = 0; j < 200; j++) {
      // Evaluate takes both coordinates as their size: no negative ones here.
      const float x = float(i) * 0.137f, y = float(j) * 0.091f;
      for (int kind = 0; kind < 2; kind++) {
        float (*n)(float, float) = kind ? RPerlin2D::ValueNoise : RPerlin2D::Noise;
        const float v = n(x, y);
        ASSERT_LE(std::fabs(v), kind ? 1.0f : 0.5f) << x << " " << y;
        // A millimetre further moves the value only a little.
        ASSERT_LT(std::fabs(n(x + 0.001f, y) - v), 0.01f) << kind << " " << x << " " << y;
        if (kind == 0) {
          lowest = std::fmin(lowest, v);
          highest = std::fmax(highest, v);
        }
      }
    }
  }
  // Without these a function that is 0 everywhere would pass the bounds above.
  EXPECT_LT(lowest, -0.2f);
  EXPECT_GT(highest, 0.2f);
  // Value noise between two lattice points lies between them along x.
  const float a = RPerlin2D::ValueNoise(2, 3), b = RPerlin2D::ValueNoise(3, 3);
  // With y on a lattice line only x blends, and halfway both neighbours weigh the same.
  EXPECT_NEAR(RPerlin2D::ValueNoise(2.5f, 3), (a + b) / 2, 1e-5f);
  // Equal ends would make the midpoint check pass for flat noise.
  EXPECT_NE(a, b);
}

} // namespace
