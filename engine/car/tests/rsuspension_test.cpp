// The suspension: its loaded defaults and names, the damper laws, the bump
// and rebound stops, the anti-roll bar and a refused k_factor.
#include "messages.h"
#include "wheelrig.h"

#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vaska/params/psystem.h"

#include <gtest/gtest.h>

// Each test builds its own rig, writes lengths, velocities and rates straight into a suspension,
// calls CalcForces and reads back the separate force parts, so no integration step runs. The signs
// are shared throughout: positive velocity is bump, spring force is (length - restLength) * k, and
// a compressed or compressing strut gives a negative force. The last test instead follows a
// rejected setting from the ini file and from the parameter tree.
TEST(Suspension, DefaultsLoadUnderTheCarsPrefixAndTheNodeKeepsItsName) {
  WheelRig rig;
  const RSuspension *s = rig.Susp(1);
  EXPECT_FLOAT_EQ(s->restLength, 0.5f);
  EXPECT_FLOAT_EQ(s->minLength, 0.1f);
  EXPECT_FLOAT_EQ(s->maxLength, 1.0f);
  EXPECT_FLOAT_EQ(s->warpLength, 0.55f);
  EXPECT_FLOAT_EQ(s->k, 7500);
  EXPECT_FLOAT_EQ(s->bumpRate, 2000);
  EXPECT_FLOAT_EQ(s->reboundRate, 2200);
  EXPECT_EQ(s->bumpFunction, RSuspension::DAMP_LINEAR);
  EXPECT_EQ(s->reboundFunction, RSuspension::DAMP_LINEAR);
  // Keys came from "susp1" (its x); the parameter node is "suspension1".
  EXPECT_FLOAT_EQ(s->position.x, -0.8f);
  // Stops the test here on null, since the next line dereferences the pointer.
  ASSERT_NE(s->system, nullptr);
  EXPECT_STREQ(s->system->GetName().GetCString(), "suspension1");
  EXPECT_EQ(rig.car->params->FindChild("suspension1"), s->system);
  EXPECT_EQ(rig.car->params->FindChild("susp1"), nullptr);
}

// The damper force is -coefficient * velocity, so each row fixes both. At 0.5 the exponential law
// gives 2000 * 0.5 = 1000 and the force -500; at 0.25 the square root law gives 2000 / 0.5 = 4000
// and -1000. The digressive rebound is held to reboundMax: 300 / 0.2 = 1500, force 300. At a
// velocity of 0.000001 the coefficient itself drops to 0.
TEST(Suspension, DamperLawsGiveTheirCoefficientsAndForces) {
  WheelRig rig;
  RSuspension *s = rig.Susp(0);
  const struct {
    bool simple;
    int bumpFunc, reboundFunc;
    float v, coefficient, force;
  } cases[] = {
      // dbg_car.simple_susp_live_rate_slope (default): the bump rate everywhere
      {true, RSuspension::DAMP_SQRT, RSuspension::DAMP_EXPONENTIAL, 0.5f, 2000, -1000},
      {true, RSuspension::DAMP_SQRT, RSuspension::DAMP_EXPONENTIAL, -0.2f, 2000, 400},
      {false, RSuspension::DAMP_LINEAR, RSuspension::DAMP_LINEAR, 0.4f, 2000, -800},
      {false, RSuspension::DAMP_LINEAR, RSuspension::DAMP_LINEAR, -0.4f, 2200, 880},
      {false, RSuspension::DAMP_EXPONENTIAL, RSuspension::DAMP_LINEAR, 0.5f, 1000, -500},
      {false, RSuspension::DAMP_LINEAR, RSuspension::DAMP_DIGRESSIVE, -0.2f, 1500, 300},
      {false, RSuspension::DAMP_SQRT, RSuspension::DAMP_LINEAR, 0.25f, 4000, -1000},
      {false, RSuspension::DAMP_LUT, RSuspension::DAMP_LUT, 0.3f, 0, 0}, // no curve
      {false, RSuspension::DAMP_LINEAR, RSuspension::DAMP_LINEAR, 0.000001f, 0, 0},
  };
  s->bumpRate = 2000;
  s->reboundRate = 2200;
  s->reboundMax = 300;
  s->bumpMax = 2000;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << RSuspension::GetDampFuncName(c.bumpFunc) << "/"
                                    << RSuspension::GetDampFuncName(c.reboundFunc) << " v=" << c.v);
    // The switch outlives a row, so it is set or cleared for each one.
    if (c.simple)
      RCTX->debugSwitches2 |= RDBG2_LIVE_RATE_SLOPE;
    else
      RCTX->debugSwitches2 &= ~RDBG2_LIVE_RATE_SLOPE;
    s->bumpFunction = c.bumpFunc;
    s->reboundFunction = c.reboundFunc;
    s->velocity = c.v;
    // At rest length the spring adds nothing and the damper stands alone.
    s->length = s->restLength;
    EXPECT_NEAR(s->GetDampingCoefficient(), c.coefficient, 0.01f);
    s->CalcForces();
    EXPECT_NEAR(s->damperForce, c.force, 0.01f);
  }
  // An index outside the known laws still yields a printable name.
  EXPECT_STREQ(RSuspension::GetDampFuncName(9), "damp_func_?");
}

