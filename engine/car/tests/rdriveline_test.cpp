// The clutch: its application and capacity, the lock on a strict change of
// sign of the speed difference, the unlock, neutral, and the tree's ratios
// and inertias.
#include "rig.h"

#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/core/rcontext.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Clutch, ApplicationIsShapedAndSetsTheCapacity) {
  Rig rig;
  RDriveLine *d = rig.driveLine;
  d->clutchMaxTorque = 400;
  struct Case {
    int state;
    float pedal, shift, autoDepression;
    bool autoClutch;
    float application;
  } cases[] = {
      {RRACE_RUNNING, 0.5f, 0, 0, false, 0.2375f},
      {RRACE_RUNNING, 0, 0, 0, false, 0},
      {RRACE_RUNNING, 1, 0, 0, false, 1},
      {RRACE_RUNNING, 0.2f, 0.5f, 0, false, 0.2375f}, // the shift wants more
      {RRACE_RUNNING, 0, 0, 0.5f, true, 0.2375f},     // the automatic clutch
      {RRACE_RUNNING, 0, 0, 0.5f, false, 0},          // ... only while its flag is set
      {RRACE_FINISH_FLAG, 0.5f, 0, 0, false, 0.2375f},
      {RRACE_START_LIGHTS, 0, 0, 0, false, 1}, // outside the race: fully open
      {RRACE_WAIT_FOR_CARS, 0, 0, 0, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " pedal " << c.pedal);
    RCTX->race.state = c.state;
    rig.car->controls.clutch = c.pedal;
    rig.gearbox->shiftClutch = c.shift;
    rig.engine->autoClutchDepression = c.autoDepression;
    d->autoClutch = c.autoClutch;
    d->CalcClutchApplication();
    EXPECT_NEAR(d->clutchApplication, c.application, 1e-6f);
    EXPECT_NEAR(d->clutchCapacity, (1 - c.application) * 400, 1e-3f);
  }
  RCTX->race.state = RRACE_RUNNING;
  rig.car->controls.clutch = 0.5f;
  rig.gearbox->shiftClutch = 0;
  d->CalcClutchApplication();
  EXPECT_FLOAT_EQ(d->clutchCapacity, 305);
}

// Engine and gearbox turning with the given speed difference across the
// clutch, no torque anywhere, the engine accelerating as asked.
struct Crossing {
  float before, engineAcc;
  bool locked;
  float torque;
  bool lockedAfter;
};

void Cross(Rig &rig, const Crossing &c) {
  RDriveLine *d = rig.driveLine;
  rig.gearbox->SetGear(RGearBox::FIRST);
  rig.gearbox->SetRatio(2); // speeds that add up exactly
  const float ratio = rig.gearbox->ratio;
  rig.gearbox->rotationV = 40;
  rig.gearbox->rotationA = 0;
  rig.engine->rotationV = 40 * ratio + c.before;
  rig.engine->rotationA = c.engineAcc;
  rig.engine->torque = c.torque;
  d->clutchLocked = c.locked;
  d->clutchCapacity = 300;
  d->Integrate();
}

TEST(Clutch, LocksOnlyOnAStrictSignChangeAndUnlocksAboveFiveRadiansPerSecond) {
  Rig rig;
  const Crossing cases[] = {
      {1, -2000, false, 0, true},    // +1 to -1: locks
      {-1, 2000, false, 0, true},    // -1 to +1: locks
      {1, -1000, false, 0, false},   // +1 to 0: not strict
      {0, 0, false, 0, false},       // 0 before and after
      {0, -1000, false, 0, false},   // from 0
      {1, -2000, false, 301, false}, // the clutch would not hold the torque
      {1, -2000, false, -300, true}, // exactly the capacity holds
      {5, 0, true, 0, true},         // exactly 5 rad/s stays locked
      {5.01f, 0, true, 0, false},    // above it unlocks
      {-5.01f, 0, true, 0, false},   {0, 0, true, 301, false}, // too much torque unlocks
  };
  for (const Crossing &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.before << " " << c.engineAcc << " " << c.locked << " " << c.torque);
    Cross(rig, c);
    EXPECT_EQ(rig.driveLine->clutchLocked, c.lockedAfter);
    if (!c.locked && c.lockedAfter) {
      EXPECT_FLOAT_EQ(rig.engine->rotationV, rig.gearbox->rotationV * rig.gearbox->ratio);
    }
  }
}

