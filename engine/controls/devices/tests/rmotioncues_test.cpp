// Where each cue of the two motion controllers comes from, on a sample
// coupe driven on the headless host: after a turn under power, one output
// of each controller, and every channel of the records the drivers send
// set against the car's own value (the linear cues, the gravity vector,
// the angular cues from the body or from the telemetry block, the filtered
// pitch and roll, attitude, wheel and engine values); the steering's
// power-steering tables shaping the wheel's force, spring, friction and
// damping; the FCS cues' outside sources (the outside motion source, the
// body's extra force, a physics plug-in's motion and steering torque); the
// car's difficulty level scaling the cues and the wheel's force. Then
// the race states and the pause in which the platform gets no
// cues at all.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rmotiontest.h"

#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rsteer.h"
#include "engine/car/rtelemetry.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/controls/motion/ttustin.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/core/rplugin.h"
#include "vaska/toolkit/plut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

using ctest::ControlsFile;

namespace motioncuestest {

// Both platforms on ports of 127.0.0.1; the FCS one takes its angular cues
// from the telemetry block.
struct Platforms {
  Platforms()
      : file("controllers.motione2m.enable=1\ncontrollers.motione2m.host=127.0.0.1\n"
             "controllers.motione2m.port=" +
             std::to_string(e2mRx.Port()) +
             "\ncontrollers.motione2m.port_read=0\ncontrollers.motione2m.damping_gradient=0.02\n"
             "controllers.motione2m.damping_offset=0.1\n"
             "controllers.motionfcs.enable=1\ncontrollers.motionfcs.host=127.0.0.1\n"
             "controllers.motionfcs.port=" +
             std::to_string(fcsRx.Port()) +
             "\ncontrollers.motionfcs.port_read=0\ncontrollers.motionfcs.use_empirical_rot_acc=0\n"
             "controllers.motionfcs.damping_gradient=0.03\ncontrollers.motionfcs.damping_offset=0."
             "2\n") {
    engine.Load(file.info(), "controllers");
    e2m = vkFindMotionE2MController(&engine);
    fcs = static_cast<RMotionFCSController *>(engine.FindController("motionfcs"));
  }
  mtest::Receiver e2mRx, fcsRx;
  ControlsFile file;
  RControllerEngine engine;
  RMotionE2MController *e2m = nullptr;
  RMotionFCSController *fcs = nullptr;
};

// The filter the E2M controller smooths with, as the file sets it up.
struct Filter : TTustin2ndOrderLpEnhanced<float> {
  Filter() : TTustin2ndOrderLpEnhanced<float>(0.001f) {
    *GetFrequency() = 60;
    *GetDamping() = 0.9f;
    ComputeCoefficients();
    Reset(0);
    *GetStarted() = 1;
  }
};

TEST(RMotionCues, EachChannelTakesItsValueFromTheCar) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platforms p;
  ASSERT_TRUE(p.e2m && p.fcs);
  RCar *car = rig.car();
  Filter roll, pitch;
  rig.controls.throttle = 0.8f;
  rig.Run(1500, [&] {
    p.e2m->Step();
    roll.Update(car->GetRoll());
    pitch.Update(car->GetPitch());
  });
  rig.controls.steer = 90;
  rig.Run(500, [&] {
    p.e2m->Step();
    roll.Update(car->GetRoll());
    pitch.Update(car->GetPitch());
  });
  const RTelemetry &t = *car->telemetry;
  // A car that speeds up and leans into a turn, so that a wrong source shows.
  ASSERT_GT(t.speed, 5.0f);
  ASSERT_GT(std::fabs(t.acc[0]), 0.3f);
  ASSERT_GT(std::fabs(t.acc[2]), 0.3f);
  ASSERT_GT(std::fabs(car->GetRoll()), 1e-4f);
  // The telemetry block's angular copy apart from the body's, and values of
  // the controls and the force feedback that nothing else carries.
  car->telemetry->angAcc[0] = 0.5f, car->telemetry->angAcc[1] = -0.25f,
  car->telemetry->angAcc[2] = 0.75f;
  car->body->angularAcceleration.Set(1.5f, 2.5f, -3.5f);
  RScopedValue clutch(RCTX->controls.value[RCTL_CLUTCH], 0.3f);
  RScopedValue force(RCTX->controls.ffForce, 1.25f);
  p.e2m->Output();
  p.fcs->Output();
  const QMotionE2MCommand &e = *p.e2m->GetDriver()->GetCommand();
  const QMotionFCSCommand &f = *p.fcs->GetDriver()->GetCommand();

