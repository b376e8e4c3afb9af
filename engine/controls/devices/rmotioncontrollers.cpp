#include "engine/controls/devices/rmotioncontrollers.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rsteer.h"
#include "engine/car/rtelemetry.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "vaska/toolkit/plut.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

RControlsHost &MotionHost() { return RCTX->ControlsHost(); }

void MotionConsoleLine(const char *line) { RCTX->ConsolePrint("%s", line); }

// The cue inputs both platforms take from the focus car.
struct MotionCues {
  float a[3]; // surge, sway, heave
  float gravity[3];
  float angleA[3];
  float speed;
};

// The car's difficulty level as the cues take it.
RMotionLevel CarLevel(const RCar *car) {
  RMotionLevel level;
  if (!MotionHost().MotionLevel(car->level, &level)) level = RMotionLevel();
  return level;
}

// e is the motion factor: the car's level's (a car has no factor of its own).
MotionCues CarCues(RCar *car, float scale, float e, const DVector3 &angAcc) {
  MotionCues c = {};
  const float *acc = car->telemetry ? car->telemetry->acc : nullptr;
  if (acc) {
    c.a[0] = scale * e * acc[2];
    c.a[1] = -scale * e * acc[0];
    c.a[2] = -scale * e * acc[1];
  }
  const float g = -RCTX->env.gravity, theta = car->GetPitch(), phi = car->GetRoll();
  c.gravity[0] = g * sinf(theta);
  c.gravity[1] = -g * sinf(phi) * cosf(theta);
  c.gravity[2] = g * (1 - cosf(theta) * cosf(phi));
  c.angleA[0] = e * angAcc.z;
  c.angleA[1] = -e * angAcc.x;
  c.angleA[2] = -e * angAcc.y;
  c.speed = car->telemetry ? car->telemetry->speed : 0;
  return c;
}

// The local car disqualified or broken, or a safety condition: no motion.
bool MotionUnsafe(RControllerEngine *engine) {
  RCar *local = RCTX->GetLocalCar();
  if (local && (local->raceFlags & (RACEFLAG_DISQUALIFIED | RACEFLAG_CAR_PROBLEM))) return true;
  return engine && engine->GetSafety() != 0;
}

// The engine paused, or a race state without driving (waiting, the start
// scene, returning, after the finish): no cues.
bool MotionHeld(const RControllerEngine *engine) {
  if (engine && engine->IsPaused()) return true;
  const int s = RCTX->race.state;
  return s != RRACE_START_LIGHTS && s != RRACE_RUNNING && s != RRACE_FINISH_FLAG;
}

// The body's angular acceleration, or the telemetry block's copy of it.
DVector3 AngularAcceleration(RCar *car, bool fromBody) {
  if (fromBody) return car->body->angularAcceleration;
  if (!car->telemetry) return DVector3();
  return DVector3(car->telemetry->angAcc[0], car->telemetry->angAcc[1], car->telemetry->angAcc[2]);
}

// The fade-in factor; 1 once the buildup has passed (and the timer stops).
float Buildup(QTimer &timer, int buildupTime) {
  if (!timer.IsRunning()) return 1;
  const int b = timer.GetMilliSeconds();
  if (buildupTime > 0 && b <= buildupTime) return float(b) / float(buildupTime);
  timer.Stop();
  return 1;
}

// The steering's power-steering tables of one quantity (assist, friction,
// damping, spring) by the car's speed and by the size of its steering
// angle, multiplied; false when the car has not both.
enum { STEER_ASSIST, STEER_FRICTION, STEER_DAMPING, STEER_SPRING };
bool SteerTables(RCar *car, int quantity, float *out) {
  const RSteer *steer = car->steer;
  if (!steer) return false;
  const PLut *bySpeed = steer->curve[2 * quantity], *byAngle = steer->curve[2 * quantity + 1];
  if (!bySpeed || !byAngle) return false;
  *out = bySpeed->GetValue(car->GetSpeed()) * byAngle->GetValue(fabsf(steer->angle));
  return true;
}

// The wheel's values from a base force and the steering's tables;
// friction and damping stay as the caller has them without tables.
struct WheelCues {
  float force, gradient, friction, damping;
};
WheelCues CarWheelCues(RCar *car, float friction, float damping, float force) {
  WheelCues w = {force, 0, friction, damping};
  float f;
  if (SteerTables(car, STEER_ASSIST, &f)) w.force *= f;
  if (SteerTables(car, STEER_FRICTION, &f)) w.friction = f;
  if (SteerTables(car, STEER_DAMPING, &f)) w.damping = f;
  if (SteerTables(car, STEER_SPRING, &f)) w.gradient = f;
  return w;
}

