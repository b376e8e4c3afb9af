// The engine: torque from its curve, engine braking, idle, stalling and the
// starter, the rev and speed limiters, traction control, the automatic
// clutch with launch control, and what its load refuses.
#include "rig.h"

#include "engine/car/rbody.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/core/rcontext.h"
#include "messages.h"
#include "vaska/params/psystem.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"

#include "engine/testing/rpassingviews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The console's lines and the scripts it runs go with the messages; a
// control to be released reads 0 at once.
class RoutedConsole : public RPassingServices {
public:
  void ConsolePrint(const char *line) override { Messages::Add(line); }
  void RunScript(const char *name, bool) override {
    Messages::Add((std::string("script ") + name).c_str());
  }
  void RequireRelease(int control) override { RCTX->controls.value[control] = 0; }
};

TEST(Engine, TorqueFollowsTheCurveOverItsDeclaredRange) {
  Rig rig;
  REngine *e = rig.engine;
  EXPECT_FLOAT_EQ(e->peakTorqueRPM, 4000);
  ASSERT_NE(e->torqueCurve, nullptr);
  EXPECT_FLOAT_EQ(e->torqueCurve->xmax, 8000);
  // 100 table entries over 0..8000 rpm, scaled so that the peak is the
  // table's largest value times max_torque (1): on each entry the curve's
  // value, straight lines between them.
  for (int i : {0, 12, 30, 49, 50, 70, 86, 87, 98, 99}) {
    const float rpm = 8000.0f * float(i) / 99, next = 8000.0f * float(i + 1) / 99;
    SCOPED_TRACE(rpm);
    EXPECT_NEAR(e->GetMaxTorque(rpm), e->torqueCurve->GetValue(rpm), 1e-3f);
    if (i == 99) continue;
    const float mid = (e->torqueCurve->GetValue(rpm) + e->torqueCurve->GetValue(next)) / 2;
    EXPECT_NEAR(e->GetMaxTorque((rpm + next) / 2), mid, 1e-3f);
  }
  EXPECT_NEAR(e->GetMaxTorque(9000), 0, 1e-4f);   // beyond the range: the end value
  EXPECT_NEAR(e->GetMaxTorque(-500), 100, 1e-3f); // before it: the first
  e->maxTorqueFactor = 0.5f;
  EXPECT_NEAR(e->GetMaxTorque(2500), e->torqueCurve->GetValue(2500) * 0.5f, 1);
  e->damageFactor = 0.5f;
  EXPECT_NEAR(e->GetPeakTorque(), e->maxTorque * 0.25f, 1e-3f);
}

TEST(Engine, CurvesThatAreMissingOrDoNotEndAtZeroAreReported) {
  Messages messages;
  Rig::Options options;
  options.carIni = "engine\n{\n  curve_torque=\n}\n";
  {
    Rig rig(options);
    EXPECT_TRUE(messages.Has("No torque curve (torque.crv?) present; you really should have one"));
    EXPECT_FLOAT_EQ(rig.engine->GetMaxTorque(3000), 100);
  }
  // The rig runs in its own folder: files written here are the car's.
  Rig rig;
  std::ofstream("data/cars/rig/flat.crv")
      << "curve\n{\n  points=2\n  point0\n  {\n    x=0\n    y=50\n  }\n  point1\n  {\n"
         "    x=8000\n    y=50\n  }\n}\n";
  std::ofstream("outside.crv")
      << "curve\n{\n  points=1\n  point0\n  {\n    x=0\n    y=50\n  }\n}\n";
  QInfo *ini = rig.car->carIni;
  ini->SetString("engine.curve_torque", "flat.crv");
  rig.engine->Load(ini, "engine");
  EXPECT_TRUE(messages.Has("The torque curve needs to end at 0 torque (is now 50.00)"));
  ASSERT_NE(rig.engine->torqueCurve, nullptr);
  EXPECT_EQ(rig.engine->torqueCurve->GetCount(), 2);
  // A name that leaves the car's folder is refused: an empty curve.
  ini->SetString("engine.curve_torque", "../../../outside.crv");
  rig.engine->Load(ini, "engine");
  EXPECT_TRUE(messages.Has("refused '../../../outside.crv'"));
  ASSERT_NE(rig.engine->torqueCurve, nullptr);
  EXPECT_EQ(rig.engine->torqueCurve->GetCount(), 0);
}

