/*
 * Stages a car's drive line without a road: settings written as files under the current folder are
 * loaded into a car whose first two wheels are swapped for ones that take their load from a
 * formula. Building a rig resets the shared context and installs its own clock there, so the
 * context follows the rig built last. Each step then carries forces, accelerations, speeds and the
 * clock forward by one millisecond, and a hash condenses the resulting state into one number.
 */
#include "rig.h"
#include "rigcar.h"

#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "fnv.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// The five gears include reverse, which is gear0 with its negative ratio, so the top gear is the
// fourth forward one.
const char *Rig::DEFAULT_INI = R"(car
{
  name=rig
}
engine
{
  mass=150
  max_rpm=7000
  idle_rpm=900
  stall_rpm=500
  start_rpm=600
  max_torque=1
  curve_torque=torque.crv
  inertia
  {
    engine=0.15
  }
  braking_coeff=0.6
  braking_offset=4
  starter_torque=60
  start_stalled=0
  jitter
  {
    amplitude=0.01
    time_min=100
    time_var=50
    frequency_min=20
    frequency_var=10
  }
  shifting
  {
    shift_up_rpm=6000
    shift_down_rpm=2500
    time_to_declutch=80
    time_in_neutral=40
    time_to_clutch=120
  }
}
gearbox
{
  gears=5
  gear0
  {
    ratio=-3.4
    inertia=0.04
  }
  gear1
  {
    ratio=3.3
    inertia=0.04
  }
  gear2
  {
    ratio=2.1
    inertia=0.03
  }
  gear3
  {
    ratio=1.5
    inertia=0.03
  }
  gear4
  {
    ratio=1.1
    inertia=0.02
  }
}
differential
{
  type=0
  ratio=4.1
  inertia=0.05
  output0=0
  output1=1
}
clutch
{
  max_torque=450
}
traction_control
{
  max_velocity_ratio=1.1
  min_velocity_ratio=1.05
}
)";

namespace {

// Ends at 0 Nm because the engine's load reports a curve that does not.
const char *TORQUE_CURVE = R"(curve
{
  xname=rpm
  yname=Nm
  xmin=0
  xmax=8000
  points=5
  point0
  {
    x=0
    y=100
  }
  point1
  {
    x=1000
    y=150
  }
  point2
  {
    x=4000
    y=250
  }
  point3
  {
    x=7000
    y=200
  }
  point4
  {
    x=8000
    y=0
  }
}
)";

// The stream is a temporary, so the file is closed and complete when this returns and can be
// loaded at once.
void Write(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

} // namespace

// tanhf stands in for the sign of the spin: both torques pass smoothly through 0 at standstill
// instead of jumping. With full brakes a spin of 1 already gives tanh(2), about 96% of maxBraking.
void RigWheel::CalcForces() {
  const float spin = rotV;
  roadTorque = tanhf(spin) * c0 + c2 * spin * fabsf(spin);
  force.z = roadTorque / radius;
  wheelTorque = -tanhf(2 * spin) * maxBraking * car->controls.brakes;
}

// Reads what the differential worked out in this step's CalcAccelerations, so it must run after
// it. A side whose bit is set in lockoutMask (side 1 is bit value 2) gets no acceleration.
void RigWheel::PreIntegrate() {
  rotA = 0;
  if (differential && !(differential->lockoutMask & (1 << differentialSide)))
    rotA = differential->GetOutputAcceleration(differentialSide);
}

// A wheel that changes direction within a step is stopped at 0, while rotationV keeps the value
// before the stop: from 0.2 with rotA -500, rotationV becomes -0.3 and rotV 0. From exactly 0 it
// may start either way.
void RigWheel::Integrate() {
  const float old = rotV;
  rotV += rotA * 0.001f;
  rotV = rotV > 1000 ? 1000 : rotV < -1000 ? -1000 : rotV;
  const bool reversed = (old < 0 && rotV > 0) || (old > 0 && rotV < 0);
  rotationV = rotV;
  if (reversed) rotV = 0;
}

Rig::Rig() : Rig(Options()) {}