// The wheel's force cues and the drive line's values, which both records
// name alike; the force is the controller's latest.
template <class Record> void FillWheelAndDriveLine(Record &r, const WheelCues &w, RCar *car) {
  r.forceInput = 0;
  r.forceOff = w.force;
  r.forceGrad = w.gradient;
  r.fwdDamping = w.damping;
  r.maxGear = car->gearbox ? car->gearbox->gears - 1 : 0;
  r.rpm = car->engine ? car->engine->GetRPM() : 0;
  r.clutch = RCTX->controls.value[RCTL_CLUTCH];
}

void SetupFilter(TTustin2ndOrderLpEnhanced<float> &f, float frequency, float damping) {
  *f.GetFrequency() = frequency;
  *f.GetDamping() = damping;
  f.ComputeCoefficients();
  f.Reset(0);
  *f.GetStarted() = 1;
}

} // namespace

// --- both ---

RMotionController::RMotionController(RControllerEngine *engine)
    : RController(engine), comm_(new QComm(&MotionConsoleLine)) {}

RMotionController::~RMotionController() { delete comm_; }

void RMotionController::PaintStatus(int *showSafetyImage) {
  MotionHost().PaintMotionStatus(showSafetyImage && *showSafetyImage);
}

bool RMotionController::Load(QInfo *info, const char *prefix) {
  if (!RController::Load(info, prefix)) return false;
  std::string p(prefix);
  empiricalRotAcc_ = info->GetBool((p + ".use_empirical_rot_acc").c_str(), true);
  buildupTime_ = info->GetInt((p + ".buildup_time").c_str(), 0);
  LoadOwn(info, p);
  Platform().Load(info, prefix);
  if (!Platform().IsEnabled()) {
    Disable();
    return false;
  }
  return true;
}

bool RMotionController::Connect() {
  Platform().SetAllowed(true);
  if (!Platform().Connect()) return false;
  state_ = 1;
  return true;
}

bool RMotionController::AfterConnect() {
  Platform().SetAllowed(true);
  return Platform().GotoSafeMode();
}

bool RMotionController::Rest() {
  Platform().Scale(0);
  return true;
}

void RMotionController::FadeIn() {
  const float b = Buildup(buildupTimer_, buildupTime_);
  if (b < 1) Platform().Scale(b);
}

// --- E2M ---

RMotionE2MController::RMotionE2MController(RControllerEngine *engine) : RMotionController(engine) {
  flags_ |= ABSOLUTE_STEERING;
  driver_.SetComm(comm_);
  driver_.SetStatusCallback(&PaintStatus);
  SetupFilter(pitchFilter_, 60, 0.8f);
  SetupFilter(rollFilter_, 60, 0.8f);
}

void RMotionE2MController::LoadOwn(QInfo *info, const std::string &p) {
  SetupFilter(pitchFilter_, info->GetFloat((p + ".filter_pitch.frequency").c_str(), 60),
              info->GetFloat((p + ".filter_pitch.damping").c_str(), 0.9f));
  SetupFilter(rollFilter_, info->GetFloat((p + ".filter_roll.frequency").c_str(), 60),
              info->GetFloat((p + ".filter_roll.damping").c_str(), 0.9f));
}

bool RMotionE2MController::Engage() {
  driver_.SetAllowed(true);
  if (!driver_.Engage()) return false;
  state_ = 3;
  return true;
}

bool RMotionE2MController::Disengage() {
  driver_.SetAllowed(true);
  state_ = 1;
  return driver_.Disengage();
}

bool RMotionE2MController::Disconnect() {
  if (!driver_.IsConnected() || !driver_.IsEnabled()) return false;
  driver_.SetConnected(false);
  return true;
}

void RMotionE2MController::Input() { driver_.Receive(); }

void RMotionE2MController::Step() {
  RCar *car = RCTX->GetFocusCar();
  if (!car || !car->body) return;
  rollFilter_.Update(car->GetRoll());
  pitchFilter_.Update(car->GetPitch());
}