TEST(Engine, BrakingFollowsTheLinearLawOrItsCurve) {
  Rig rig;
  REngine *e = rig.engine;
  // -(0.6 * rpm / 60 + 4)
  EXPECT_FLOAT_EQ(e->GetBrakingTorque(3000), -34);
  EXPECT_FLOAT_EQ(e->GetBrakingTorque(0), -4);
  e->maxTorqueFactor = 0.5f;
  EXPECT_FLOAT_EQ(e->GetBrakingTorque(3000), -17);
  // Running at 3000 rpm with the pedal at 0.25: B + (F - B) * 0.25.
  e->maxTorqueFactor = 1;
  e->SetRPM(3000);
  rig.car->controls.throttle = 0.25f;
  e->CalcForces();
  const float f = e->GetMaxTorque(3000);
  EXPECT_NEAR(e->torque, -34 + (f + 34) * 0.25f, 1e-3f);
}

TEST(Engine, IdleMethodsHoldTheIdleSpeed) {
  {
    // Method 0: the idle throttle is the one at which idle torque is 0.
    Rig rig;
    REngine *e = rig.engine;
    const float b = e->GetBrakingTorque(900), f = e->GetMaxTorque(900);
    EXPECT_NEAR(e->idleThrottle, -b / (f - b), 1e-6f);
    EXPECT_NEAR(e->throttleRange, 1 - e->idleThrottle, 1e-6f);
    e->SetRPM(900);
    e->ApplyThrottle(0);
    e->CalcForces();
    EXPECT_NEAR(e->torque, 0, 1e-3f);
  }
  {
    // Method 1: a static idle throttle, raised towards stall rpm by a ramp
    // that gives the zero-torque throttle exactly at idle.
    Rig::Options options;
    options.carIni = "engine\n{\n  idle_method=1\n  idle_throttle=0.01\n}\n";
    Rig rig(options);
    REngine *e = rig.engine;
    const float a = e->GetZeroTorqueThrottle(900);
    EXPECT_FLOAT_EQ(e->idleThrottle, 0.01f);
    EXPECT_NEAR(e->idleStartThrottleRPM, (900 - a * 500) / (1 - a), 1e-2f);
    e->SetRPM(900);
    e->ApplyThrottle(0);
    EXPECT_NEAR(e->throttleOut, a, 1e-4f);
    e->SetRPM(500); // at stall rpm the ramp asks for the whole pedal
    e->ApplyThrottle(0);
    EXPECT_NEAR(e->throttleOut, 1, 1e-4f);
    e->SetRPM(3000); // above the ramp the static throttle stays
    e->ApplyThrottle(0);
    EXPECT_NEAR(e->throttleOut, 0.01f, 1e-6f);
  }
}

TEST(Engine, WithoutBrakingAtIdleTheIdleThrottleIsZeroAndSaysSo) {
  Messages messages;
  Rig::Options options;
  options.carIni = "engine\n{\n  braking_coeff=0\n  braking_offset=0\n}\n";
  Rig rig(options);
  EXPECT_TRUE(messages.Has("REngine: engine braking torque at rpm=900 is 0; that's not realistic"));
  EXPECT_FLOAT_EQ(rig.engine->idleThrottle, 0);
  EXPECT_FLOAT_EQ(rig.engine->throttleRange, 1);
}

TEST(Engine, RpmWarningRisesOverItsRange) {
  Rig rig; // max 7000 rpm: the range is 4900..6300
  REngine *e = rig.engine;
  EXPECT_FLOAT_EQ(e->minWarnRPM, 4900);
  EXPECT_FLOAT_EQ(e->maxWarnRPM, 6300);
  struct Case {
    float rpm, warning;
  } cases[] = {{4000, 0}, {4900, 0}, {5600, 0.5f}, {6300, 1}, {7000, 1}};
  for (const Case &c : cases) {
    e->SetRPM(c.rpm);
    EXPECT_NEAR(e->GetNormalizedRPMWarning(), c.warning, 1e-3f) << c.rpm;
  }
  Messages messages;
  e->maxWarnRPM = e->minWarnRPM + 0.05f;
  e->SetRPM(1000);
  EXPECT_FLOAT_EQ(e->GetNormalizedRPMWarning(), 1);
  EXPECT_TRUE(messages.Has("warn rpm range is too small"));
}

