// The wheel's step on flat ground: the load from penetration, a wheel in the
// air, the relaxed and direct slips, a locked wheel, the brake law and the
// stability of the vertical integration.
#include "wheelrig.h"

#include "engine/car/rbody.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rscopedvalue.h"
#include "vaska/tyres/ptarviktire.h"
#include "vaska/tyres/rpacejkaquad.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// One step of a wheel's own passes, without the suspension's integration.
void EvaluateAndForces(RWheel *w) {
  w->EvaluateTire();
  w->suspension->CalcForces();
  w->CalcForces();
}

// The rig's four wheels rolling a little apart in speed, the front ones
// steered, on a car moving forward and sideways.
void StartRolling(WheelRig &rig) {
  rig.SetVelocity(DVector3(3, 0, 15));
  for (int i = 0; i < 4; i++) {
    rig.Wheel(i)->rotV = (14 + 3.0f * float(i)) / rig.Wheel(i)->radius;
    rig.Wheel(i)->steer = i < 2 ? 0.05f : 0;
  }
}

} // namespace

TEST(Wheel, LoadIsPenetrationTimesRateLessTheDampingBlendedBySpin) {
  WheelRig rig("wheel0\n{\n  tire_rate=100000\n  tire_damping=1000\n"
               "  tire_damping_lowspeed=3000\n  tire_damping_threshold=10\n}\n");
  RWheel *w = rig.Wheel(0);
  w->surfaceInfo.normal.Set(0, 1, 0);
  // Penetration 0.02 growing at 10 m/s: F = 2000 + c * 10.
  const struct {
    float rotV, load;
  } cases[] = {{0, 32000}, {5, 22000}, {-5, 22000}, {10, 12000}, {40, 12000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rotV);
    w->rotV = c.rotV;
    w->prevPenetration = -0.01f;
    w->surfaceInfo.contact = -0.02f;
    w->CalcLoad();
    EXPECT_NEAR(w->load, c.load, 1);
    EXPECT_TRUE(w->IsInContact());
  }
  // Pulled out fast: the tyre never pulls the ground.
  w->prevPenetration = -0.05f;
  w->surfaceInfo.contact = -0.001f;
  w->CalcLoad();
  EXPECT_EQ(w->load, 0);
  // Deeper than dbg_car.max_tire_penetration counts as 0.1; the load is
  // capped at dbg_car.max_force.
  w->rotV = 40;
  w->prevPenetration = -0.1f;
  w->surfaceInfo.contact = -0.5f;
  w->CalcLoad();
  EXPECT_NEAR(w->load, 10000, 1);
  RCTX->car.maxForce = 4000;
  w->CalcLoad();
  EXPECT_EQ(w->load, 4000);
}

TEST(Wheel, TheGroundComesThroughTheTrackHookAlongTheWheelsUpAxis) {
  WheelRig rig;
  RWheel *w = rig.Wheel(0);
  rig.GroundAt(0, 0.01f);
  w->EvaluateTire();
  EXPECT_EQ(WheelRig::queries, 1);
  EXPECT_NEAR(w->surfaceInfo.contact, -0.01f, 1e-5);
  EXPECT_TRUE(w->IsInContact());
  // Default tyre: 140000 N/m and no damping.
  EXPECT_NEAR(w->load, 1400, 1);
  EXPECT_NEAR(w->bodyLoad.y, w->load, 1e-3);

  // No track at all: no ground, the wheel is in the air.
  RScopedView<RTrackView> noTrack(nullptr);
  w->EvaluateTire();
  EXPECT_FALSE(w->IsInContact());
  EXPECT_EQ(w->load, 0);
}