  const float G = -RCTX->env.gravity, th = car->GetPitch(), ph = car->GetRoll();
  const DVector3 &body = car->body->angularAcceleration;
  const float rpm = car->engine->GetRPM(), lock = car->steer->lock * 57.29578f;
  const float maxGear = float(car->gearbox->gears - 1);
  struct Row {
    const char *channel;
    float got, want;
  };
  const Row rows[] = {
      {"E2M surge", e.a[0], t.acc[2]},
      {"E2M sway", e.a[1], -t.acc[0]},
      {"E2M heave", e.a[2], -t.acc[1]},
      {"E2M gravity x", e.gravity[0], G * std::sin(th)},
      {"E2M gravity y", e.gravity[1], -G * std::sin(ph) * std::cos(th)},
      {"E2M gravity z", e.gravity[2], G * (1 - std::cos(th) * std::cos(ph))},
      {"E2M angular 0 (body z)", e.angleA[0], body.z},
      {"E2M angular 1 (-body x)", e.angleA[1], -body.x},
      {"E2M angular 2 (-body y)", e.angleA[2], -body.y},
      {"E2M speed", e.speed, t.speed},
      {"E2M roll filter", e.rollFilter[0], *roll.GetValue()},
      {"E2M roll rate", e.rollFilter[1], *roll.GetRate()},
      {"E2M roll acceleration", e.rollFilter[2], *roll.GetAcceleration()},
      {"E2M pitch filter", e.pitchFilter[0], *pitch.GetValue()},
      {"E2M pitch rate", e.pitchFilter[1], *pitch.GetRate()},
      {"E2M pitch acceleration", e.pitchFilter[2], *pitch.GetAcceleration()},
      {"E2M roll to the road", e.rollBC, car->GetSurfaceRoll()},
      {"E2M pitch to the road", e.pitchBC, car->GetSurfacePitch()},
      {"E2M roll", e.roll, ph},
      {"E2M pitch", e.pitch, th},
      {"E2M lock", e.lock, lock},
      {"E2M force", e.forceOff, 1.25f},
      {"E2M damping", e.fwdDamping, 0.1f + 0.02f * t.speed},
      {"E2M top gear", float(e.maxGear), maxGear},
      {"E2M rpm", e.rpm, rpm},
      {"E2M clutch", e.clutch, 0.3f},
      {"FCS surge", f.a[0], t.acc[2]},
      {"FCS sway", f.a[1], -t.acc[0]},
      {"FCS heave", f.a[2], -t.acc[1]},
      {"FCS angular 0 (telemetry z)", f.angleA[0], 0.75f},
      {"FCS angular 1 (-telemetry x)", f.angleA[1], -0.5f},
      {"FCS angular 2 (-telemetry y)", f.angleA[2], 0.25f},
      {"FCS speed", f.vel, t.speed},
      {"FCS roll", f.roll, ph},
      {"FCS pitch", f.pitch, th},
      {"FCS road slope", f.terrSlopeRoll, car->GetSurfaceRoll()},
      {"FCS force", f.forceOff, 1.25f},
      {"FCS damping", f.fwdDamping, 0.2f + 0.03f * t.speed},
      {"FCS top gear", float(f.maxGear), maxGear},
      {"FCS rpm", f.rpm, rpm},
      {"FCS clutch", f.clutch, 0.3f},
  };
  for (const Row &r : rows)
    EXPECT_NEAR(r.got, r.want, 1e-4f * (1 + std::fabs(r.want))) << r.channel;
}

// Power-steering tables: by speed 1 at rest to 3 at 100 m/s (x the
// quantity's number), by the steering angle 0.5 straight to 1.5 at 1 rad.
PLut *Table(float from, float to, float xMax) {
  PLut *t = new PLut(2);
  t->xMin = 0, t->xMax = xMax;
  t->UpdateRange();
  t->SetValue(0, from);
  t->SetValue(1, to);
  return t;
}

