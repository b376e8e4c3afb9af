// The force-feedback effects' waves, phases and sum, and the engine's
// effect levels from the car's forces.
#include "engine/testing/rcontrolstest.h"

#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rforcefeedback.h"
#include "engine/core/rtime.h"
#include "engine/testing/rscopedvalue.h"

#include <gtest/gtest.h>

namespace {

using E = RForceFeedbackEffect;

// Exercises the force-feedback effects on their own and then the rumble effect that the controller
// engine keeps. The first tests add effects to an RForceFeedback, whose Update takes a time in
// milliseconds, moves the phases by the time passed and refreshes the outputs that GetTotal sums.
// The later tests call UpdateForceFeedback, which turns forces and speed into the rumble's
// frequency and amplitude and leaves the resulting force in RCTX->controls.ffForce. They work on
// shared context, so they install their own clock and reset the controls on leaving.
TEST(RForceFeedback, WaveTables) {
  RForceFeedback ff;
  const float *sine = ff.GetWaveTable(E::SINE);
  // One cycle spans phases 0 to 999, so sample 250 is a quarter turn, the sine's peak, and sample
  // 500 is the zero crossing, where rounding leaves a tiny remainder.
  EXPECT_FLOAT_EQ(sine[250], 1.0f);
  EXPECT_NEAR(sine[500], 0.0f, 1e-6);
  const float *tri = ff.GetWaveTable(E::TRIANGLE);
  EXPECT_FLOAT_EQ(tri[0], -1);
  EXPECT_FLOAT_EQ(tri[250], 0);
  EXPECT_FLOAT_EQ(tri[500], 1);
  EXPECT_FLOAT_EQ(tri[750], 0);
  const float *noise = ff.GetWaveTable(E::NOISE);
  bool varied = false;
  for (int i = 0; i < RForceFeedback::WAVE_SAMPLES; i++) {
    EXPECT_GE(noise[i], -1.0f);
    EXPECT_LT(noise[i], 1.0f);
    // A table filled with one constant would pass both range checks, so at least one sample has to
    // differ from the first.
    varied |= noise[i] != noise[0];
  }
  EXPECT_TRUE(varied);
  vtest::MessageCapture mc;
  EXPECT_EQ(ff.GetWaveTable(5), nullptr);
  EXPECT_TRUE(mc.contains("RForceFeedback:GetWaveTable(5) out of range"));
}

TEST(RForceFeedback, EffectsAdvanceTheirPhaseWithSimulationTime) {
  RForceFeedback ff;
  auto *constant = new E(E::CONSTANT);
  auto *tri = new E(E::TRIANGLE);
  auto *square = new E(E::SQUARE);
  ASSERT_TRUE(ff.AddEffect(constant));
  ASSERT_TRUE(ff.AddEffect(tri));
  ASSERT_TRUE(ff.AddEffect(square));
  constant->SetAmplitude(3);
  tri->SetFrequency(2);
  square->SetAmplitude(2);

  ff.Update(0);
  EXPECT_FLOAT_EQ(constant->GetOutput(), 3);
  EXPECT_FLOAT_EQ(square->GetOutput(), -2); // the negation of the square table
  // The triangle starts at its low point, -1, with its default amplitude, so the sum is 3 - 1 - 2
  // = 0.
  EXPECT_FLOAT_EQ(ff.GetTotal(), 3 - 1 - 2);
  ff.Update(250);
  // 250 ms at 2 Hz is half a cycle, phase 500, the triangle's top; the square at its default 1 Hz
  // has reached 250.
  EXPECT_EQ(tri->GetPhase(), 500);
  EXPECT_FLOAT_EQ(tri->GetOutput(), 1);
  EXPECT_EQ(square->GetPhase(), 250);
  ff.Update(500);
  EXPECT_EQ(square->GetPhase(), 500);
  EXPECT_FLOAT_EQ(square->GetOutput(), 2);
  EXPECT_FLOAT_EQ(constant->GetOutput(), 3);
  EXPECT_EQ(constant->GetPhase(), 0);

  // A clock that goes back wraps the phase forwards, within 0..999.
  ff.Update(200);
  EXPECT_EQ(square->GetPhase(), 200);
  EXPECT_EQ(tri->GetPhase(), 400); // 0 - 600 wrapped
  ff.Update(199);
  EXPECT_EQ(square->GetPhase(), 199);
  EXPECT_EQ(tri->GetPhase(), 398);
}

TEST(RForceFeedback, TheEleventhEffectAndASecondOwnerAreRefused) {
  RForceFeedback ff, other;
  for (int i = 0; i < RForceFeedback::MAX_EFFECT; i++) ASSERT_TRUE(ff.AddEffect(new E(E::SINE)));
  vtest::MessageCapture mc;
  E extra(E::SINE);
  EXPECT_FALSE(ff.AddEffect(&extra));
  EXPECT_TRUE(mc.contains("RForceFeedback:AddEffect(); out of effect space"));
  EXPECT_EQ(ff.GetEffectCount(), RForceFeedback::MAX_EFFECT);
  auto *shared = new E(E::SINE);
  ASSERT_TRUE(other.AddEffect(shared));
  // This one is empty, so the refusal can't come from a lack of space, and the effect must keep
  // its first owner.
  RForceFeedback third;
  EXPECT_FALSE(third.AddEffect(shared));
  EXPECT_TRUE(mc.contains("RForceFeedback:AddEffect(); effect was already added somewhere"));
  EXPECT_EQ(shared->GetOwner(), &other);
}

TEST(RControllerEngineForceFeedback, LevelsFromTheCarsForces) {
  RTime time;
  RScopedValue keepTime(RCTX->time, &time);
  RScopeExit clearControls([] { RCTX->controls = RControlValues{}; });
  RControllerEngine engine;
  E *rumble = engine.GetRumbleEffect();
  engine.UpdateForceFeedback(2.5f, 20000, 0, 0);
  EXPECT_FLOAT_EQ(rumble->GetAmplitude(), 0); // no speed, no rumble
  EXPECT_FLOAT_EQ(RCTX->controls.ffForce, 2.5f);
  engine.UpdateForceFeedback(2.5f, 20000, 100, 0);
  // Both values sit at a ceiling: the 10 m/s case below gives half a hertz per m/s, which would
  // make 50 Hz here, and 20000 / 1000 would make an amplitude of 20.
  EXPECT_FLOAT_EQ(rumble->GetFrequency(), 20);
  EXPECT_FLOAT_EQ(rumble->GetAmplitude(), 10);
  engine.UpdateForceFeedback(0, 4000, 10, 0);
  EXPECT_FLOAT_EQ(rumble->GetFrequency(), 5);
  EXPECT_FLOAT_EQ(rumble->GetAmplitude(), 4);
  EXPECT_FLOAT_EQ(RCTX->controls.ffForce, -4); // the triangle at phase 0
}

TEST(RControllerEngineForceFeedback, TheRumbleRidesItsTriangleOnTheSimulatedClock) {
  RTime time;
  RScopedValue keepTime(RCTX->time, &time);
  RScopeExit clearControls([] { RCTX->controls = RControlValues{}; });
  RControllerEngine engine;
  // 2 m/s: 1 Hz, one sample of the triangle a millisecond.
  const struct {
    int at;
    float level;
  } cases[] = {{0, -1}, {125, -0.5f}, {250, 0}, {500, 1}, {750, 0}, {1000, -1}};
  for (const auto &c : cases) {
    // AddSimTime takes a step, not a time, so the step is the target less the current time.
    time.AddSimTime(c.at - time.GetSimTime());
    engine.UpdateForceFeedback(0, 4000, 2, 0);
    EXPECT_NEAR(engine.GetRumbleEffect()->GetWaveValue(), c.level, 1e-5) << c.at << " ms";
  }
}

} // namespace