TEST(Wheel, AWheelInTheAirHasNoForcesAndForgetsItsRelaxation) {
  WheelRig rig;
  RWheel *w = rig.Wheel(0);
  rig.SetVelocity(DVector3(2, 0, 10));
  rig.GroundAt(0, 0.02f);
  w->rotV = 20;
  for (int i = 0; i < 20; i++) EvaluateAndForces(w);
  ASSERT_TRUE(w->IsInContact());
  ASSERT_NE(w->relaxLat, 0);
  ASSERT_NE(w->relaxLong, 0);
  ASSERT_NE(w->force.x, 0);

  WheelRig::groundY -= 1;
  EvaluateAndForces(w);
  EXPECT_FALSE(w->IsInContact());
  EXPECT_EQ(w->load, 0);
  EXPECT_EQ(w->slipAngle, 0);
  EXPECT_EQ(w->slipRatio, 0);
  EXPECT_EQ(w->relaxLat, 0);
  EXPECT_EQ(w->relaxLong, 0);
  EXPECT_EQ(w->tanSlipAngle, 0);
  EXPECT_EQ(w->force.x, 0);
  EXPECT_EQ(w->force.z, 0);
  EXPECT_EQ(w->wheelForce.x, 0);
  EXPECT_EQ(w->wheelForce.z, 0);
}

TEST(Wheel, AKerbLiftsTheTyreInStepWithTheCarsKerbWave) {
  WheelRig rig;
  RSurfaceType kerb;
  kerb.type = RSurfaceType::KERB;
  kerb.roadNoise = 0.01f;
  WheelRig::surface = &kerb;
  RCTX->car.roadNoiseFactor = 10; // no fading in at this speed
  RWheel *w = rig.Wheel(0);
  rig.SetVelocity(DVector3(0, 0, 10));
  rig.GroundAt(0, 0.02f);
  const struct {
    uint32_t carFlags;
    float level, noise;
  } cases[] = {
      {0, 1, 0.01f},           // the top of the wave
      {0, 0.5f, 0.005f},       // part way up
      {0, -1, -0.01f},         // at its bottom the kerb drops the tyre
      {RCAR_AI, 0.5f, 0.005f}, // every car on a kerb feels it
  };
  for (const auto &c : cases) {
    rig.car->flags = c.carFlags;
    rig.car->kerbLevel = c.level;
    for (int i = 0; i < 3; i++) EvaluateAndForces(w);
    EXPECT_FLOAT_EQ(w->roadNoise, c.noise) << c.level;
  }
}

// The wave runs on the car's steps at half its speed in Hz (at most 20):
// nothing outside the car, no device and no frame, moves it.
TEST(Wheel, TheKerbWaveFollowsTheCarsSpeedStepByStep) {
  WheelRig rig;
  RCar *car = rig.car;
  auto levelsAt = [&](float speed, int steps) {
    car->kerbPhase = 0;
    rig.SetVelocity(DVector3(0, 0, speed));
    std::vector<float> levels;
    for (int i = 0; i < steps; i++) {
      car->StepKerbWave();
      levels.push_back(car->kerbLevel);
    }
    return levels;
  };
  // 10 m/s: 5 Hz, a period of 200 steps, up for 100 and down for 100.
  std::vector<float> wave = levelsAt(10, 200);
  EXPECT_NEAR(wave[49], 0, 1e-4); // phase 250 of 1000
  EXPECT_NEAR(wave[99], 1, 1e-4); // phase 500: the top
  EXPECT_NEAR(wave[149], 0, 1e-4);
  EXPECT_NEAR(wave[199], -1, 1e-4); // a whole period: the bottom again
  // 100 m/s is held at 20 Hz.
  EXPECT_NEAR(levelsAt(100, 25)[24], 1, 1e-4);
  // Standing, the wave stands.
  std::vector<float> still = levelsAt(0, 10);
  EXPECT_EQ(still.front(), -1);
  EXPECT_EQ(still.back(), -1);
}