TEST(Engine, StallsBelowStallRpmAndRestartsWithTheStarter) {
  Rig::Options options;
  options.carIni = "engine\n{\n  start_stalled=1\n}\n";
  Rig rig(options);
  REngine *e = rig.engine;
  EXPECT_TRUE(e->IsStalled());
  EXPECT_FLOAT_EQ(e->rotationV, 0);
  rig.Run(200); // in neutral, no starter: it stays stalled
  EXPECT_TRUE(e->IsStalled());
  e->CalcForces(); // only its braking
  EXPECT_FLOAT_EQ(e->torque, e->GetBrakingTorque(e->GetRPM()));

  REngine::starterCounter = 0;
  RCTX->controls.value[RCTL_STARTER] = 1;
  int steps = 0;
  while (e->IsStalled() && steps < 2000) {
    rig.Step();
    steps++;
  }
  EXPECT_FALSE(e->IsStalled());
  EXPECT_GE(e->GetRPM(), 600);
  EXPECT_GT(REngine::starterCounter, 0); // the starter sound's pace
  RCTX->controls.value[RCTL_STARTER] = 0;

  // Below stall rpm it stalls again; without stalling it is held there.
  e->SetRPM(450);
  e->rotationA = 0;
  e->Integrate();
  EXPECT_TRUE(e->IsStalled());
  e->flags &= ~(REngine::STALLED | REngine::STALL_ENABLED);
  e->SetRPM(450);
  e->Integrate();
  EXPECT_FALSE(e->IsStalled());
  EXPECT_NEAR(e->GetRPM(), 500, 1e-2f);

  // An AI car's starter always turns a stalled engine.
  e->flags |= REngine::STALLED;
  rig.car->flags |= RCAR_AI;
  e->SetRPM(0);
  e->CalcForces();
  EXPECT_FLOAT_EQ(e->torque, e->GetBrakingTorque(0) + 60);
}

TEST(Engine, RevLimiterCutsTheThrottleFor50Steps) {
  Rig rig;
  REngine *e = rig.engine;
  e->SetRPM(7100);
  e->rotationA = 0;
  e->Integrate();
  EXPECT_EQ(e->revLimiterCount, 50);
  for (int i = 0; i < 50; i++) {
    e->ApplyThrottle(1);
    ASSERT_FLOAT_EQ(e->throttleOut, 0) << i;
    ASSERT_FLOAT_EQ(rig.car->controls.throttle, 0);
    e->rotationA = 0;
    e->Integrate();
  }
  e->ApplyThrottle(1);
  EXPECT_FLOAT_EQ(e->throttleOut, 1);
  e->Integrate(); // still above the limit: it cuts again
  EXPECT_EQ(e->revLimiterCount, 50);
}

TEST(Engine, SpeedLimiterTogglesAndHoldsTheCarBelowItsSpeed) {
  Rig::Options options;
  options.withBody = true;
  Rig rig(options);
  Messages messages;
  std::vector<std::string> &lines = messages.lines;
  RoutedConsole console;
  RScopedView<RServices> routed(&console);
  REngine *e = rig.engine;
  RCTX->controls.value[RCTL_SPEEDLIMITER] = 1;
  e->ToggleSpeedLimiter();
  EXPECT_TRUE(e->flags & REngine::SPEED_LIMITER);
  EXPECT_EQ(lines, (std::vector<std::string>{"script onspeedlimiter", "Speed limiter on"}));
  e->ToggleSpeedLimiter(); // the control waits for its release
  EXPECT_TRUE(e->flags & REngine::SPEED_LIMITER);

  e->SetRPM(3000);
  rig.car->SetVelocity(DVector3(0, 0, 25)); // above 22.22 m/s
  e->rotationA = 0;
  e->Integrate();
  EXPECT_EQ(e->revLimiterCount, 10);
  e->ApplyThrottle(1);
  EXPECT_FLOAT_EQ(e->throttleOut, 0);

  // The shift lights blink with the clock whatever the rpm.
  const int t = rig.Now();
  const int toBlink = (t | 0x7f) + 1 - t; // to the next multiple of 128
  RCTX->time->AddSimTime(toBlink);
  const float first = e->GetNormalizedRPMWarning();
  RCTX->time->AddSimTime(128);
  EXPECT_NE(first, e->GetNormalizedRPMWarning());

  RCTX->controls.value[RCTL_SPEEDLIMITER] = 1;
  e->ToggleSpeedLimiter();
  EXPECT_FALSE(e->flags & REngine::SPEED_LIMITER);
  EXPECT_EQ(lines.back(), "Speed limiter off");
  // AI cars have no limiter to switch.
  rig.car->flags |= RCAR_AI;
  RCTX->controls.value[RCTL_SPEEDLIMITER] = 1;
  e->ToggleSpeedLimiter();
  EXPECT_FALSE(e->flags & REngine::SPEED_LIMITER);
}

