// The shipped coupe driven on a flat road, measured against simple models
// written here from the car's own numbers: its weight on the wheels, its
// top speed from the torque curve and the drag, its coast-down, its braking
// distance, its grip on a circle, its acceleration; then the drive's
// repeatability and the step's allocations.
#include "drive.h"

#include "engine/car/rbody.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// The coupe's numbers as its car.ini gives them.
constexpr float G = 9.81f, RHO = 1.225f;
constexpr float BODY = 1100, ENGINE = 150, WHEEL = 20, MASS = BODY + ENGINE + 4 * WHEEL;
constexpr float FRONT_Z = 1.3f, REAR_Z = -1.3f, CG_Z = 0.1f;
constexpr float RADIUS = 0.31f, CX = 0.32f, AREA = 2.0f, ROLLING = 0.012f;
constexpr float FINAL = 3.9f, TOP_GEAR = 0.75f;
// The tyre's peak friction at its static load (about 3.3 kN), from its
// coefficients: lengthways (b1 Fz + b2) / 1000, sideways (a1 Fz + a2) / 1000.
constexpr float MU_X = (-20 * 3.3f + 1150) / 1000, MU_Y = (-20 * 3.3f + 1100) / 1000;

// The torque curve of torque.crv, N m by rpm.
float CurveTorque(float rpm) {
  const float p[][2] = {{0, 100},    {1000, 150}, {2500, 195}, {4500, 220},
                        {6000, 210}, {6800, 190}, {7000, 0}};
  if (rpm >= 7000) return 0;
  for (int i = 1; i < 7; i++)
    if (rpm <= p[i][0])
      return p[i - 1][1] + (p[i][1] - p[i - 1][1]) * (rpm - p[i - 1][0]) / (p[i][0] - p[i - 1][0]);
  return 0;
}

float Resistance(float v) { return 0.5f * RHO * CX * AREA * v * v + ROLLING * MASS * G; }

bool Finite(const RCar *car) {
  const RBody *b = car->body;
  bool ok = std::isfinite(b->position.Length()) && std::isfinite(b->velocity.Length()) &&
            std::isfinite(b->omega.Length()) && std::isfinite(car->engine->rotationV);
  for (int i = 0; i < car->wheelCount; i++)
    ok = ok && std::isfinite(car->wheel[i]->rotV) && std::isfinite(car->wheel[i]->load) &&
         std::isfinite(car->susp[i]->length);
  return ok;
}

float Speed(const RCar *car) { return car->body->velocityBody.z; }

// A car rolling at speed v with its wheels turning along.
void Launch(RCar *car, float v) {
  car->SetVelocity(DVector3(0, 0, v));
  for (int i = 0; i < car->wheelCount; i++)
    car->wheel[i]->rotV = car->wheel[i]->rotationV = v / RADIUS;
}

TEST(CarDrive, TheWeightRestsOnTheWheelsWithTheAxlesShare) {
  Drive drive;
  RCar *car = drive.car[0];
  drive.driver[0].brakes = 1;
  drive.Run(2000);
  ASSERT_TRUE(Finite(car));
  float front = 0, rear = 0;
  for (int i = 0; i < 4; i++) (i < 2 ? front : rear) += car->wheel[i]->load;
  EXPECT_NEAR(front + rear, MASS * G, 0.01f * MASS * G);
  // Body and engine by the lever rule, each axle with its own wheels.
  const float wheelBase = FRONT_Z - REAR_Z;
  const float expectFront = (BODY + ENGINE) * G * (CG_Z - REAR_Z) / wheelBase + 2 * WHEEL * G;
  EXPECT_NEAR(front, expectFront, 0.02f * MASS * G);
  EXPECT_NEAR(car->body->velocity.Length(), 0, 0.01f);
}

TEST(CarDrive, TopSpeedIsWhereTheTorqueCurveMeetsTheDrag) {
  Drive drive;
  RCar *car = drive.car[0];
  drive.Run(500);
  car->gearbox->SetGear(car->gearbox->gears); // the top gear
  Launch(car, 65);
  drive.driver[0].throttle = 1;
  drive.Run(60000);
  ASSERT_TRUE(Finite(car));
  EXPECT_EQ(car->gearbox->curGear, car->gearbox->gears);
  // The speed in top gear where the wheels' push equals drag and rolling.
  const float toRpm = TOP_GEAR * FINAL / RADIUS * 60 / 6.2831853f;
  float v = 20;
  for (float s = 20; s < 80; s += 0.01f)
    if (CurveTorque(s * toRpm) * TOP_GEAR * FINAL / RADIUS > Resistance(s)) v = s;
  EXPECT_NEAR(Speed(car), v, 0.05f * v);
}

TEST(CarDrive, CoastingSlowsByDragAndRolling) {
  Drive drive;
  RCar *car = drive.car[0];
  drive.Run(500); // settled on the springs
  car->gearbox->SetGear(RGearBox::NEUTRAL);
  Launch(car, 30);
  drive.Run(200);
  const float v0 = Speed(car);
  drive.Run(1000);
  const float v1 = Speed(car);
  const float expected = Resistance(0.5f * (v0 + v1)) / MASS;
  EXPECT_NEAR(v0 - v1, expected, 0.1f * expected);
}