void RMotionE2MController::Output() {
  if (!IsEnabled()) return;
  driver_.SetAllowed(true);
  car_ = RCTX->GetFocusCar();
  QMotionE2MCommand &r = record_;
  // The procedures own the commands; the cues are rebuilt every time.
  r = *driver_.GetCommand();
  if (!car_ || !car_->body) {
    driver_.Scale(0);
    driver_.Update();
    return;
  }
  angAcc_ = AngularAcceleration(car_, empiricalRotAcc_);
  const RMotionLevel level = CarLevel(car_);
  const MotionCues c = CarCues(car_, driver_.GetScale(), level.accFactor, angAcc_);
  memcpy(r.a, c.a, sizeof r.a);
  memcpy(r.gravity, c.gravity, sizeof r.gravity);
  memcpy(r.angleA, c.angleA, sizeof r.angleA);
  memset(r.buffetA, 0, sizeof r.buffetA);
  r.speed = c.speed;
  r.rollFilter[0] = *rollFilter_.GetValue();
  r.rollFilter[1] = *rollFilter_.GetRate();
  r.rollFilter[2] = *rollFilter_.GetAcceleration();
  r.pitchFilter[0] = *pitchFilter_.GetValue();
  r.pitchFilter[1] = *pitchFilter_.GetRate();
  r.pitchFilter[2] = *pitchFilter_.GetAcceleration();
  r.rollBC = car_->GetSurfaceRoll();
  r.pitchBC = car_->GetSurfacePitch();
  r.roll = car_->GetRoll();
  r.pitch = car_->GetPitch();
  r.groundFlightSwitch = 0;
  r.systemModelSw = level.tuningSet;
  r.lock = car_->steer ? car_->steer->lock * 57.29578f : 0;
  // Friction below 0: the driver's by speed.
  const WheelCues w =
      CarWheelCues(car_, -1, driver_.GetDamping(c.speed), RCTX->controls.ffForce * level.ffFactor);
  lastForce_ = force_;
  force_ = w.force;
  FillWheelAndDriveLine(r, w, car_);
  r.friction = w.friction;

  const bool unsafe = MotionUnsafe(engine_);
  driver_.ApplyCommand(&r);
  if (MotionHeld(engine_)) driver_.Scale(0);
  if (unsafe) {
    driver_.Scale(0);
    if (driver_.GetFlags() & QMotionPlatformE2M::WHEEL_SAFE_MODE)
      driver_.SetWheelSafe();
    else
      driver_.SetWheelRun();
  }
  FadeIn();
  driver_.Update();
}

float RMotionE2MController::GetAxis(int n) {
  if (n == 0)
    return driver_.GetLockFactor() *
           (driver_.GetClMode() == 1 ? driver_.GetWheelAngle() : driver_.GetWheelValue(1));
  if (n >= 1 && n <= 7) return driver_.GetWheelValue(n + 1);
  return 0;
}

// --- FCS ---

namespace {

// The FCS cues: as the car's, but an active outside source gives the
// acceleration, the angular acceleration and the velocity, and the body's
// extra force is not part of what the driver feels.
MotionCues FCSCues(RCar *car, float scale, float e, const DVector3 &carAngAcc) {
  RExternalMotion ext;
  const bool external = MotionHost().ExternalMotion(&ext);
  DVector3 acc;
  if (external && ext.hasAcc)
    acc = ext.acc;
  else if (car->telemetry)
    acc = DVector3(car->telemetry->acc[0], car->telemetry->acc[1], car->telemetry->acc[2]);
  const float mass = car->body->mass;
  if (mass > 0) acc = acc - car->body->hoverExtraForce * (1 / mass);
  const DVector3 angAcc = external && ext.hasAngAcc ? ext.angAcc : carAngAcc;
  MotionCues c = CarCues(car, scale, e, angAcc);
  c.a[0] = scale * e * acc.z;
  c.a[1] = -scale * e * acc.x;
  c.a[2] = -scale * e * acc.y;
  if (external && ext.hasVel) c.speed = ext.vel.Length();
  return c;
}

// The plug-in's position, velocity and acceleration triples X, Y, Z, XA,
// YA, ZA, signed as the cues (x, -y, -z). The output carries no angular
// position or velocity: those stay 0.
void PluginMotion(const RPhysicsOutput &out, float *pva) {
  static const float SIGN[3] = {1, -1, -1};
  for (int i = 0; i < 3; i++) {
    pva[3 * i] = SIGN[i] * out.pos[i];
    pva[3 * i + 1] = SIGN[i] * out.vel[i];
    pva[3 * i + 2] = SIGN[i] * out.acc[i];
    pva[9 + 3 * i] = 0;
    pva[9 + 3 * i + 1] = 0;
    pva[9 + 3 * i + 2] = SIGN[i] * out.rotAcc[i];
  }
}

} // namespace