TEST(Engine, TractionControlCutsTheThrottleWithHysteresis) {
  Rig::Options options;
  options.withBody = true;
  options.wheels = 4;
  options.carIni = "traction_control\n{\n  enable=1\n  max_velocity_ratio=1.1\n"
                   "  min_velocity_ratio=1.05\n  min_velocity=5\n}\n";
  Rig rig(options);
  REngine *e = rig.engine;
  ASSERT_TRUE(e->flags & REngine::TRACTION_CONTROL);
  rig.car->SetVelocity(DVector3(0, 0, 20));
  auto Spin = [&](float driven) {
    rig.wheel[0]->rotV = rig.wheel[1]->rotV = driven * 50;
    rig.car->wheel[2]->rotV = rig.car->wheel[3]->rotV = 50;
  };
  struct Step {
    float ratio;
    int active;
  } steps[] = {{1.08f, 0}, {1.12f, 1}, {1.08f, 1}, {1.05f, 0}, {1.2f, 1}, {1.0f, 0}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.ratio);
    Spin(s.ratio);
    e->ApplyThrottle(1);
    EXPECT_EQ(e->tcActive, s.active);
    EXPECT_FLOAT_EQ(rig.car->controls.throttle, s.active ? 0 : 1);
    EXPECT_FLOAT_EQ(e->throttleOut, 1); // what the engine wanted stays
  }
  // Off below its speed, at idle throttle and while shifting.
  Spin(1.3f);
  rig.car->SetVelocity(DVector3(0, 0, 4));
  e->ApplyThrottle(1);
  EXPECT_EQ(e->tcActive, 0);
  rig.car->SetVelocity(DVector3(0, 0, 20));
  e->ApplyThrottle(0);
  EXPECT_EQ(e->tcActive, 0);
  rig.gearbox->shiftStart = rig.Now();
  e->ApplyThrottle(1);
  EXPECT_EQ(e->tcActive, 0);
}

TEST(Engine, AutomaticClutchAndLaunchControl) {
  for (bool launch : {false, true}) {
    SCOPED_TRACE(launch);
    Rig::Options options;
    options.carIni = launch ? "engine\n{\n  launch_control=1\n}\n" : "";
    Rig rig(options);
    REngine *e = rig.engine;
    rig.car->flags |= RCAR_AUTO_CLUTCH;
    rig.gearbox->SetGear(RGearBox::FIRST);
    rig.car->controls.throttle = 0.5f;
    e->SetRPM(1500);
    e->rotationA = 0;
    e->Integrate();
    // The target lies halfway from idle to the torque peak.
    const float target = 900 + (4000 - 900) * 0.5f;
    EXPECT_NEAR(e->autoClutchRPM, target, 0.01f);
    float d = (target - e->GetRPM()) / (target - 900);
    if (launch) d += (1 - d) * 0.5f;
    EXPECT_NEAR(e->autoClutchDepression, d, 1e-4f);
    EXPECT_TRUE(rig.driveLine->autoClutch);
    // The driver's own pedal further down leaves it to him.
    rig.car->controls.clutch = 1;
    e->Integrate();
    EXPECT_FALSE(rig.driveLine->autoClutch);
    // At the target it lets go.
    e->SetRPM(target + 10);
    e->Integrate();
    EXPECT_FALSE(rig.driveLine->autoClutch);
  }
}