TEST(Clutch, WithoutItsMaximumTorqueItCarriesNothing) {
  Rig::Options options;
  options.carIni = "clutch\n{\n  max_torque=0\n}\n";
  Rig rig(options);
  rig.gearbox->SetGear(RGearBox::FIRST);
  rig.driver.throttle = 1;
  // Locked from the start, it passes the first step's engine torque, then
  // lets go: the wheels only roll out against the road.
  rig.Step();
  EXPECT_FALSE(rig.driveLine->clutchLocked);
  const float rolling = rig.wheel[0]->rotV;
  for (int i = 0; i < 200; i++) {
    rig.Step();
    ASSERT_FLOAT_EQ(rig.driveLine->clutchTorque, 0) << i;
  }
  EXPECT_LT(rig.wheel[0]->rotV, rolling);
}

TEST(Clutch, NoLockWhenTheGearChangesInTheStep) {
  Rig rig;
  // A shift that engages in this very step (its time has run out and the
  // control is released).
  rig.gearbox->SetGear(RGearBox::FIRST);
  rig.gearbox->targetGear = RGearBox::FIRST + 1;
  rig.gearbox->shiftStart = rig.Now() - 500;
  rig.gearbox->shiftDeclutchTime = 10;
  rig.gearbox->shiftNeutralTime = 10;
  const float ratio = rig.gearbox->ratio;
  rig.gearbox->rotationV = 40;
  rig.engine->rotationV = 40 * ratio + 1;
  rig.engine->rotationA = -2000;
  rig.engine->torque = 0;
  rig.driveLine->clutchLocked = false;
  rig.driveLine->clutchCapacity = 300;
  rig.driveLine->Integrate();
  EXPECT_EQ(rig.gearbox->curGear, RGearBox::FIRST + 1);
  EXPECT_FALSE(rig.driveLine->clutchLocked);
}

TEST(Clutch, NeutralOpensItAndAnOpenClutchPassesItsCapacity) {
  Rig rig;
  RDriveLine *d = rig.driveLine;
  rig.gearbox->SetGear(RGearBox::NEUTRAL);
  d->clutchLocked = true;
  d->clutchTorque = 55;
  d->CalcForces();
  EXPECT_FALSE(d->clutchLocked);
  EXPECT_FLOAT_EQ(d->clutchTorque, 0);
  EXPECT_FLOAT_EQ(d->clutchCapacity, 0);

  rig.gearbox->SetGear(RGearBox::FIRST);
  rig.gearbox->SetRatio(2);
  const float ratio = rig.gearbox->ratio;
  struct Case {
    float gearboxInput, engine, torque;
  } cases[] = {{100, 120, 450}, {100, 80, -450}, {100, 100, -450}};
  for (const Case &c : cases) {
    rig.gearbox->rotationV = c.gearboxInput / ratio;
    rig.engine->rotationV = c.engine;
    d->CalcForces();
    EXPECT_NEAR(d->clutchTorque, c.torque, 0.01f) << c.engine;
  }
  // A locked clutch keeps the torque it had.
  d->clutchLocked = true;
  d->clutchTorque = 12;
  d->CalcForces();
  EXPECT_FLOAT_EQ(d->clutchTorque, 12);
}

TEST(DriveLine, RatiosAndInertiasFollowTheFirstChildLine) {
  Rig rig;
  rig.gearbox->SetGear(RGearBox::FIRST); // 3.3, into a final drive of 4.1
  EXPECT_NEAR(rig.diff->cumulativeRatio, 4.1f, 1e-5f);
  EXPECT_NEAR(rig.gearbox->cumulativeRatio, 3.3f * 4.1f, 1e-4f);
  EXPECT_NEAR(rig.engine->cumulativeRatio, 3.3f * 4.1f, 1e-4f);
  const float atWheels = 4.1f * 4.1f;
  const float diff = 0.05f * atWheels + 2 * 1.2f;
  const float gearbox = 0.04f * 3.3f * 3.3f * atWheels + diff;
  const float engine = 0.15f * 3.3f * 3.3f * atWheels + gearbox;
  EXPECT_NEAR(rig.diff->effectiveInertia, diff, 1e-3f);
  EXPECT_NEAR(rig.gearbox->effectiveInertia, gearbox, 1e-2f);
  EXPECT_NEAR(rig.engine->effectiveInertia, engine, 1e-2f);
  EXPECT_NEAR(rig.driveLine->postClutchInertia, gearbox, 1e-2f);
  EXPECT_FLOAT_EQ(rig.driveLine->preClutchInertia, 0.15f);

  // The gearbox follows the driven wheels: final drive times their mean.
  rig.wheel[0]->rotationV = 10;
  rig.wheel[1]->rotationV = 20;
  rig.driveLine->SyncGearBoxVelocity();
  EXPECT_NEAR(rig.gearbox->rotationV, 4.1f * 15, 1e-3f);
}