RMotionFCSController::RMotionFCSController(RControllerEngine *engine) : RMotionController(engine) {
  driver_.SetComm(comm_);
  driver_.SetStatusCallback(&PaintStatus);
}

bool RMotionFCSController::Engage() {
  driver_.SetAllowed(true);
  const bool motion = driver_.GotoEngage(false);
  const bool wheel = driver_.WheelEngage(false);
  if (!motion || !wheel) return false;
  state_ = 3;
  return true;
}

bool RMotionFCSController::Disengage() {
  driver_.SetAllowed(true);
  driver_.ClearStatus();
  state_ = 1;
  const bool motion = driver_.Stop();
  const bool wheel = driver_.WheelDisengage();
  return motion && wheel;
}

bool RMotionFCSController::Disconnect() {
  driver_.Disconnect();
  return true;
}

void RMotionFCSController::Input() { driver_.RecvPacket(); }

void RMotionFCSController::Output() {
  if (!IsEnabled()) return;
  driver_.SetAllowed(true);
  car_ = RCTX->GetFocusCar();
  QMotionFCSCommand &r = record_;
  r = *driver_.GetCommand();
  if (!car_ || !car_->body) {
    driver_.Scale(0);
    driver_.SendPacket();
    return;
  }
  const RMotionLevel level = CarLevel(car_);
  const MotionCues c = FCSCues(car_, driver_.GetScale(), level.accFactor,
                               AngularAcceleration(car_, empiricalRotAcc_));
  memcpy(r.a, c.a, sizeof r.a);
  memcpy(r.angleA, c.angleA, sizeof r.angleA);
  memset(r.buffetA, 0, sizeof r.buffetA);
  r.vel = c.speed;
  r.roll = car_->GetRoll();
  r.pitch = car_->GetPitch();
  r.terrSlopeRoll = car_->GetSurfaceRoll();
  // A car whose physics runs in a plug-in: its motion and its steering
  // torque come from the plug-in's last output.
  const RPhysicsOutput *plugin =
      car_->physicsPlugin && car_->extPhysics ? &car_->extPhysics->output : nullptr;
  if (plugin)
    PluginMotion(*plugin, r.pva);
  else
    memset(r.pva, 0, sizeof r.pva);
  const float baseForce = (plugin ? plugin->steerTorque : RCTX->controls.ffForce) * level.ffFactor;
  r.systemModelSw = level.tuningSet; // the driver's own setting goes out in its place
  const WheelCues w = CarWheelCues(car_, 0, driver_.GetDamping(c.speed), baseForce);
  lastForce_ = force_;
  force_ = w.force;
  FillWheelAndDriveLine(r, w, car_);
  driver_.ApplyCommand(&r);
  if (MotionUnsafe(engine_) || MotionHeld(engine_)) driver_.Scale(0);
  FadeIn();
  driver_.SendPacket();
}

float RMotionFCSController::GetAxis(int n) {
  switch (n) {
    case 0:
      return driver_.GetLockFactor() *
             (driver_.GetEcolMode() == 1 ? driver_.GetMotionValue(2) : driver_.GetWheelPosition());
    case 1:
      return driver_.GetMotionValue(2);
    case 2:
      return driver_.GetMotionValue(1);
    case 3:
      return driver_.GetMotionValue(3);
    default:
      return 0;
  }
}

RMotionE2MController *vkFindMotionE2MController(RControllerEngine *engine) {
  return engine ? static_cast<RMotionE2MController *>(engine->FindControllerOfType("motione2m"))
                : nullptr;
}

RMotionFCSController *vkFindMotionFCSController(RControllerEngine *engine) {
  return engine ? static_cast<RMotionFCSController *>(engine->FindControllerOfType("motionfcs"))
                : nullptr;
}

void vkResetMotionTimers(RControllerEngine *engine) {
  if (!engine) return;
  for (int i = 0; i < engine->GetControllerCount(); i++) {
    RController *c = engine->GetController(i);
    if (!strcmp(c->GetTypeName(), "motione2m") || !strcmp(c->GetTypeName(), "motionfcs"))
      static_cast<RMotionController *>(c)->RestartBuildup();
  }
}
