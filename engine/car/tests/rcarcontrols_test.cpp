// The control record's overrides: the pre-start hold and the throttle cut
// by race state, the pace car and its followers, ABS with its hysteresis,
// the speed assist and the developer's fixed inputs.
#include "cartest.h"

#include "engine/car/rbody.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rflags.h"

namespace {

RCarControls Pedals(float throttle, float brakes, float clutch = 0) {
  RCarControls c;
  c.Clear();
  c.throttle = throttle;
  c.brakes = brakes;
  c.clutch = clutch;
  return c;
}

class ControlsTest : public CarTest {
protected:
  std::string Settings() override { return "controls.max_start_throttle=0.6\n"; }
};

TEST_F(ControlsTest, RaceStatesHoldTheCarBeforeTheStartAndCutTheThrottleOutsideTheRace) {
  struct Case {
    int state;
    bool finished;
    float throttle, brakes, clutch;
  } cases[] = {
      {RRACE_WAIT_FOR_CARS, false, 0, 1, 1},  // before the race: no throttle at all
      {RRACE_START_SCENE, false, 0.6f, 1, 1}, // rev against the held brakes, up to the limit
      {RRACE_START_LIGHTS, false, 0.6f, 1, 1},
      {RRACE_RUNNING, false, 0.9f, 0.1f, 0.2f}, // passes unchanged
      {RRACE_FINISH_FLAG, false, 0.9f, 0.1f, 0.2f},
      {RRACE_ALL_FINISHED, false, 0, 1, 1},
      {RRACE_RUNNING, true, 0, 0.1f, 0.2f}, // a finished car never gets throttle
      {RRACE_START_LIGHTS, true, 0, 1, 1},
  };
  RCar *car = AddCar();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " finished " << c.finished);
    RCTX->race.state = c.state;
    car->SetFinished(c.finished);
    car->SetControls(Pedals(0.9f, 0.1f, 0.2f));
    EXPECT_FLOAT_EQ(car->controls.throttle, c.throttle);
    EXPECT_FLOAT_EQ(car->controls.brakes, c.brakes);
    EXPECT_FLOAT_EQ(car->controls.clutch, c.clutch);
  }
  // Below the start limit the throttle is kept.
  RCTX->race.state = RRACE_START_LIGHTS;
  car->SetFinished(false);
  car->SetControls(Pedals(0.3f, 0));
  EXPECT_FLOAT_EQ(car->controls.throttle, 0.3f);
}