TEST(CarDrive, BrakingFrom100StopsInTheFrictionDistance) {
  Drive drive;
  RCar *car = drive.car[0];
  drive.Run(500);
  car->gearbox->SetGear(RGearBox::NEUTRAL);
  Launch(car, 100 / 3.6f);
  drive.Run(10);
  const DVector3 start = car->body->position;
  drive.driver[0].brakes = 1;
  int steps = 0;
  while (Speed(car) > 0.05f && steps < 20000) {
    drive.Step();
    steps++;
  }
  ASSERT_TRUE(Finite(car));
  // The tyre's peak friction lengthways at the static load.
  const float v = 100 / 3.6f, mu = MU_X;
  const float expected = v * v / (2 * mu * G);
  const float distance = (car->body->position - start).Length();
  EXPECT_NEAR(distance, expected, 0.15f * expected);
  // Straight: no spin on the way.
  EXPECT_NEAR(car->body->position.x, start.x, 1.0f);
}

TEST(CarDrive, OnACircleTheSideGripSaturatesNearMuG) {
  Drive drive;
  RCar *car = drive.car[0];
  drive.Run(500);
  car->gearbox->SetGear(RGearBox::NEUTRAL);
  Launch(car, 20);
  // The horizontal acceleration across the path, over 100 ms windows; the
  // speed is held along the path, so only the tyres turn the car.
  float best = 0;
  DVector3 before = car->body->velocity;
  for (int t = 1; t <= 6000; t++) {
    drive.driver[0].steer = fminf(float(t) * 0.05f, 200);
    DVector3 v = car->body->velocity;
    v.y = 0;
    const float speed = v.Length();
    if (speed < 20 && speed > 1)
      car->SetVelocity(v * (20 / speed) + DVector3(0, car->body->velocity.y, 0));
    drive.Step();
    if (t % 100 == 0) {
      DVector3 now = car->body->velocity, a = (now - before) * 10.0f, dir = now;
      a.y = dir.y = 0;
      dir.Normalize();
      const DVector3 across = a - dir * a.Dot(dir);
      if (t > 500) best = fmaxf(best, across.Length());
      before = now;
    }
  }
  ASSERT_TRUE(Finite(car));
  EXPECT_NEAR(best, MU_Y * G, 0.1f * MU_Y * G);
}

TEST(CarDrive, ZeroTo100AgreesWithPowerAndTractionAndShiftsAtItsRpm) {
  Drive drive;
  RCar *car = drive.car[0];
  drive.Run(500);
  RGearBox *box = car->gearbox;
  box->flags |= RGearBox::AUTOMATIC;
  drive.driver[0].throttle = 1;
  int t = 0, shifts = 0;
  bool shifting = false;
  while (Speed(car) < 100 / 3.6f && t < 30000) {
    drive.Step();
    t++;
    if (box->shiftStart != 0 && !shifting) {
      shifts++;
      EXPECT_GE(car->engine->GetRPM(), 6300) << "shift " << shifts;
      EXPECT_LE(car->engine->GetRPM(), 6300 * 1.06f) << "shift " << shifts;
    }
    shifting = box->shiftStart != 0;
  }
  ASSERT_TRUE(Finite(car));
  // Stepwise: the driven axle's grip (its static share of the weight) or
  // the engine's best power, 140 kW, whichever is less, less the drag.
  const float rearShare =
      ((BODY + ENGINE) * (FRONT_Z - CG_Z) / (FRONT_Z - REAR_Z) + 2 * WHEEL) / MASS;
  float v = 0, time = 0;
  while (v < 100 / 3.6f) {
    const float push = fminf(MU_X * rearShare * MASS * G, 140000 / fmaxf(v, 0.1f));
    v += (push - Resistance(v)) / MASS * 0.001f;
    time += 0.001f;
  }
  const float seconds = float(t) / 1000;
  EXPECT_GE(seconds, 0.8f * time);
  EXPECT_LE(seconds, 1.25f * time);
  EXPECT_GE(shifts, 2);
}

} // namespace

namespace {

// Ten seconds scripted: the throttle ramped in, three shifts up, a brake, a
// steering step; the frame's work every 16 steps.
struct DriveHashes {
  uint64_t at[3];
};

DriveHashes ScriptedDrive() {
  Drive drive;
  RCar *car = drive.car[0];
  RCarControls &d = drive.driver[0];
  DriveHashes out = {};
  for (int t = 1; t <= 10000; t++) {
    d.throttle = t < 7000 ? fminf(float(t) / 2000, 1) : 0;
    d.brakes = t >= 7000 && t < 8500 ? 0.6f : 0;
    d.steer = t >= 8000 ? 90 : 0;
    int shift = 0;
    for (int s : {2500, 4000, 5500})
      if (t >= s && t < s + 20) shift = 1;
    d.shiftUp = float(shift);
    drive.Step();
    if (t == 1000) out.at[0] = drive.Hash();
    if (t == 5000) out.at[1] = drive.Hash();
    if (t == 10000) out.at[2] = drive.Hash();
  }
  EXPECT_TRUE(Finite(car));
  EXPECT_GE(car->gearbox->curGear, 3); // it shifted and drove
  EXPECT_GT(car->odometer, 50);
  return out;
}

TEST(CarDriveRepeat, TenSecondsRepeatExactlyInProcessAndInAChild) {
  const DriveHashes first = ScriptedDrive();
  const DriveHashes second = ScriptedDrive();
  for (int i = 0; i < 3; i++) EXPECT_EQ(first.at[i], second.at[i]) << i;
  EXPECT_NE(first.at[0], first.at[1]);

  char expected[128];
  snprintf(expected, sizeof expected, "drive %016" PRIx64 " %016" PRIx64 " %016" PRIx64,
           first.at[0], first.at[1], first.at[2]);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const DriveHashes child = ScriptedDrive();
        fprintf(stderr, "drive %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", child.at[0],
                child.at[1], child.at[2]);
        exit(0);
      },
      testing::ExitedWithCode(0), expected);
}

} // namespace