TEST(DriveLine, ComponentsKeepTheirRatiosAndChildrenSafe) {
  Messages messages;
  RDriveLineComp a, b, c, d;
  a.SetRatio(-3.2f);
  EXPECT_FLOAT_EQ(a.invRatio, -0.3125f);
  a.SetRatio(0);
  EXPECT_FLOAT_EQ(a.ratio, 1);
  a.AddChild(&b);
  a.AddChild(&c);
  a.AddChild(&d); // no place: not linked, but it knows its parent
  EXPECT_EQ(a.GetChild(1), &c);
  EXPECT_EQ(d.parent, &a);
  EXPECT_EQ(a.GetChild(2), nullptr);
  // A drive line stepped before it is built says so once, not every step.
  RDriveLine unbuilt(nullptr);
  unbuilt.CalcForces();
  unbuilt.CalcForces();
  EXPECT_EQ(messages.lines,
            (std::vector<std::string>{"RDriveLineComp:SetRatio(0.00); must be >0; adjusted to 1",
                                      "RDriveLineComp:AddChild() failed; already has 2 children",
                                      "RDriveLineComp:GetChild(2) out of range",
                                      "RDriveLine:CalcForces(); driveline not built yet"}));
}

TEST(DriveLine, LoadReadsTheClutchAndTheHandbrakeWheels) {
  struct Case {
    const char *keys;
    int wheels;
    int handbrakeMask;
    float maxTorque;
  } cases[] = {
      {"handbrakes\n{\n  wheels=23\n}\n", 4, 0xc, 450},
      {"handbrakes\n{\n  wheels=2,3\n}\n", 4, 0xc, 450},
      {"handbrakes\n{\n  wheels=4\n}\n", 4, 0, 450},
      {"handbrakes\n{\n  wheels=0x1\n}\n", 2, 0x3, 450},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    Rig::Options options;
    options.carIni = c.keys;
    options.wheels = c.wheels;
    Rig rig(options);
    int mask = 0;
    for (int i = 0; i < c.wheels; i++)
      if (rig.car->wheel[i]->IsHandbrake()) mask |= 1 << i;
    EXPECT_EQ(mask, c.handbrakeMask);
    EXPECT_FLOAT_EQ(rig.driveLine->clutchMaxTorque, c.maxTorque);
  }
  // A second differential is not supported: one, under the first's prefix.
  Messages messages;
  Rig::Options options;
  options.carIni = "differentials\n{\n  count=2\n  diff0\n  {\n    ratio=3\n    output0=0\n"
                   "    output1=1\n  }\n}\n";
  Rig rig(options);
  EXPECT_EQ(rig.car->diffCount, 1);
  EXPECT_FLOAT_EQ(rig.diff->ratio, 3);
  EXPECT_EQ(messages.lines[0],
            "RDriveLine:Load(); unsupported number of differentials (2); forcing to 1 diff");
}

TEST(DriveLine, TheCarLinksItsDifferentialWeighsItsEngineAndReadsItsSpeedometer) {
  {
    Messages messages;
    Rig::Options options;
    options.carIni = "differential\n{\n  output0=7\n}\n";
    Rig rig(options);
    EXPECT_TRUE(messages.Has("Differential bad wheel index (7, max 2)"));
    EXPECT_EQ(rig.diff->wheel[0], rig.wheel[0]);
    EXPECT_EQ(rig.wheel[0]->differential, rig.diff);
    EXPECT_EQ(rig.wheel[1]->differentialSide, 1);
    EXPECT_EQ(rig.diff->engine, rig.engine);
  }
  Rig rig;
  EXPECT_FLOAT_EQ(rig.car->GetTotalMass(), 150 + 2 * 15); // no body: engine and wheels
  // The gearbox's speed back through the final drive, on wheel 0's radius.
  rig.gearbox->SetGear(RGearBox::FIRST);
  rig.wheel[0]->rotationV = 10;
  rig.wheel[1]->rotationV = 20;
  rig.driveLine->SyncGearBoxVelocity();
  EXPECT_NEAR(rig.car->GetTachoVelocity(), 15 * 0.3f, 1e-4f);
}

TEST(DriveLine, AFourthDifferentialIsRefusedAndNotLeaked) {
  Rig rig;
  for (int i = 0; i < 3; i++) rig.driveLine->Load(rig.car->carIni);
  EXPECT_EQ(rig.car->diffCount, 3);
}

} // namespace