TEST_F(ControlsTest, LeadingPaceCarWaitsForTheFieldAndLeavesOnceEveryCarHasPassed) {
  RCar *pace = AddCar();
  pace->MakePaceCar();
  RCar *other = AddCar();
  ASSERT_EQ(paceCar, pace);
  SetContact(other, true);
  pace->telemetry->longDistance = 1000;
  other->telemetry->longDistance = 850; // 150 m behind, closing at 15 m/s: 10 s
  other->SetVelocity(DVector3(0, 0, 15));
  pace->SetControls(Pedals(1, 0));
  EXPECT_FLOAT_EQ(pace->controls.brakes, 0.8f);
  EXPECT_FLOAT_EQ(pace->controls.throttle, 0);

  // 50 m behind is close enough: the pace car drives on.
  other->telemetry->longDistance = 950;
  pace->SetControls(Pedals(1, 0));
  EXPECT_FLOAT_EQ(pace->controls.throttle, 1);

  // No longer leading and passed by more than 100 m: it leaves the race.
  pace->SetPaceCarLeading(false);
  other->telemetry->longDistance = 1150;
  pace->SetControls(Pedals(1, 0));
  EXPECT_EQ(events, std::vector<std::string>{"remove"});
  other->telemetry->longDistance = 1050;
  pace->SetControls(Pedals(1, 0));
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(ControlsTest, CarsBehindALeadingPaceCarSlowDown) {
  RCar *pace = AddCar();
  pace->MakePaceCar();
  RCar *car = AddCar();
  pace->telemetry->longDistance = 1000;
  trackLength = 2000;

  // 5 m short: loses 1% of its speed a step and gets no throttle; with the
  // default minimum distance of 10 m the brakes are full.
  car->telemetry->longDistance = 995;
  car->SetVelocity(DVector3(0, 0, 20));
  pace->SetVelocity(DVector3(0, 0, 20));
  car->SetControls(Pedals(1, 0));
  EXPECT_FLOAT_EQ(car->GetVelocity().z, 19.8f);
  EXPECT_FLOAT_EQ(car->controls.throttle, 0);
  EXPECT_FLOAT_EQ(car->controls.brakes, 1);

  // A ramp from 0 at the minimum distance to 1 at 10 m.
  RCTX->rules.paceCar[RRuleValues::PACE_MIN_DISTANCE] = 30;
  car->telemetry->longDistance = 980;
  car->SetControls(Pedals(1, 0));
  EXPECT_FLOAT_EQ(car->controls.brakes, 0.5f);
  EXPECT_FLOAT_EQ(car->controls.throttle, 0);

  // Far enough and not closing: nothing changes.
  car->telemetry->longDistance = 900;
  car->SetControls(Pedals(1, 0));
  EXPECT_FLOAT_EQ(car->controls.brakes, 0);
  EXPECT_FLOAT_EQ(car->controls.throttle, 1);

  // The gap wraps over the start line: a pace car just past it is ahead.
  pace->telemetry->longDistance = 5;
  car->telemetry->longDistance = 1985; // 20 m behind on a 2000 m lap
  car->SetControls(Pedals(1, 0));
  EXPECT_FLOAT_EQ(car->controls.brakes, 0.5f);

  // A pace car that no longer leads is not followed.
  pace->SetPaceCarLeading(false);
  car->SetControls(Pedals(1, 0));
  EXPECT_FLOAT_EQ(car->controls.brakes, 0);
}

TEST_F(ControlsTest, AbsReleasesTheBrakesWithHysteresisOnTheRearFrontRatio) {
  RCar *car = AddCar(RCAR_ABS);
  car->absMaxVelocityRatio = 1.1f;
  car->absMinVelocityRatio = 1.0f;
  car->SetVelocity(DVector3(0, 0, 20));
  struct Step {
    float ratio;
    int hold;
  } steps[] = {
      {1.05f, 0}, // below the maximum: stays off
      {1.2f, 1},  // above it: on, brakes released
      {1.05f, 1}, // between: stays on
      {1.0f, 0},  // at the minimum: off
      {1.2f, 1},  {0.99f, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.ratio);
    SetWheelSpeeds(car, 10, 10 * s.ratio);
    car->SetControls(Pedals(0, 1));
    EXPECT_EQ(car->brakeLightHold, s.hold);
    EXPECT_FLOAT_EQ(car->controls.brakes, s.hold ? 0 : 1);
    EXPECT_EQ(car->AreBrakeLightsOn(), true); // held on while ABS releases
  }

  // Front wheels standing still give the fallback + 1: on while braking.
  SetWheelSpeeds(car, 0, 10);
  car->SetControls(Pedals(0, 1));
  EXPECT_EQ(car->brakeLightHold, 1);
  // Off the brakes, or at the minimum speed, it lets go.
  car->SetControls(Pedals(0, 0));
  EXPECT_EQ(car->brakeLightHold, 0);
  car->absMinVelocity = 20;
  car->SetControls(Pedals(0, 1));
  EXPECT_EQ(car->brakeLightHold, 0);
  EXPECT_FLOAT_EQ(car->controls.brakes, 1);

  // Without the ABS flag nothing is released; an AI car always has it.
  RCar *plain = AddCar();
  plain->absMaxVelocityRatio = 1.1f;
  plain->SetVelocity(DVector3(0, 0, 20));
  SetWheelSpeeds(plain, 10, 20);
  plain->SetControls(Pedals(0, 1));
  EXPECT_FLOAT_EQ(plain->controls.brakes, 1);
  plain->flags |= RCAR_AI;
  plain->SetControls(Pedals(0, 1));
  EXPECT_FLOAT_EQ(plain->controls.brakes, 0);
}

TEST_F(ControlsTest, SpeedAssistBrakesAboveTheAiLineAndStopsTheStepWithoutSplines) {
  RCar *car = AddCar(RCAR_ASL | RCAR_ABS);
  auto *robot = static_cast<TestRobot *>(car->robot);
  robot->lines = {{30, 0.5f}, {15, 0.5f}};
  car->absMaxVelocityRatio = 1.1f;
  car->SetVelocity(DVector3(0, 0, 20));
  SetWheelSpeeds(car, 10, 20);

  // No splines: ABS and the rest of the step do not run.
  car->SetControls(Pedals(0, 1));
  EXPECT_EQ(car->brakeLightHold, 0);
  EXPECT_FLOAT_EQ(car->controls.brakes, 1);

  lines = {{0, 0, 100}, {0, 100, 100}};
  SetContact(car, true);
  car->trackNode = 3; // line 3 mod 2 = 1: 15 m/s
  car->SetControls(Pedals(1, 0));
  EXPECT_EQ(car->aslBraking, 1);
  EXPECT_EQ(car->brakeLightHold, 1); // the assist's brakes go through ABS
  car->trackNode = 2;                // 30 m/s
  car->SetControls(Pedals(1, 0));
  EXPECT_EQ(car->aslBraking, 0);
  EXPECT_FLOAT_EQ(car->controls.brakes, 0);
}

TEST_F(ControlsTest, FixedTestInputsReplaceTheDriversInDebugMode) {
  RCar *car = AddCar();
  RCTX->debugSwitches |= RDBG_NO_CONTROLS_UPDATE;
  RCTX->info->SetInt("dbg_controls.throttle", 250);
  RCTX->info->SetInt("dbg_controls.brakes", 500);
  RCTX->info->SetInt("dbg_controls.clutch", 1000);
  RCTX->info->SetInt("dbg_controls.steer", -30);
  car->SetControls(Pedals(1, 0, 0));
  EXPECT_FLOAT_EQ(car->controls.throttle, 0.25f);
  EXPECT_FLOAT_EQ(car->controls.brakes, 0.5f);
  EXPECT_FLOAT_EQ(car->controls.clutch, 1);
  EXPECT_FLOAT_EQ(car->controls.steer, -30);
}

TEST_F(ControlsTest, BrakesOfAnAiCarComeFromItsDriver) {
  RCar *car = AddCar(RCAR_AI);
  car->controls.brakes = 0.7f;
  car->robot->throttleBrake = 0.4f;
  EXPECT_FLOAT_EQ(car->GetBrakes(), 0);
  car->robot->throttleBrake = -0.3f;
  EXPECT_FLOAT_EQ(car->GetBrakes(), 0.3f);
  EXPECT_TRUE(car->AreBrakeLightsOn());
  car->robot->throttleBrake = -0.05f;
  EXPECT_FALSE(car->AreBrakeLightsOn());
  // While the anti-lock brakes let go, the wheels get none of the
  // driver's: a locked front wheel would not steer the AI car either.
  car->robot->throttleBrake = -1;
  car->absMaxVelocityRatio = 1.1f;
  car->absMinVelocityRatio = 1.0f;
  car->SetVelocity(DVector3(0, 0, 20));
  SetWheelSpeeds(car, 10, 20);
  car->SetControls(Pedals(0, 1));
  EXPECT_EQ(car->brakeLightHold, 1);
  EXPECT_FLOAT_EQ(car->GetBrakes(), 0);
  SetWheelSpeeds(car, 20, 20);
  car->SetControls(Pedals(0, 1));
  EXPECT_EQ(car->brakeLightHold, 0);
  EXPECT_FLOAT_EQ(car->GetBrakes(), 1);
  car->flags &= ~RCAR_AI;
  EXPECT_FLOAT_EQ(car->GetBrakes(), 1);
}

TEST_F(ControlsTest, SteeringTorqueSumsTheSteeredWheels) {
  RCar *car = AddCar();
  for (int i = 0; i < 4; i++) car->wheel[i]->steerTorque = float(i + 1);
  car->wheel[0]->flags |= RWheel::STEERING;
  car->wheel[1]->flags |= RWheel::STEERING;
  EXPECT_FLOAT_EQ(car->GetSteeringTorque(), 3);
}

} // namespace
