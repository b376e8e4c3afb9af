// The wheel as an object: construction, loading, the damping estimate,
// reset, steering input and the small conversions. Its step is in
// rwheelstep.cpp.
#include "engine/car/rwheel.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rengine.h"
#include "engine/car/rnumberedname.h"
#include "engine/car/rpartkey.h"
#include "engine/car/rsuspension.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkfiles.h"
#include "vaska/params/psystem.h"
#include "vaska/tyres/plag.h"
#include "vaska/tyres/ptarviktire.h"
#include "vendax/core/log.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"

#include <cmath>

namespace {

constexpr float WHEEL_EPS = 0.00001f;
// Degrees per radian: angles in the settings are in degrees and are divided by this on loading.
constexpr float WHEEL_DEG = 57.29578f;
constexpr const char *WHEEL_DOC = "tutorial/wheels.htm";

} // namespace

// Clears the history and computes the coefficients of a second-order low-pass. The frequency must
// lie below half the step rate, where the tangent is still positive and finite. The b terms sum to
// the same as 1 + a1 + a2, so a constant input settles at its own value.
void RNoiseFilter::Setup(float frequency, float damping) {
  x1 = x2 = y1 = y2 = 0;
  // Frequency 0 turns the filter off, and Step then returns its input unchanged.
  enabled = frequency != 0;
  if (!enabled) return;
  // Bilinear transform of w^2 / (s^2 + 2 d w s + w^2), prewarped at the step.
  const float h = RDriveLineComp::STEP;
  const float w = 2 * 3.14159265f * frequency;
  const float k = w / tanf(w * h / 2);
  const float w2 = w * w, k2 = k * k, dk = 2 * damping * w * k;
  const float a0 = k2 + dk + w2;
  b0 = w2 / a0;
  b1 = 2 * w2 / a0;
  b2 = w2 / a0;
  a1 = 2 * (w2 - k2) / a0;
  a2 = (k2 - dk + w2) / a0;
}

