// Steering: the controller-to-car lock mapping, the clamp, an AI car's
// input, the lock ratio and the spread onto the wheels; the force-feedback
// filter; and the wings' down force and drag.
#include "wheelrig.h"

#include "engine/car/rsteer.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwing.h"
#include "engine/core/rcontext.h"
#include "vaska/params/psystem.h"

#include <gtest/gtest.h>

TEST(Steer, ASmallControllerReachesTheCarsFullLockOnAPartlyCubicCurve) {
  WheelRig rig("steer\n{\n  lock=900\n}\n");
  RSteer *s = rig.car->steer;
  ASSERT_NEAR(s->lock, 15.708f, 1e-3);
  const struct {
    float controllerLock, input, angle, linearity;
  } cases[] = {
      {0, 120, 7.854f, 0.2667f},   // no controller on slot 0: 240 degrees
      {240, 120, 7.854f, 0.2667f}, // its full lock is the car's
      {240, 60, 1.767f, 0.2667f},  // 0.2667 * 0.5 + 0.7333 * 0.125 of the half lock
      {240, -60, -1.767f, 0.2667f}, {240, 200, 7.854f, 0.2667f}, // beyond: clamped to the half lock
      {900, 60, 1.0472f, 1}, // as large as the car's: no mapping
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.controllerLock << " " << c.input);
    RCTX->controls.steerLock = c.controllerLock;
    s->SetInput(c.input);
    EXPECT_NEAR(s->angle, c.angle, 1e-3);
    EXPECT_NEAR(s->linearity, c.linearity, 1e-4);
  }
}

TEST(Steer, InputsBeyondASmallerCarLockClampAndAnAICarsPassUnmapped) {
  WheelRig rig("steer\n{\n  lock=200\n}\n");
  RSteer *s = rig.car->steer;
  s->SetInput(150);
  EXPECT_NEAR(s->angle, 100 / 57.29578f, 1e-5);
  EXPECT_EQ(s->linearity, 1);
  s->SetInput(-50);
  EXPECT_NEAR(s->angle, -50 / 57.29578f, 1e-5);

  s->lock = 900 / 57.29578f;
  rig.car->flags |= RCAR_AI;
  s->SetInput(60);
  EXPECT_NEAR(s->angle, 60 / 57.29578f, 1e-5);
  s->SetInput(600);
  EXPECT_NEAR(s->angle, s->lock / 2, 1e-5);
}

TEST(Steer, TheRatioAndTheSpreadUseTheSteeredWheelsLock) {
  WheelRig rig("steer\n{\n  lock=720\n}\nwheel0\n{\n  lock=30\n}\nwheel1\n{\n  lock=30\n}\n");
  RSteer *s = rig.car->steer;
  EXPECT_NEAR(s->lockRatio, 24, 1e-4);
  s->SetInput(120); // a 240-degree controller at full lock: the car's 360 degrees
  rig.car->ApplySteering();
  EXPECT_NEAR(rig.Wheel(0)->steer, 15 / 57.29578f, 1e-5);
  EXPECT_NEAR(rig.Wheel(1)->steer, 15 / 57.29578f, 1e-5);
  EXPECT_EQ(rig.Wheel(2)->steer, 0); // not steered
  // A changed parameter takes the ratio along.
  qstring error;
  ASSERT_TRUE(rig.car->params->SetParameterFloat("steer.lock", 360 / 57.29578f, error));
  EXPECT_NEAR(s->lockRatio, 12, 1e-4);
  // No steered wheel: 1.
  for (int i = 0; i < 4; i++) rig.Wheel(i)->flags &= ~RWheel::STEERING;
  s->UpdateLockRatio();
  EXPECT_EQ(s->lockRatio, 1);
}

TEST(Steer, TheFeedbackFilterLagsAndRefusesZeroDamping) {
  RFilter f(0);
  EXPECT_EQ(f.damping, 1);
  f.Update(1);
  EXPECT_NEAR(f.value, 0.001f, 1e-7);
  RFilter g(0.1f);
  for (int i = 0; i < 100; i++) g.Update(1);
  EXPECT_NEAR(g.value, 1 - powf(0.99f, 100), 1e-4); // one time constant: about 63%
}

TEST(Wing, DownForceAndDragGrowWithTheSquareOfTheAirSpeed) {
  WheelRig rig("aero\n{\n  wing0\n  {\n    span=1\n    cord=0.5\n    coeff_down=2\n"
               "    coeff_drag=0.4\n    angle=10\n    center=0 0.5 -2\n  }\n"
               "  wing1\n  {\n    span=1\n    cord=0.5\n    coeff_down=2\n  }\n}\n");
  RWing *w = rig.car->wing[0], *flat = rig.car->wing[1];
  w->Load(rig.car->carIni, "aero.wing0");
  flat->Load(rig.car->carIni, "aero.wing1");
  EXPECT_NEAR(w->downFactor, -0.10472f, 1e-5);
  EXPECT_NEAR(w->dragFactor, -0.020944f, 1e-6);
  for (float v : {50.0f, -50.0f}) {
    SCOPED_TRACE(v);
    rig.SetVelocity(DVector3(0, 0, v));
    w->CalcForces();
    flat->CalcForces();
    EXPECT_NEAR(w->force.y, -261.8f, 0.1f);
    EXPECT_NEAR(w->force.z, -52.36f, 0.01f);
    EXPECT_EQ(w->force.x, 0);
    EXPECT_EQ(flat->force.y, 0); // no angle, no force
  }
  // A console change of the angle recomputes the factors.
  qstring error;
  ASSERT_TRUE(rig.car->params->SetParameterFloat("wing0.angle", 0, error));
  EXPECT_EQ(w->downFactor, 0);
}