TEST(RMotionCues, PowerSteeringTablesShapeTheWheelCues) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platforms p;
  ASSERT_TRUE(p.e2m && p.fcs);
  RCar *car = rig.car();
  rig.controls.throttle = 0.8f;
  rig.Run(1000, [] {});
  const float v = car->GetSpeed();
  ASSERT_GT(v, 1.0f);
  car->steer->angle = -0.25f; // the tables read its size
  RScopedValue force(RCTX->controls.ffForce, 2.0f);
  // quantity q (assist, friction, damping, spring): q+1 .. 3(q+1) by speed
  auto product = [&](int q) { return (q + 1) * (1 + 2 * v / 100) * (0.5f + 0.25f); };
  struct Case {
    const char *what;
    unsigned tables; // bit q: both tables of quantity q
    float force, gradient, e2mDamping, fcsDamping;
    float friction; // E2M; below 0: not from the tables
  };
  const float rampE2M = 0.1f + 0.02f * v, rampFCS = 0.2f + 0.03f * v;
  const Case cases[] = {
      {"no tables", 0, 2.0f, 0, rampE2M, rampFCS, -1},
      {"all four", 0xf, 2.0f * product(0), product(3), product(2), product(2), product(1)},
      {"assist and spring", 0x9, 2.0f * product(0), product(3), rampE2M, rampFCS, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int q = 0; q < 4; q++) {
      for (int k = 0; k < 2; k++) {
        delete car->steer->curve[2 * q + k];
        car->steer->curve[2 * q + k] = nullptr;
      }
      if (!(c.tables & (1u << q))) continue;
      car->steer->curve[2 * q] = Table(float(q + 1), float(3 * (q + 1)), 100);
      car->steer->curve[2 * q + 1] = Table(0.5f, 1.5f, 1);
    }
    p.e2m->Output();
    p.fcs->Output();
    const QMotionE2MCommand &e = *p.e2m->GetDriver()->GetCommand();
    const QMotionFCSCommand &f = *p.fcs->GetDriver()->GetCommand();
    EXPECT_NEAR(e.forceOff, c.force, 1e-4f);
    EXPECT_NEAR(f.forceOff, c.force, 1e-4f);
    EXPECT_NEAR(e.forceGrad, c.gradient, 1e-4f);
    EXPECT_NEAR(f.forceGrad, c.gradient, 1e-4f);
    EXPECT_NEAR(e.fwdDamping, c.e2mDamping, 1e-4f);
    EXPECT_NEAR(f.fwdDamping, c.fcsDamping, 1e-4f);
    if (c.friction >= 0) {
      EXPECT_NEAR(e.friction, c.friction, 1e-4f);
    }
  }
}

// The host's controls' host with the outside motion source of the case at hand.
class OutsideMotion : public RPassingControlsHost {
public:
  bool ExternalMotion(RExternalMotion *m) override {
    *m = motion;
    return active;
  }
  RExternalMotion motion;
  bool active = false;
};

// The host's controls' host without the difficulty levels.
class NoLevels : public RPassingControlsHost {
public:
  bool MotionLevel(int, RMotionLevel *) override { return false; }
};