// The graphics' spin angle from any angle and spin a stream may bring: one
// call, an angle within a turn (0 for one that is no number), and the
// ordinary angles as they always were.
TEST(Wheel, TheSpinAngleComesBackWithinATurnFromAnyValue) {
  WheelRig rig;
  RWheel *w = rig.Wheel(0);
  constexpr float TURN = 6.2831855f;
  const float inf = INFINITY, nan = NAN;
  const struct {
    float rotation, rotV, expected;
  } cases[] = {
      {1e10f, 0, std::fmod(1e10f, TURN)},
      {-1e10f, 0, std::fmod(-1e10f, TURN) + TURN},
      {3e38f, 0, std::fmod(3e38f, TURN)},
      {inf, 0, 0},
      {-inf, 0, 0},
      {nan, 0, 0},
      {1, inf, 0},
      {1, nan, 0},
      {1, 3e38f, std::fmod(1 + 3e38f * 0.001f, TURN)},
      {6.5f, 0, 6.5f - TURN},
      {-0.5f, 0, -0.5f + TURN},
      {1, 100, 1.1f},
      {20, 0, 20 - TURN - TURN - TURN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " at " << c.rotV);
    w->rotation = c.rotation;
    w->rotV = c.rotV;
    w->UpdateRotation();
    EXPECT_GE(w->rotation, 0);
    EXPECT_LT(w->rotation, TURN);
    EXPECT_FLOAT_EQ(w->rotation, c.expected);
  }
}

TEST(Wheel, SlipRatioTurnsDirectAbove45And5MetresASecond) {
  // 0.5 * 0.091 m / 0.001 s: one step at a slip of 0.1 gives 0.1 at once
  // only with the direct formula.
  const struct {
    float speed;
    bool direct;
  } cases[] = {{45.0f, false}, {46.0f, true}, {-46.0f, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.speed);
    WheelRig rig;
    RWheel *w = rig.Wheel(0);
    rig.SetVelocity(DVector3(0, 0, c.speed));
    rig.GroundAt(0, 0.02f);
    w->rotV = 1.1f * c.speed / w->radius;
    w->EvaluateTire();
    if (c.direct)
      EXPECT_NEAR(w->slipRatio, 0.1f, 1e-4);
    else
      EXPECT_LT(fabsf(w->slipRatio), 0.06f);
  }
}

TEST(Wheel, ALockedWheelSlipsAtMinusOneEitherWayAndItsForceOpposesTheTravel) {
  for (float speed : {5.0f, -5.0f}) {
    SCOPED_TRACE(speed);
    WheelRig rig;
    RWheel *w = rig.Wheel(0);
    rig.SetVelocity(DVector3(0, 0, speed));
    rig.GroundAt(0, 0.02f);
    for (int i = 0; i < 500; i++) {
      w->rotV = 0;
      EvaluateAndForces(w);
    }
    EXPECT_NEAR(w->slipRatio, -1, 0.01f);
    EXPECT_EQ(w->longDirection, speed > 0 ? 1 : -1);
    EXPECT_LT(w->force.z * speed, -100);
  }
}

TEST(Wheel, BrakeTorqueKeepsAFifthWhileMovingAndFollowsTanhAtStandstill) {
  const struct {
    float speed, rotV, torque;
  } cases[] = {
      {10, 0, 0.2f * 2000},           // moving: never below 0.2 of full
      {10, 0.05f, 0.2f * 2000},       // tanh(0.1) < 0.2
      {10, 5, 2000},                  // spinning: full
      {10, -5, -2000},                // against the spin
      {0, 0.05f, tanhf(0.1f) * 2000}, // standstill: tanh(2 rotV)
      {0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " m/s, " << c.rotV << " rad/s");
    WheelRig rig;
    RWheel *w = rig.Wheel(0);
    rig.car->controls.brakes = 1;
    rig.SetVelocity(DVector3(0, 0, c.speed));
    w->rotV = c.rotV;
    w->CalcForces();
    EXPECT_NEAR(-w->wheelTorque, c.torque, 0.5f);
    EXPECT_NEAR(w->brakeForce * w->effectiveRadius, c.torque, 0.5f);
  }
}

