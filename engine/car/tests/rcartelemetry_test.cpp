// The telemetry block: accelerations, loads, the lap and race distance with
// its unwrapping; the attitude and slip queries.
#include "cartest.h"

#include "engine/car/rbody.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "vaska/params/psystem.h"

#include <cmath>

namespace {

class TelemetryTest : public CarTest {
protected:
  std::string Settings() override { return "dev.min_track_length=500\n"; }
  // A 2000 m track of 200 lines of 10 m; the front-left wheel at distance d.
  void Track() {
    trackLength = 2000;
    lines.clear();
    for (int i = 0; i < 200; i++) lines.push_back({0, 10.0f * float(i), 10});
  }
  static void At(RCar *car, float distance) {
    RSurfaceInfo &s = car->wheel[0]->surfaceInfo;
    const int line = int(distance / 10);
    s.triangleIndex = 2 * line;
    s.v = (distance - 10.0f * float(line)) / 10;
  }
};

TEST_F(TelemetryTest, AccelerationIsTheForceSumOverTheTotalMassInBodyAxes) {
  RCar *car = AddCar();
  ASSERT_NE(car->body, nullptr);
  EXPECT_FLOAT_EQ(car->GetTotalMass(), 750 + 4 * 20);
  car->body->forceSum = DVector3(830, -1660, 4150);
  car->UpdateTelemetry();
  EXPECT_FLOAT_EQ(car->telemetry->acc[0], 1);
  EXPECT_FLOAT_EQ(car->telemetry->acc[1], -2);
  EXPECT_FLOAT_EQ(car->telemetry->acc[2], 5);
  // The signals show the previous update's values.
  EXPECT_FLOAT_EQ(car->telemetry->prevAcc[2], 0);
  car->body->forceSum = DVector3();
  car->UpdateTelemetry();
  EXPECT_FLOAT_EQ(car->telemetry->prevAcc[2], 5);
  ASSERT_NE(RCTX->parameterRoot, nullptr);
  qstring error;
  PSystemSignal *signal = RCTX->parameterRoot->LookupSignal("car0.telemetry.acc_z", error);
  ASSERT_NE(signal, nullptr) << error.GetCString();
  EXPECT_FLOAT_EQ(signal->GetValueFloat(), 5);
}

TEST_F(TelemetryTest, AxleAndSideLoadsAndTheHeightOfTheCentreOfGravity) {
  RCar *car = AddCar();
  const float load[4] = {3000, 3100, 2500, 2600}, torque[4] = {-10, 20, -30, 40};
  for (int i = 0; i < 4; i++) {
    car->wheel[i]->load = load[i];
    car->wheel[i]->wheelTorque = torque[i];
    car->wheel[i]->surfaceInfo.contact = 0.05f;
    car->susp[i]->length = 0.2f;
  }
  car->cg.y = 0.4f;
  car->UpdateTelemetry();
  const RTelemetry &t = *car->telemetry;
  EXPECT_FLOAT_EQ(t.loadFront, 6100);
  EXPECT_FLOAT_EQ(t.loadRear, 5100);
  EXPECT_FLOAT_EQ(t.wheelTorqueFront, 30);
  EXPECT_FLOAT_EQ(t.wheelTorqueRear, 70);
  EXPECT_FLOAT_EQ(t.loadLeft, 5500); // suspensions at x > 0
  EXPECT_FLOAT_EQ(t.loadRight, 5700);
  // radius 0.3 + length 0.2 + 0.05 to the ground - suspension y 0.3 + cg 0.4
  EXPECT_FLOAT_EQ(t.cgHeight, 0.65f);
}

TEST_F(TelemetryTest, RaceDistanceUnwrapsAcrossTheStartLine) {
  Track();
  RCar *car = AddCar();
  EXPECT_FLOAT_EQ(car->telemetry->longDistanceMaxMeasured, -490);
  struct Step {
    int lap;
    float at, longDistance, reference;
  } steps[] =
      {
          {0, 1990, -10, -490}, // 10 m before the line, lap 0: behind the start
          {0, 5, 5, 5},         // past the line: the new reference
          {0, 400, 400, 400},
          {0, 800, 800, 800},
          {0, 1200, 1200, 1200},
          {0, 1600, 1600, 1600},
          {0, 1995, 1995, 1995},
          {0, 5, 2005, 1995}, // the lap counter has not moved yet
          {1, 5, 2005, 2005}, // now it has
          {1, 500, 2500, 2500},
          {-1, 0.001f, 2000, 2500}, // no lap yet, on the line: lap 0, a lap behind the reference
      };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "lap " << s.lap << " at " << s.at);
    currentLap = s.lap;
    At(car, s.at);
    car->UpdateTelemetry();
    EXPECT_NEAR(car->telemetry->longDistanceLap, s.at, 0.001f);
    EXPECT_FLOAT_EQ(car->telemetry->lapLength, 2000);
    EXPECT_NEAR(car->telemetry->longDistance, s.longDistance, 0.01f);
    EXPECT_NEAR(car->telemetry->longDistanceMaxMeasured, s.reference, 0.01f);
  }
  // Off the spline mesh: no lap distance.
  car->wheel[0]->surfaceInfo.triangleIndex = -1;
  car->UpdateTelemetry();
  EXPECT_FLOAT_EQ(car->telemetry->longDistanceLap, 0);
}