TEST(Suspension, StopsPushBackAndABottomedSpringPassesTheTyreLoad) {
  WheelRig rig;
  RSuspension *s = rig.Susp(0);
  rig.Wheel(0)->load = 500;
  s->velocity = 0;
  // No bump stop: strictly below minLength the tyre's load goes through.
  s->length = 0.09f;
  s->CalcForces();
  // Compression gives -0.41 * 7500 = -3075, and the tyre's 500 makes it -3575. At exactly
  // minLength, below, the load no longer enters.
  EXPECT_NEAR(s->springForce, (0.09f - 0.5f) * 7500 - 500, 0.01f);
  s->length = 0.1f;
  s->CalcForces();
  EXPECT_NEAR(s->springForce, (0.1f - 0.5f) * 7500, 0.01f);
  EXPECT_EQ(s->bumpStopForce, 0);

  s->bumpStopLength = 0.05f;
  s->bumpStopK = 10000;
  s->bumpStopDamping = 1000;
  s->length = 0.12f; // 0.03 into the stop
  s->CalcForces();
  // The stop begins at 0.1 + 0.05 = 0.15. Its stiffness grows with depth: 10000 * 0.03 * (0.03 /
  // 0.05) = 180.
  EXPECT_NEAR(s->bumpStopForce, -180, 0.01f);
  s->velocity = 0.5f;
  s->CalcForces();
  // Damping is not scaled by depth: 1000 * 0.5 = 500 on top of the 180.
  EXPECT_NEAR(s->bumpStopForce, -680, 0.01f);

  s->reboundStopLength = 0.1f;
  s->reboundStopK = 5000;
  s->reboundStopDamping = 1000;
  s->velocity = 0;
  s->length = 0.95f; // 0.05 into the stop
  s->CalcForces();
  // Mirrored at the long end, the stop begins at 1.0 - 0.1 = 0.9: 5000 * 0.05 * (0.05 / 0.1) =
  // 125. Rebound at 0.2 then adds 200.
  EXPECT_NEAR(s->reboundStopForce, 125, 0.01f);
  s->velocity = -0.2f;
  s->CalcForces();
  EXPECT_NEAR(s->reboundStopForce, 325, 0.01f);
  EXPECT_FLOAT_EQ(s->wheelForce.y, s->springForce + s->damperForce + s->reboundStopForce);
  EXPECT_FLOAT_EQ(s->bodyForce.y, -s->wheelForce.y);
}

TEST(Suspension, TheAntiRollBarPullsBothEndsTogether) {
  WheelRig rig;
  RSuspension *a = rig.Susp(0), *b = rig.Susp(1);
  // Each end reads its partner's length, so the link is set both ways.
  a->arbPartner = b;
  b->arbPartner = a;
  a->arbRate = b->arbRate = 10000;
  a->length = 0.5f;
  b->length = 0.4f;
  a->CalcForces();
  b->CalcForces();
  // The length difference times the rate, 0.1 * 10000, with opposite signs at the two ends.
  EXPECT_NEAR(a->arbForce, 1000, 0.01f);
  EXPECT_NEAR(b->arbForce, -1000, 0.01f);
  // A console change of one end's rate reaches the other end.
  qstring error;
  ASSERT_TRUE(rig.car->params->SetParameterFloat("suspension0.arb_rate", 20000, error));
  EXPECT_FLOAT_EQ(b->arbRate, 20000);
}

TEST(Suspension, AKFactorOtherThanOneRefusesTheCarInARunningEngine) {
  WheelRig rig("susp0\n{\n  k_factor=2\n}\n");
  RSuspension *s = rig.Susp(0);
  EXPECT_FLOAT_EQ(s->kFactor, 1);
  // The rig was built despite the bad key, keeping the factor at 1; loading again exposes the
  // refusal as a false return.
  EXPECT_FALSE(s->Load(rig.car->carIni, "susp0"));
  EXPECT_TRUE(rig.Susp(1)->Load(rig.car->carIni, "susp1"));
  // Through the parameter tree the factor is refused the same way.
  Messages messages;
  qstring error;
  ASSERT_TRUE(rig.car->params->SetParameterFloat("suspension1.k_factor", 2, error));
  EXPECT_FLOAT_EQ(rig.Susp(1)->kFactor, 1);
  EXPECT_TRUE(messages.Has("RSuspension:SetKFactor(2); only 1 is supported"));
  // The spring rate stays plain k, so the refused 2 left no trace.
  EXPECT_FLOAT_EQ(rig.Susp(1)->GetSpringRate(), rig.Susp(1)->k);
}