TEST(Wheel, TheImplicitVerticalStepStaysStableOnAStiffTyre) {
  // 140000 N/m under 20 kg with a damper far stiffer than an explicit step
  // could carry (c h / m = 3): ten seconds from a drop.
  WheelRig rig("wheel0\n{\n  mass=20\n  tire_rate=140000\n}\nsusp0\n{\n  bump_rate=60000\n}\n");
  RWheel *w = rig.Wheel(0);
  RSuspension *s = rig.Susp(0);
  rig.GroundAt(0, 0.03f);
  float firstPeak = 0, lastPeak = 0;
  for (int t = 0; t < 10000; t++) {
    rig.car->wheel[0]->EvaluateTire();
    s->CalcForces();
    w->CalcForces();
    w->PreIntegrate();
    w->Integrate();
    ASSERT_TRUE(std::isfinite(w->suspVelocity) && std::isfinite(s->length)) << t;
    const float v = fabsf(w->suspVelocity);
    if (t < 1000) firstPeak = fmaxf(firstPeak, v);
    if (t >= 9000) lastPeak = fmaxf(lastPeak, v);
  }
  EXPECT_GT(firstPeak, 0.01f);
  EXPECT_LE(lastPeak, firstPeak);
  EXPECT_LT(lastPeak, 1e-3f);
  // At rest the tyre carries the spring and the wheel's weight.
  EXPECT_NEAR(w->load, -s->springForce + 20 * 9.81f, 5);
}

TEST(Wheel, SteerInputIsClampedReversedAndScaledByAckermannOnItsSide) {
  WheelRig rig(
      "wheel0\n{\n  lock=30\n  ackerman=1.2\n}\nwheel1\n{\n  lock=-30\n  ackerman=1.2\n}\n");
  RWheel *left = rig.Wheel(0), *right = rig.Wheel(1);
  EXPECT_NEAR(right->lock, 30 / 57.29578f, 1e-6); // made positive
  EXPECT_LT(right->ackerman, 0);                  // x <= 0 side
  left->SetSteer(0.1f);
  right->SetSteer(0.1f);
  EXPECT_NEAR(left->steer, 0.12f, 1e-6);
  EXPECT_NEAR(right->steer, 0.1f, 1e-6);
  right->SetSteer(-0.1f);
  EXPECT_NEAR(right->steer, -0.12f, 1e-6);
  left->SetSteer(2);
  EXPECT_NEAR(left->steer, left->lock * 1.2f, 1e-6);
  left->flags |= RWheel::REVERSE_STEERING;
  left->SetSteer(0.1f);
  EXPECT_NEAR(left->steer, -0.1f, 1e-6);
}

TEST(Wheel, ATarvikTreeReplacesTheMagicFormulasLoadAndForces) {
  WheelRig rig("wheel0\n{\n  tire_rate=120000\n  tarvik\n  {\n    ct=0.5\n  }\n}\n");
  RWheel *w = rig.Wheel(0);
  ASSERT_NE(w->tarvik, nullptr);
  EXPECT_EQ(rig.Wheel(1)->tarvik, nullptr);
  EXPECT_FLOAT_EQ(w->tarvik->kn, 120000);
  EXPECT_FLOAT_EQ(w->tarvik->ct, 0.5f); // its own keys over the wheel's values
  rig.SetVelocity(DVector3(1, 0, 5));
  rig.GroundAt(0, 0.01f);
  EvaluateAndForces(w);
  EXPECT_NEAR(w->load, 1200, 1);
  EXPECT_EQ(w->force.x, 0);
}