float RNoiseFilter::Step(float x) {
  if (!enabled) return x;
  const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  // The older value has to be shifted first, or x1 would be lost before x2 received it.
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

RWheel::RWheel(RCar *car_, int index_, const RCarValues &tuning)
    : car(car_), index(index_), tuning_(tuning) {
  SetName("wheel");
  char name[32];
  RNumberedName(name, sizeof name, "wheel", index);
  psystem = RCarMakeSystem(car, name, car ? car->params : nullptr, &OnSystemParamChange, this);
  psystem->AddParameterFloat(PSystem::STATIC_TEXTS, "max_braking", "Nm", &maxBraking, WHEEL_DOC);
  psystem->AddParameterFloat(PSystem::STATIC_TEXTS, "max_handbrake_torque", "Nm",
                             &maxHandbrakeTorque, WHEEL_DOC);
  psystem->AddParameterFloat(PSystem::STATIC_TEXTS, "braking_factor", "", &brakingFactor,
                             WHEEL_DOC);
  psystem->AddParameterFloat(PSystem::STATIC_TEXTS, "toe", "rad", &toe, WHEEL_DOC);
  psystem->AddParameterFloat(PSystem::STATIC_TEXTS, "camber", "rad", &camber, WHEEL_DOC);
  psystem->AddParameterFloat(PSystem::STATIC_TEXTS, "lock", "rad", &lock, WHEEL_DOC);
  psystem->AddSignalFloat(PSystem::STATIC_TEXTS, "camber", "rad", &roadCamber, WHEEL_DOC);
}

RWheel::~RWheel() {
  FreeParts();
  RCarDeleteSystem(car, psystem);
}

// Also run at the start of Load, which allocates these parts anew; the null pointers let it run
// again harmlessly and tell Reset that there is no tarvik model.
void RWheel::FreeParts() {
  FreeModels();
  delete slip2fcCurve;
  slip2fcCurve = nullptr;
  delete loadFilter;
  loadFilter = nullptr;
  delete tarvik;
  tarvik = nullptr;
}

void RWheel::OnSystemParamChange(PSystemEvent *event) {
  if (event->type == PSystemEvent::PARAMETER_CHANGED)
    qmsg("wheel system param change %s\n", event->parameter->name.GetCString());
}

// Renames the object only; the parameter system keeps the name it got in the constructor.
void RWheel::SetIndex(int i) {
  index = i;
  char name[32];
  snprintf(name, sizeof name, "wheel%d", i);
  SetName(name);
}

void RWheel::Scale(float f) {
  mass *= f;
  radius *= f;
  effectiveRadius *= f;
  width *= f;
  centre *= f;
}

// The order matters. The geometry supplies the radius and tire rate that the tyre model uses, and
// the brakes clear flags that the steering and drive then set. The suspension should already be
// attached and loaded, because its position decides the Ackermann sign, the wheel centre and the
// offset to the centre of gravity.
bool RWheel::Load(QInfo *info, const char *prefix) {
  FreeParts();
  LoadGeometry(info, prefix);
  LoadBrakes(info, prefix);
  LoadSteeringAndDrive(info, prefix);
  LoadTyreModel(info, prefix);
  LoadSlipCurve(info, prefix);

  // Known methods are 0..4 and 6; the warning belongs to the run, not a wheel.
  static bool toldMethod = false;
  const int method = tuning_.frictionCircleMethod;
  if ((method < 0 || method == 5 || method > 6) && !toldMethod) {
    // The static flag lets the message through once per process, however many wheels are loaded.
    toldMethod = true;
    qwarn("RWheel(%d); unknown friction circle method %d", index, method);
  }

  Reset();
  CalcCGOffset();
  if (x != 0) {
    qwarn("Wheel %d has x offset; use wheel%d.model.offset.x instead! Resetting to 0.", index,
          index);
    qwarn("(wheel offsets don't add to trackwidths)");
    x = 0;
  }
  // Leaves the tyre evaluated at a nominal 1000 N without slip, whatever load LoadTyreModel used
  // last.
  EvaluateAtRest(1000);
  // Has to follow Reset, which sets the spin to 0.
  rotV = RCTX->info ? RCTX->info->GetFloat("dbg_car.wheel_rvx", 0) : 0;
  LoadModels(info, prefix);
  return true;
}

void RWheel::LoadGeometry(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  x = info->GetFloat(Key("x"), 0);
  y = info->GetFloat(Key("y"), 0);
  z = info->GetFloat(Key("z"), 0);
  mass = info->GetFloat(Key("mass"), 20);
  inertia = info->GetFloat(Key("inertia"), 2);
  radius = effectiveRadius = info->GetFloat(Key("radius"), 0.25f);
  width = info->GetFloat(Key("width"), 0.3f);
  tireRate = info->GetFloat(Key("tire_rate"), 140000);
  tireDamping = info->GetFloat(Key("tire_damping"), 0);
  // Without its own key the low-speed damping equals the normal one, so the threshold then makes
  // no difference between the two values.
  tireDampingLowSpeed = info->GetFloat(Key("tire_damping_lowspeed"), tireDamping);
  tireDampingThreshold = info->GetFloat(Key("tire_damping_threshold"), 5);
  loadFilterFrequency = info->GetFloat(Key("load_filter_frequency"), 0);
  loadFilter = new PSecondOrderLag(loadFilterFrequency);
  const float noiseFrequency = info->GetFloat(Key("noise_filter_frequency"), 0);
  noiseFilter.Setup(noiseFrequency, info->GetFloat(Key("noise_filter_damping"), 0.9f));
  camber = info->GetFloat(Key("camber"), 0) / WHEEL_DEG;
  float dir[3] = {0, 0, 0};
  info->GetFloats(Key("travel.direction"), 3, dir);
  travelDir.Set(dir[0], dir[1], dir[2]);
  // A missing or zero direction becomes straight up before Normalize, which has no direction to
  // keep in a zero vector.
  if (travelDir.IsZero()) travelDir.Set(0, 1, 0);
  travelDir.Normalize();
}

void RWheel::LoadBrakes(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  maxBraking = info->GetFloat(Key("max_braking"), 2000);
  brakingFactor = info->GetFloat(Key("braking_factor"), 1);
  // Defaults to the foot brake's torque, so max_braking must be read first.
  maxHandbrakeTorque = info->GetFloat(Key("max_handbrake_torque"), maxBraking);
  // Flags from an earlier load are dropped here, so this must run before LoadSteeringAndDrive adds
  // its own.
  flags &= HANDBRAKE; // the drive line's, whichever loads first
  if (info->GetInt(Key("inboard_brakes"), 0)) {
    qwarn("inboard_brakes are not implemented in this version of Velkor!");
    flags |= INBOARD_BRAKES;
  }
  brakeHeating = info->GetFloat(Key("brake_heating"), 1);
  brakeDissipation = info->GetFloat(Key("brake_dissipation"), 1);
  brakeMaxTemp = info->GetFloat(Key("brake_max_temp"), 1000);
}

void RWheel::LoadSteeringAndDrive(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  lock = info->GetFloat(Key("lock"), 40) / WHEEL_DEG;
  // SetSteer clamps to the range from -lock to lock, which needs a lock that isn't negative.
  if (lock < 0) {
    lock = -lock;
    qwarn("Wheel %d has lock<0; not allowed; setting it to %.2f", index, double(lock * WHEEL_DEG));
  }
  toe = info->GetFloat(Key("toe"), 0) / WHEEL_DEG;
  ackerman = info->GetFloat(Key("ackerman"), 1);
  if (ackerman < 0)
    qwarn("Wheel %d has ackermanFactor<0, is this intended? Normally it's >1", index);
  // The sign records the side of the car: SetSteer applies the factor to positive angles if it is
  // positive and to negative angles if it is negative. A wheel at x <= 0 therefore gets the
  // opposite sign.
  if (suspension && suspension->position.x <= 0) ackerman = -ackerman;
  if (info->GetInt(Key("steering"), 1)) flags |= STEERING;
  if (info->GetInt(Key("reverse_steering"), 0)) flags |= REVERSE_STEERING;
  if (info->GetInt(Key("powered"), 0)) {
    flags |= POWERED;
    powerGearing = info->GetFloat(Key("power_gearing"), 1);
  }
  rollingCoeff = info->GetFloat(Key("rolling_coeff"), 0);
}

void RWheel::LoadTyreModel(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  relaxLengthLat = info->GetFloat(Key("tire_model.relaxation_length_lat"), 0.91f);
  relaxLengthLong = info->GetFloat(Key("tire_model.relaxation_length_long"), 0.091f);
  dampingSpeed = info->GetFloat(Key("tire_model.damping_speed"), 0);
  dampCoefLat = info->GetFloat(Key("tire_model.damping_coefficient_lat"), 0);
  dampCoefLong = info->GetFloat(Key("tire_model.damping_coefficient_long"), 0);
  dampPredictLat = info->GetFloat(Key("tire_model.damping_predict_lat"), 0.5f);
  dampPredictLong = info->GetFloat(Key("tire_model.damping_predict_long"), 0.06f);

  char sub[256];
  snprintf(sub, sizeof sub, "%s.pacejka", prefix);
  tire.Load(info, sub);
  optimalSlipRatio = info->GetFloat(Key("pacejka.optimal_slipratio"), 0.1f);
  optimalSlipAngle = info->GetFloat(Key("pacejka.optimal_slipangle"), 0.1f);
  tanOptimalSlipAngle =
      (RCTX->debugSwitches2 & RDBG2_FLIP_TAN) ? atanf(optimalSlipAngle) : tanf(optimalSlipAngle);
  maxSlipLength = info->GetFloat(Key("pacejka.max_slip_len"), tuning_.maxSlipLength);

  // The second tyre model exists only if the settings have its section. Its starting values are
  // derived from the pacejka tyre and the relaxation lengths, and its own Load comes last so that
  // the section can override them.
  snprintf(sub, sizeof sub, "%s.tarvik", prefix);
  if (info->PathExists(sub)) {
    tarvik = new PTarvikTire;
    tarvik->kn = tireRate;
    // Must precede the copies to ct and cs below, as it may replace both prediction factors.
    DetermineDamping();
    // DetermineDamping may have left the tyre at its own estimated load; this brings it to 2000 N
    // before the stiffnesses are read.
    EvaluateAtRest(2000);
    tarvik->kt = tire.GetLongitudinalStiffness() * 100;
    tarvik->ct = dampPredictLong;
    tarvik->ks = tire.GetCorneringStiffness();
    tarvik->cs = dampPredictLat;
    // Radius over relaxation length: 0.25 m and 0.091 m give about 2.75. A length near 0 gives 0
    // instead of a division by zero.
    tarvik->relaxation_t = relaxLengthLong > WHEEL_EPS ? radius / relaxLengthLong : 0;
    tarvik->relaxation_s = relaxLengthLat > WHEEL_EPS ? radius / relaxLengthLat : 0;
    tarvik->Load(info, sub);
  }
}

void RWheel::LoadSlipCurve(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  if (RCTX->debugSwitches & RDBG_USE_SLIP2FC) {
    qstring name;
    info->GetString(Key("curves.slip2fc"), name, "");
    slip2fcCurve = new QCurve;
    QInfo file(name.IsEmpty() ? "" : vkFindDataFile(name.GetCString(), car->GetCarDir()));
    if (file.FileExists()) {
      slip2fcCurve->Load(&file, "curve");
    } else {
      // Without a curve file a single point takes the place of the data, so the curve isn't left
      // empty.
      slip2fcCurve->Clear();
      slip2fcCurve->AddPoint(0, 1, 1);
    }
    slip2fcVelocityFactor = info->GetFloat(Key("curves.slip2fc.velocity_factor"), 0);
  }
}

// Sets the inputs first, since Calculate works on what the tyre holds at that moment. With camber
// and slip at 0, only the normal force differs between calls.
void RWheel::EvaluateAtRest(float normalForce) {
  tire.SetCamber(0);
  tire.SetSlipAngle(0);
  tire.SetSlipRatio(0);
  tire.SetNormalForce(normalForce);
  tire.Calculate();
}

void RWheel::CalcCGOffset() {
  const DVector3 s = suspension ? suspension->position : DVector3();
  cgOffset.Set(x + s.x - car->cg.x, y + s.y - car->cg.y, z + s.z - car->cg.z);
  // Horizontal distance only, the height is left out: offsets of 0.8 and 1.5 give 1.7.
  distanceToCG = sqrtf(cgOffset.x * cgOffset.x + cgOffset.z * cgOffset.z);
}

// Runs only if the setting asks for it; otherwise the loaded prediction factors stay. It estimates
// the static load on this wheel, evaluates the tyre there and derives both factors from its
// stiffness.
void RWheel::DetermineDamping() {
  if (!RCTX->info || !RCTX->info->GetInt("dbg_car.auto_damping", 0)) return;
  const float m = car->body ? car->body->mass : 0;
  if (m < 1) qerr("RWheel:DetermineDamping(); very suspicious car body mass of %.2f\n", double(m));
  const float weight = (m + (car->engine ? car->engine->mass : 0)) * 9.80665f;
  float front = 0, rear = 0;
  for (int i = 0; i < car->wheelCount; i++) {
    const RSuspension *s = car->wheel[i] ? car->wheel[i]->suspension : nullptr;
    if (!s) continue;
    // Signed distance along the car, so the rear value is negative and front - rear is the
    // wheelbase. Of several wheels at one end, the last one counts.
    const float d = s->position.z - car->cg.z;
    (d >= 0 ? front : rear) = d;
  }
  const float wheelBase = front - rear;
  if (fabsf(wheelBase) < WHEEL_EPS) {
    qwarn("Wheelbase of '%s' is 0.\n", car->GetShortName());
    return;
  }
  const float sz = suspension ? suspension->position.z : 0;
  // Lever rule: an axle carries weight in proportion to the other axle's distance, and a wheel
  // takes half. With front 1.2, rear -1.4 and 10000 N, a front wheel gets 0.5 * 1.4 / 2.6 * 10000,
  // about 2692 N. Load's later Reset clears this value again.
  load = 0.5f * (sz >= 0 ? fabsf(rear) : fabsf(front)) / wheelBase * weight;
  EvaluateAtRest(load);
  const float total = car->GetTotalMass();
  const float ky = tire.GetCorneringStiffness(), kx = tire.GetLongitudinalStiffness();
  // A stiffness that is not positive would give no real root: keep the loaded factor.
  if (ky > WHEEL_EPS) dampPredictLat = sqrtf(total * relaxLengthLat / ky);
  if (kx > WHEEL_EPS && radius > WHEEL_EPS)
    dampPredictLong = sqrtf(relaxLengthLong * inertia / (kx * radius * radius));
}

// Puts the wheel at rest without touching loaded settings. The suspension's position and warp
// length must be valid, as the centre is placed from them.
void RWheel::Reset() {
  const RSuspension *s = suspension;
  // Uses the warp length, the same length that RSuspension::Reset sets, so wheel and strut agree
  // from the start.
  centre.Set(x + (s ? s->position.x : 0), y + (s ? s->position.y - s->warpLength : 0),
             z + (s ? s->position.z : 0));
  suspVelocity = vertAcceleration = 0;
  steerAngle = rotation = rotV = rotA = 0;
  rotationV = rotationA = 0;
  tanSlipAngle = slipAngle = slipRatio = 0;
  prevLongVelocity = prevLatVelocity = 0;
  slipRatioRelaxed = relaxLong = relaxLat = 0;
  longDirection = 1;
  skidStrip = -1;
  load = 0;
  wheelTorque = rollingTorque = brakeForce = 0;
  force = forceBody = wheelForce = DVector3();
  prevPenetration = penetrationSpeed = 0;
  contactFlags = 0;
  surfaceInfo.Reset();
  SetSteer(0);
  if (tarvik) tarvik->ResetState();
}

// Clamps to the lock, then reverses, then applies the Ackermann factor to one direction. With a
// factor of 1.2, an angle of 0.5 becomes 0.6 while -0.5 stays.
void RWheel::SetSteer(float angle) {
  if (angle > lock)
    angle = lock;
  else if (angle < -lock)
    angle = -lock;
  // Reversed before the Ackermann test, so the factor goes by the direction the wheel really
  // turns.
  if (flags & REVERSE_STEERING) angle = -angle;
  steer = angle;
  // Applied after the clamp, so the result can exceed the lock: 0.7 becomes 0.84 with a factor of
  // 1.2.
  if ((ackerman > 0 && angle > 0) || (ackerman < 0 && angle < 0)) steer = angle * fabsf(ackerman);
}

// Horizontal tyre force over load: 3000 N and 4000 N at a load of 5000 N give 1. An unloaded wheel
// returns 0, which also avoids the division.
float RWheel::GetUsedFriction() const {
  if (load <= 0) return 0;
  return sqrtf(force.x * force.x + force.z * force.z) / load;
}

// Judged against the centre of gravity, not the body's origin; a wheel without suspension counts
// as not front.
bool RWheel::IsFront() const { return suspension && suspension->position.z - car->cg.z > 0; }

// Rotates about the vertical axis by minus the steering angle, so it undoes TireToCar. Below the
// threshold the vector is copied without the sine and cosine.
void RWheel::CarToTire(const DVector3 &in, DVector3 &out) const {
  const float a = -steerAngle;
  if (fabsf(a) < WHEEL_EPS) {
    out = in;
    return;
  }
  const float s = sinf(a), c = cosf(a);
  out.Set(s * in.z + c * in.x, in.y, c * in.z - s * in.x);
}

void RWheel::TireToCar(const DVector3 &in, DVector3 &out) const {
  const float s = sinf(steerAngle), c = cosf(steerAngle);
  // A positive angle swings the tyre's z axis towards the car's +x: at 90 degrees (0,0,1) becomes
  // (1,0,0).
  out.Set(c * in.x + s * in.z, in.y, c * in.z - s * in.x);
}

void RWheel::ConvertCarToTireCoords(const DVector3 &in, DVector3 &out) const {
  CarToTire(in, out);
  qerr("RWheel:ConvertCarToTireCoords NYI");
}

void RWheel::ConvertTireToCarCoords(const DVector3 &in, DVector3 &out) const {
  TireToCar(in, out);
  qerr("RWheel:ConvertTireToCarCoords NYI");
}

// Uses the current steerAngle, so call it after both the angle and the tyre force are settled for
// the step.
void RWheel::CalcForceInCarFrame() { TireToCar(force, forceBody); }

void RWheel::UpdateCentreY() {
  // Follows the strut, so it has to run after the length changes: position.y 0.3 and length 0.5
  // with y = 0 put the centre at -0.2.
  if (suspension) centre.y = suspension->position.y + y - suspension->length;
}

// Takes the point one radius straight below the centre in body space, so the centre must be up to
// date. RSuspension::CalcRollCentre reads the body-space point.
void RWheel::CalcContactPoint() {
  contactPoint.Set(centre.x, centre.y - radius, centre.z);
  car->ConvertBodyToWorldPos(contactPoint, contactPointWorld);
}

// Advances the angle by one step and keeps it from 0 up to one full turn.
void RWheel::UpdateRotation() {
  rotation += rotV * STEP;
  // The wheel's own spin turns it a radian a step at most; an angle or a
  // spin from elsewhere (a master's stream) can be anything, and taking
  // turns off one by one would never end: folded at once, and one that is
  // no number starts again at 0.
  if (!(std::fabs(rotation) < 4 * 6.2831855f))
    rotation = std::isfinite(rotation) ? std::fmod(rotation, 6.2831855f) : 0.0f;
  while (rotation >= 6.2831855f) rotation -= 6.2831855f;
  while (rotation < 0) rotation += 6.2831855f;
}