Rig::Rig(const Options &options) {
  Write("data/cars/rig/car.ini", options.carIni);
  Write("data/cars/default/car.ini", options.defaults);
  Write("data/cars/rig/torque.crv", TORQUE_CURVE);

  RCTX->Reset();
  RCTX->flags |= RMF_STARTED;
  time_ = new RTime(nullptr);
  RCTX->time = time_;
  RCTX->time->AddSimTime(1000); // shifts mark their start with a time above 0
  RCTX->race.state = RRACE_RUNNING;
  if (options.withBody) {
    world_ = new PNewtonWorld(2);
    RCTX->newtonWorld = world_;
  }
  driver.Clear();

  car = NewRigCar("rig", RCAR_CUT_THROTTLE); // as a load sets it by default
  car->wheelCount = options.wheels;
  for (int i = 0; i < 2; i++) {
    delete car->wheel[i];
    wheel[i] = new RigWheel(car, i, RCTX->car);
    car->wheel[i] = wheel[i];
    wheel[i]->radius = 0.3f;
    wheel[i]->mass = 15;
    wheel[i]->inertia = 1.2f;
  }
  // The driven wheels in front, any others behind.
  for (int i = 0; i < options.wheels; i++) {
    car->susp[i]->position = car->susp[i]->basePosition =
        DVector3(i % 2 ? -0.8f : 0.8f, 0.3f, i < 2 ? 1.2f : -1.3f);
    car->wheel[i]->suspension = car->susp[i];
  }
  // The car's settings chain, as a load leaves it.
  car->carIni = new QInfo("data/cars/rig/car.ini");
  car->defaultIni = new QInfo("data/cars/default/car.ini");
  // A test's ini needs only the keys it changes; the others are found in the defaults.
  car->carIni->SetFallback(car->defaultIni);
  car->gearbox->Load(car->carIni, nullptr);
  car->engine->Load(car->carIni, "engine");
  car->driveLine->Load(car->carIni);
  car->LinkDriveLine();
  engine = car->engine;
  gearbox = car->gearbox;
  diff = car->diff[0];
  driveLine = car->driveLine;
  gearbox->SetGear(RGearBox::NEUTRAL);
}

// The car goes first, while its world and clock still exist; the clock goes last, after the
// context is reset.
Rig::~Rig() {
  delete car;
  delete world_;
  RCTX->Reset();
  delete time_;
}

int Rig::Now() const { return time_->GetSimTime(); }

void Rig::Step() {
  const int t = Now();
  // The phases nest: at 1024 all three bits are set, at 1040 only the 16 ms one.
  RCTX->stepPhase = (t % 16 == 0 ? RPHASE_16MS : 0) | (t % 128 == 0 ? RPHASE_128MS : 0) |
                    (t % 1024 == 0 ? RPHASE_1024MS : 0);
  car->SetControls(driver);
  engine->CalcForces();
  for (RigWheel *w : wheel) w->CalcForces();
  driveLine->CalcForces();
  driveLine->CalcAccelerations();
  for (RigWheel *w : wheel) w->PreIntegrate();
  for (RigWheel *w : wheel) w->Integrate();
  driveLine->Integrate();
  driveLine->SyncGearBoxVelocity();
  time_->AddSimTime(1);
  // Tested after the clock has moved: from the starting time of 1000 the controls are first looked
  // at at the end of the tenth step.
  if (Now() % 10 == 0) {
    engine->ToggleSpeedLimiter();
    gearbox->ProcessShiftRequests();
  }
}

void Rig::Run(int steps) {
  for (int i = 0; i < steps; i++) Step();
}

namespace {

void AddComp(Fnv &f, const RDriveLineComp *c) {
  f.Add(c->rotationV);
  f.Add(c->rotationA);
  f.Add(c->torque);
  f.Add(c->ratio);
  f.Add(c->effectiveInertia);
}

} // namespace

// The result depends on the order of the fields as well as their values, so adding, dropping or
// moving one changes it even for the same motion.
uint64_t Rig::Hash() const {
  Fnv f;
  AddComp(f, engine);
  f.Add(engine->flags);
  f.Add(engine->crankAngle);
  f.Add(engine->jitterShaker.amplitude);
  f.Add(engine->jitterShaker.value);
  f.Add(engine->revLimiterCount);
  AddComp(f, gearbox);
  f.Add(gearbox->curGear);
  f.Add(gearbox->shiftStart);
  f.Add(gearbox->shiftClutch);
  AddComp(f, diff);
  f.Add(diff->outputAcc);
  for (const RigWheel *w : wheel) {
    AddComp(f, w);
    // Differs from the rotationV added above in a step where the wheel was stopped on reversing.
    f.Add(w->rotV);
  }
  f.Add(driveLine->clutchLocked);
  f.Add(driveLine->clutchTorque);
  f.Add(driveLine->clutchApplication);
  return f.h;
}