TEST(Wheel, AutoDampingTakesTheStaticLoadAndAZeroWheelbaseKeepsTheLoadedFactors) {
  WheelRig rig;
  { std::ofstream("main.ini") << "dbg_car\n{\n  auto_damping=1\n}\n"; }
  QInfo main("main.ini");
  RScopedValue keepSettings(RCTX->info, &main);
  RWheel *w = rig.Wheel(0);
  // 750 kg of body, front axle 1.2 m ahead, rear 1.3 m behind: each front
  // wheel carries half of 1.3 / 2.5 of the weight.
  w->DetermineDamping();
  EXPECT_NEAR(w->load, 0.5f * 1.3f / 2.5f * 750 * 9.80665f, 0.5f);
  EXPECT_NE(w->dampPredictLat, 0.5f);
  EXPECT_GT(w->dampPredictLat, 0);
  EXPECT_NE(w->dampPredictLong, 0.06f);
  EXPECT_GT(w->dampPredictLong, 0);

  RWheel *rear = rig.Wheel(2);
  for (int i = 0; i < 4; i++) rig.Susp(i)->position.z = 0;
  rear->DetermineDamping();
  EXPECT_FLOAT_EQ(rear->dampPredictLat, 0.5f);
  EXPECT_FLOAT_EQ(rear->dampPredictLong, 0.06f);
}

// A car's four tyres evaluated side by side give every wheel what it gets
// alone, step for step, whichever branch of the friction circle runs; and
// with a wheel in the air the others still get theirs.
TEST(Wheel, FourTyresSideBySideMatchOneByOne) {
  const std::string p89 =
      "wheel0\n{\n  pacejka\n  {\n    model=0\n    a0=1.3\n    a1=-20\n    a2=1100\n    a3=1100\n"
      "    a4=10\n    b0=1.65\n    b1=-20\n    b2=1100\n    b4=300\n    c0=2.4\n    c1=-2\n    "
      "c2=-4\n"
      "    c3=-3\n    c4=-2\n  }\n}\n";
  std::string allP89;
  for (int i = 0; i < 4; i++) {
    std::string w = p89;
    w[5] = char('0' + i);
    allP89 += w;
  }
  const struct {
    const char *name;
    std::string ini;
    int method;
  } cases[] = {{"mf52", "", 0},
               {"p89", allP89, 0},
               {"p89 method 3", allP89, 3},
               {"p89 method 4", allP89, 4},
               {"p89 method 6", allP89, 6}};
  const int oldMethod = RCTX->car.frictionCircleMethod;
  // Each step's contact, tyre outputs, forces, slip length and spin of the
  // four wheels (11 values each), over 200 steps.
  auto run = [](const std::string &ini, int method, bool sideBySide, int &mixed) {
    WheelRig rig(ini); // settings as the manager's defaults
    RCTX->car.frictionCircleMethod = method;
    RPacejkaQuad quad;
    if (sideBySide) rig.quad = &quad;
    StartRolling(rig);
    std::vector<float> trace;
    mixed = 0;
    for (int step = 0; step < 200; step++) {
      // The ground stays 2 cm into the right rear tyre; steps 80 .. 99 hold
      // the left front wheel up in the air.
      rig.GroundAt(3, 0.02f);
      if (step >= 80 && step < 100) rig.Wheel(0)->centre.y += 0.3f;
      rig.Step();
      mixed += !rig.Wheel(0)->IsInContact() && rig.Wheel(3)->IsInContact();
      for (int i = 0; i < 4; i++) {
        const RWheel *w = rig.Wheel(i);
        trace.insert(trace.end(),
                     {float(w->IsInContact()), w->tire.GetFx(), w->tire.GetFy(), w->tire.GetMz(),
                      w->tire.GetLongitudinalStiffness(), w->tire.GetCorneringStiffness(),
                      w->tire.GetPeakFy(), w->force.x, w->force.z, w->slipLength, w->rotV});
      }
    }
    return trace;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int mixedAlone = 0, mixed = 0;
    const std::vector<float> alone = run(c.ini, c.method, false, mixedAlone);
    const std::vector<float> together = run(c.ini, c.method, true, mixed);
    ASSERT_EQ(alone.size(), together.size());
    for (size_t k = 0; k < alone.size(); k++)
      ASSERT_EQ(alone[k], together[k])
          << "step " << k / 44 << " wheel " << k / 11 % 4 << " value " << k % 11;
    EXPECT_GT(mixed, 0);
    EXPECT_NE(alone[alone.size() - 11], 0); // the right rear wheel touches at the end
  }
  RCTX->car.frictionCircleMethod = oldMethod;
}