TEST_F(TelemetryTest, SlipBalanceAttitudeAndAiLineOffset) {
  RCar *car = AddCar();
  car->aiUndersteerCorrect = 2;
  car->aiOversteerCorrect = 4;
  const struct {
    float front, rear, balance;
  } cases[] = {{0.2f, 0.1f, -0.3f / 2},
               {-0.1f, 0.3f, 0.2f / 4},
               {0.1f, 0.3f, 0.2f / 4},
               {0, 0.2f, 0.2f / 4}};
  for (const auto &c : cases) {
    for (int i = 0; i < 4; i++) car->wheel[i]->slipVelocity.x = i < 2 ? c.front : c.rear;
    EXPECT_FLOAT_EQ(car->GetSlipBalance(), c.balance) << c.front << " " << c.rear;
  }

  // Rolled about z: the body's x axis points up by r.
  const float r = 0.5f;
  car->body->rotation.m[0] = sqrtf(1 - r * r);
  car->body->rotation.m[3] = r;
  EXPECT_NEAR(car->GetRoll(), asinf(r), 1e-6f);
  car->body->rotation.m[3] = 0.999f;
  EXPECT_FLOAT_EQ(car->GetRoll(), 0);
  EXPECT_FLOAT_EQ(car->GetSurfaceRoll(), 0); // no wheel on the ground

  car->wheel[0]->surfaceInfo.u = 0.3f;
  car->wheel[1]->surfaceInfo.u = 0.5f;
  car->wheel[0]->surfaceInfo.triangleIndex = -1;
  EXPECT_FLOAT_EQ(car->GetAILineDelta(), 0.4f - 0.5f);
  static_cast<TestRobot *>(car->robot)->lines = {{15, 0.5f}, {15, 0.2f}};
  car->wheel[0]->surfaceInfo.triangleIndex = 3; // line 1
  EXPECT_FLOAT_EQ(car->GetAILineDelta(), 0.4f - 0.2f);
  car->wheel[0]->surfaceInfo.triangleIndex = 4; // past the lines
  EXPECT_FLOAT_EQ(car->GetAILineDelta(), 0.4f - 0.5f);
  EXPECT_EQ(car->GetRemoteFlags(), 0);
}

TEST(TelemetryReset, BeforeTheManagerTheReferenceIsZero) {
  RCTX->Reset();
  RTelemetry t;
  EXPECT_FLOAT_EQ(t.longDistanceMaxMeasured, 0);
}

} // namespace