TEST(Engine, RumblePushesTheBodyAlongItsBanksAsTheCylindersFire) {
  Rig::Options options;
  options.withBody = true;
  options.carIni = "engine\n{\n  cylinders=4\n  cylinder_angle=90\n  rumble_amplitude=100\n"
                   "  rumble_maxrpm=10000\n}\n";
  Rig rig(options);
  REngine *e = rig.engine;
  const float s = sinf(3.14159265f / 4);
  EXPECT_NEAR(e->bankDirection[0].x, s, 1e-5f);
  EXPECT_NEAR(e->bankDirection[1].x, -s, 1e-5f);
  EXPECT_NEAR(e->bankDirection[1].y, s, 1e-5f);
  // At 5000 rpm each firing pushes with 100 * (1 - 5000 / 10000) = 50; the
  // banks take turns, so the sideways push changes side with the crank.
  e->SetRPM(5000);
  struct Case {
    float crank, x;
  } cases[] = {{0.5f, -100 * s}, {1.5f, 100 * s}, {2.5f, -100 * s}, {3.5f, 100 * s}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.crank);
    rig.car->body->ClearForces();
    e->crankAngle = c.crank * 3.14159265f;
    e->CalcRumble();
    EXPECT_NEAR(rig.car->body->forceSum.x, c.x, 1e-3f);
    EXPECT_NEAR(rig.car->body->forceSum.y, 0, 1e-3f);
  }
  // From the rumble's top rpm on, nothing.
  rig.car->body->ClearForces();
  e->SetRPM(10000);
  e->CalcRumble();
  EXPECT_FLOAT_EQ(rig.car->body->forceSum.x, 0);
}

TEST(Engine, LoadRefusesANonPositiveInertiaAndCorrectsTheStallRpm) {
  Messages messages;
  struct Case {
    const char *keys;
    const char *message;
    float inertia, stall;
  } cases[] = {
      {"engine\n{\n  inertia\n  {\n    engine=0\n  }\n}\n", "engine.inertia.engine is 0", 0.01f,
       500},
      {"engine\n{\n  inertia\n  {\n    engine=-2\n  }\n}\n", "engine.inertia.engine is -2", 0.01f,
       500},
      {"engine\n{\n  stall_rpm=950\n}\n", "too close to idle RPM", 0.15f, 800},
      {"engine\n{\n  stall_rpm=1000\n}\n", "so car will stall all the time", 0.15f, 800},
      {"engine\n{\n  cylinders=0\n}\n", "corrected to 4", 0.15f, 500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    messages.lines.clear();
    Rig::Options options;
    options.carIni = c.keys;
    Rig rig(options);
    EXPECT_TRUE(messages.Has(c.message));
    EXPECT_FLOAT_EQ(rig.engine->inertia, c.inertia);
    EXPECT_FLOAT_EQ(rig.engine->stallRPM, c.stall);
    EXPECT_EQ(rig.engine->cylinders, 4);
  }
}

TEST(Engine, ParameterTreeRefusesANonPositiveInertia) {
  Messages messages;
  Rig rig;
  REngine *e = rig.engine;
  qstring error;
  for (float bad : {0.0f, -1.0f}) {
    SCOPED_TRACE(bad);
    messages.lines.clear();
    ASSERT_TRUE(rig.car->params->SetParameterFloat("engine.inertia", bad, error));
    EXPECT_FLOAT_EQ(e->inertia, 0.15f);
    EXPECT_TRUE(messages.Has("inertia must be above 0"));
  }
  // A good value is taken; the open clutch lets the engine spin on its own.
  ASSERT_TRUE(rig.car->params->SetParameterFloat("engine.inertia", 0.3f, error));
  EXPECT_FLOAT_EQ(e->inertia, 0.3f);
  ASSERT_TRUE(rig.car->params->SetParameterFloat("engine.inertia", 0, error));
  EXPECT_FLOAT_EQ(e->inertia, 0.3f);
  rig.driver.clutch = 1;
  rig.driver.throttle = 1;
  rig.Run(100);
  EXPECT_TRUE(std::isfinite(e->rotationV));
  EXPECT_GT(e->GetRPM(), 1000);
}

} // namespace