// A tyre's coefficients changed between two steps of a running car (written
// straight into the wheel's tyre, or the tyre reloaded from a file as a
// setup load does) act from the very next step, side by side as one by one.
TEST(Wheel, ATyreChangedMidRunActsFromTheNextStepSideBySide) {
  vtest::TempDir dir;
  const std::string setup = dir.path() + "/setup.ini";
  std::ofstream(setup) << "pacejka\n{\n  model=1\n  pdy1=0.7\n  pky1=-12\n  pcx1=1.9\n  "
                          "pdx1=0.8\n  fz0=3500\n  r0=0.31\n  lfz0=1\n}\n";
  const struct {
    const char *name;
    int wheel;
    std::function<void(RPacejka &)> write;
  } cases[] = {
      {"lateral peak written", 1, [](RPacejka &t) { t.pdy1 *= 0.7f; }},
      {"longitudinal shape written", 3, [](RPacejka &t) { t.pcx1 *= 1.3f; }},
      {"scaling written", 2, [](RPacejka &t) { t.lmuy = 0.5f; }},
      {"nominal load cleared", 0, [](RPacejka &t) { t.fz0 = 0; }},
      {"model changed", 2, [](RPacejka &t) { t.model = RPacejka::PACEJKA2006; }},
      {"reloaded from a file", 1,
       [&setup](RPacejka &t) {
         vtest::MessageCapture quiet;
         QInfo info(setup.c_str());
         t.Load(&info, "pacejka");
       }},
  };
  const int at = 60, steps = 90;
  // Each step's tyre outputs and forces of the four wheels (6 values each).
  int contacts = 0;
  auto run = [&](bool sideBySide, const std::function<void(RPacejka &)> &write, int wheel) {
    WheelRig rig;
    RPacejkaQuad quad;
    if (sideBySide) rig.quad = &quad;
    StartRolling(rig);
    std::vector<float> trace;
    for (int step = 0; step < steps; step++) {
      if (step == at && write) write(rig.Wheel(wheel)->tire);
      rig.GroundAt(3, 0.02f);
      rig.Step();
      contacts += rig.Wheel(0)->IsInContact() + rig.Wheel(1)->IsInContact() +
                  rig.Wheel(2)->IsInContact() + rig.Wheel(3)->IsInContact();
      for (int i = 0; i < 4; i++) {
        const RWheel *w = rig.Wheel(i);
        trace.insert(trace.end(), {w->tire.GetFx(), w->tire.GetFy(), w->tire.GetMz(),
                                   w->tire.GetPeakFy(), w->force.x, w->force.z});
      }
    }
    return trace;
  };
  const std::vector<float> unchanged = run(true, nullptr, 0);
  EXPECT_EQ(contacts, 4 * steps); // all four side by side
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> alone = run(false, c.write, c.wheel);
    const std::vector<float> together = run(true, c.write, c.wheel);
    ASSERT_EQ(alone.size(), together.size());
    for (size_t k = 0; k < alone.size(); k++)
      ASSERT_EQ(std::memcmp(&alone[k], &together[k], sizeof(float)), 0)
          << "step " << k / 24 << " wheel " << k / 6 % 4 << " value " << k % 6;
    // The change shows on the step it was made before, not earlier.
    size_t first = 0;
    while (first < unchanged.size() && unchanged[first] == together[first]) first++;
    EXPECT_EQ(first / 24, size_t(at));
  }
}