TEST(RMotionCues, FCSCuesTakeTheirOutsideSources) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platforms p;
  ASSERT_TRUE(p.e2m && p.fcs);
  RCar *car = rig.car();
  rig.controls.throttle = 0.8f;
  rig.Run(1000, [] {});
  const RTelemetry &t = *car->telemetry;
  ASSERT_GT(std::fabs(t.acc[2]), 0.3f);
  const DVector3 carAcc(t.acc[0], t.acc[1], t.acc[2]);
  const DVector3 carAng(t.angAcc[0], t.angAcc[1], t.angAcc[2]); // FCS reads the telemetry copy
  const float carSpeed = t.speed, mass = car->body->mass;
  RScopedValue force(RCTX->controls.ffForce, 1.25f);
  RPhysicsPlugin plugin("data/plugins/none.so"); // never stepped: only "the car runs a plug-in"
  RPhysicsOutput &out = car->extPhysics->output;
  const float pos[3] = {1, 2, 3}, vel[3] = {4, 5, 6}, acc[3] = {7, 8, 9}, rot[3] = {10, 11, 12};
  memcpy(out.pos, pos, sizeof pos), memcpy(out.vel, vel, sizeof vel);
  memcpy(out.acc, acc, sizeof acc), memcpy(out.rotAcc, rot, sizeof rot);
  out.steerTorque = 2.5f;

  struct Case {
    const char *what;
    bool active, plugin;
    RExternalMotion source;
    DVector3 extraForce; // body axes, per kg of the body
    DVector3 acc, angAcc;
    float speed, force;
  };
  RExternalMotion all, accOnly, none;
  all.acc.Set(1, 2, 3), all.angAcc.Set(0.4f, 0.5f, 0.6f), all.vel.Set(3, 4, 0);
  all.hasAcc = all.hasAngAcc = all.hasVel = true;
  accOnly = all;
  accOnly.hasAngAcc = accOnly.hasVel = false;
  const DVector3 zero, extra(0.5f, -1, 1.5f);
  const Case cases[] = {
      {"the car alone", false, false, none, zero, carAcc, carAng, carSpeed, 1.25f},
      {"a source that is off", false, false, all, zero, carAcc, carAng, carSpeed, 1.25f},
      {"an active source", true, false, all, zero, all.acc, all.angAcc, 5, 1.25f},
      {"a source with the acceleration only", true, false, accOnly, zero, all.acc, carAng, carSpeed,
       1.25f},
      {"the body's extra force", false, false, none, extra, carAcc - extra, carAng, carSpeed,
       1.25f},
      {"extra force under a source", true, false, all, extra, all.acc - extra, all.angAcc, 5,
       1.25f},
      {"a plug-in car", false, true, none, zero, carAcc, carAng, carSpeed, 2.5f},
  };
  OutsideMotion source;
  RScopedView<RControlsHost> sourceInstalled(&source);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    source.motion = c.source;
    source.active = c.active;
    car->body->hoverExtraForce = c.extraForce * mass;
    car->physicsPlugin = c.plugin ? &plugin : nullptr;
    p.e2m->Output();
    p.fcs->Output();
    car->physicsPlugin = nullptr;
    const QMotionE2MCommand &e = *p.e2m->GetDriver()->GetCommand();
    const QMotionFCSCommand &f = *p.fcs->GetDriver()->GetCommand();
    const float want[] = {c.acc.z,     -c.acc.x,    -c.acc.y, c.angAcc.z,
                          -c.angAcc.x, -c.angAcc.y, c.speed,  c.force};
    const float got[] = {f.a[0],      f.a[1],      f.a[2], f.angleA[0],
                         f.angleA[1], f.angleA[2], f.vel,  f.forceOff};
    for (int i = 0; i < 8; i++)
      EXPECT_NEAR(got[i], want[i], 1e-4f * (1 + std::fabs(want[i]))) << "value " << i;
    // X, Y, Z, XA, YA, ZA triples of position, velocity, acceleration,
    // signed x, -y, -z; the output has no angular position or velocity.
    for (int axis = 0; axis < 3; axis++) {
      const float sign = axis == 0 ? 1.0f : -1.0f, on = c.plugin ? sign : 0.0f;
      EXPECT_EQ(f.pva[3 * axis], on * pos[axis]) << axis;
      EXPECT_EQ(f.pva[3 * axis + 1], on * vel[axis]) << axis;
      EXPECT_EQ(f.pva[3 * axis + 2], on * acc[axis]) << axis;
      EXPECT_EQ(f.pva[9 + 3 * axis], 0.0f) << axis;
      EXPECT_EQ(f.pva[10 + 3 * axis], 0.0f) << axis;
      EXPECT_EQ(f.pva[11 + 3 * axis], on * rot[axis]) << axis;
    }
    // The E2M platform takes none of these.
    EXPECT_NEAR(e.a[0], carAcc.z, 1e-4f * (1 + std::fabs(carAcc.z)));
    EXPECT_NEAR(e.forceOff, 1.25f, 1e-6f);
  }
  car->body->hoverExtraForce = DVector3();
}

TEST(RMotionCues, TheCarsLevelScalesTheCuesAndTheForce) {
  mtest::CarRig rig("levels.level0.acc_factor=0.75\n"
                    "levels.level1.acc_factor=0.5\nlevels.level1.ff_factor=2\nlevels.level1.system_"
                    "model_switch=3\n"
                    "levels.level2.acc_factor=1.5\nlevels.level2.ff_factor=0.25\nlevels.level2."
                    "system_model_switch=4\n");
  ASSERT_TRUE(rig.Ok());
  Platforms p;
  ASSERT_TRUE(p.e2m && p.fcs);
  RCar *car = rig.car();
  rig.controls.throttle = 0.8f;
  rig.Run(1000, [] {});
  const RTelemetry &t = *car->telemetry;
  ASSERT_GT(std::fabs(t.acc[2]), 0.3f);
  car->body->angularAcceleration.Set(1.5f, 2.5f, -3.5f);
  car->telemetry->angAcc[2] = 0.75f;
  RScopedValue force(RCTX->controls.ffForce, 1.25f);
  struct Case {
    const char *what;
    int level;
    bool source; // the manager's levels installed
    float acc, ff;
    int tuningSet;
  };
  const Case cases[] = {
      {"level 0", 0, true, 0.75f, 1, 1},
      {"level 1", 1, true, 0.5f, 2, 3},
      {"level 2", 2, true, 1.5f, 0.25f, 4},
      {"a level never made: level 0's", 4, true, 0.75f, 1, 1},
      {"a negative level: level 0's", -1, true, 0.75f, 1, 1},
      {"no levels at all", 1, false, 1, 1, 1},
  };
  NoLevels noLevels;
  std::optional<RScopedView<RControlsHost>> levelsGone;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    car->level = c.level;
    if (!c.source && !levelsGone) levelsGone.emplace(&noLevels);
    p.e2m->Output();
    p.fcs->Output();
    const QMotionE2MCommand &e = *p.e2m->GetDriver()->GetCommand();
    const QMotionFCSCommand &f = *p.fcs->GetDriver()->GetCommand();
    const float want[] = {c.acc * t.acc[2], c.acc * -t.acc[0], c.acc * -3.5f, c.ff * 1.25f,
                          c.acc * t.acc[2], c.acc * 0.75f,     c.ff * 1.25f};
    const float got[] = {e.a[0], e.a[1], e.angleA[0], e.forceOff, f.a[0], f.angleA[0], f.forceOff};
    for (int i = 0; i < 7; i++)
      EXPECT_NEAR(got[i], want[i], 1e-4f * (1 + std::fabs(want[i]))) << "value " << i;
    EXPECT_EQ(e.systemModelSw, c.tuningSet);
  }
  car->level = 0;
}

TEST(RMotionCues, OnlyDrivingRaceStatesOutsideAPauseMoveThePlatform) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platforms p;
  ASSERT_TRUE(p.e2m && p.fcs);
  rig.car()->telemetry->acc[2] = 4.0f;
  struct Case {
    int state;
    bool moves;
  };
  const Case cases[] = {
      {RRACE_WAIT_FOR_CARS, false}, {RRACE_START_SCENE, false}, {RRACE_START_LIGHTS, true},
      {RRACE_RUNNING, true},        {RRACE_RETURNING, false},   {RRACE_FINISH_FLAG, true},
      {RRACE_ALL_FINISHED, false},  {RRACE_FADING_OUT, false},  {RRACE_INACTIVE, false},
  };
  for (const Case &c : cases) {
    RCTX->race.state = c.state;
    p.e2m->Output();
    p.fcs->Output();
    const float want = c.moves ? 4.0f : 0.0f;
    EXPECT_FLOAT_EQ(p.e2m->GetDriver()->GetCommand()->a[0], want) << "state " << c.state;
    EXPECT_FLOAT_EQ(p.fcs->GetDriver()->GetCommand()->a[0], want) << "state " << c.state;
  }
  RCTX->race.state = RRACE_RUNNING;
  // The idle loop's outputs while the simulation is paused: no cues.
  p.engine.UpdatePausedOutputs();
  EXPECT_FLOAT_EQ(p.e2m->GetDriver()->GetCommand()->a[0], 0.0f);
  EXPECT_FLOAT_EQ(p.fcs->GetDriver()->GetCommand()->a[0], 0.0f);
  p.engine.UpdateOutputs(nullptr);
  EXPECT_FLOAT_EQ(p.e2m->GetDriver()->GetCommand()->a[0], 4.0f);
  EXPECT_FLOAT_EQ(p.fcs->GetDriver()->GetCommand()->a[0], 4.0f);
}

} // namespace motioncuestest
