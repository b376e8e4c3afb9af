/*
 * Turns the length and speed of one strut into a vertical force on the wheel and the opposite
 * force on the body. Load fills the settings and curve tables, CheckGeometry works on the loaded
 * values and corrects impossible lengths, and Reset puts the strut at its warp length. In a step,
 * CalcForces sums spring, stops, damper and anti-roll bar from `length` and `velocity`, which
 * ApplyWheelMotion updates; the Correct functions change one part and both totals together. The
 * roll centre has its own order: StoreRodEnds, CalcInstantCentre, then CalcRollCentre.
 */
#include "engine/car/rsuspension.h"

#include "engine/car/rcar.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rnumberedname.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkfiles.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/plut.h"
#include "vendax/core/log.h"
#include "vendax/core/qcurve.h"

#include <cmath>
#include <cstring>

namespace {

// One threshold serves lengths, speeds, stiffnesses and the cross product of two directions;
// mostly it keeps a following division finite.
constexpr float SUSP_EPS = 0.00001f;
constexpr int SUSP_CURVE_ENTRIES = 128;
constexpr const char *SUSP_DOC = "tutorial/suspension.htm";

bool LiveRateSlope() { return RCTX->debugSwitches2 & RDBG2_LIVE_RATE_SLOPE; }

} // namespace

RSuspension::RSuspension(RCar *car_, int index_) : car(car_), index(index_) {
  char name[32];
  RNumberedName(name, sizeof name, "suspension", index);
  system = RCarMakeSystem(car, name, car ? car->params : nullptr, &OnSystemParamChange, this);
  // The parameters point at the members themselves, so OnSystemParamChange sees a field that
  // already holds the edited value.
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "caster_offset", "m", &casterOffset, SUSP_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "k", "N/m", &k, SUSP_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "k_factor", "", &kFactor, SUSP_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "damp_factor", "", &damperFactor, SUSP_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "arb_rate", "N/m", &arbRate, SUSP_DOC);
}

RSuspension::~RSuspension() {
  FreeCurves();
  RCarDeleteSystem(car, system);
}

// The force code picks table or formula by testing these pointers, so they must be null once
// deleted. Load calls this first, so a second load neither leaks the old tables nor keeps a curve
// the new settings don't name.
void RSuspension::FreeCurves() {
  delete kTable;
  delete kSlopeTable;
  delete damperTable;
  delete damperSlopeTable;
  kTable = kSlopeTable = damperTable = damperSlopeTable = nullptr;
}

void RSuspension::OnSystemParamChange(PSystemEvent *event) {
  if (event->type != PSystemEvent::PARAMETER_CHANGED) return;
  auto *s = static_cast<RSuspension *>(event->parameter->owner->GetUserData());
  qmsg("susp system param change %s (index %d)\n", event->parameter->name.GetCString(), s->index);
  // The edit is already in the field, so SetKFactor has to run to put 1 back if the new value is
  // refused.
  if (event->parameter->storage == &s->kFactor) s->SetKFactor(s->kFactor);
  if (event->parameter->name == "arb_rate" && s->arbPartner) {
    qmsg("Susp ARB - pass to other suspension (index %d)", s->arbPartner->index);
    // Both ends of the bar need the same rate, or the two forces from CalcForces would no longer
    // cancel.
    s->arbPartner->arbRate = s->arbRate;
  }
}

const char *RSuspension::GetDampFuncName(int f) {
  static const char *const NAMES[DAMP_FUNCS] = {"linear", "exponential", "digressive", "sqrt",
                                                "lut"};
  return f >= 0 && f < DAMP_FUNCS ? NAMES[f] : "damp_func_?";
}

// Returns false when the key names no curve, and the caller then reads plain numbers instead. True
// means that a name was given and both tables now exist, not that a file was read. The pointers
// are overwritten without a delete, so FreeCurves must have run before; it also frees the two
// tables made here.
bool RSuspension::LoadCurve(QInfo *info, const char *key, PLut *&table, PLut *&slope) {
  qstring name;
  info->GetString(key, name, "");
  if (name.IsEmpty()) return false;
  char path[512];
  snprintf(path, sizeof path, "%s/%s", car->GetCarDir(), name.GetCString());
  if (!vkCheckDataName(name.GetCString(), "RSuspension:Load")) path[0] = 0;
  QInfo file(path);
  QCurve curve;
  curve.Load(&file, "curve");
  table = new PLut(SUSP_CURVE_ENTRIES);
  table->CreateFromCurve(&curve);
  slope = table->CreateDerivate();
  return true;
}

bool RSuspension::Load(QInfo *info, const char *prefix) {
  char key[256];
  // The results share one buffer: a second call overwrites the first key, so a key must be used
  // before the next is built.
  auto Key = [&](const char *name) {
    snprintf(key, sizeof key, "%s.%s", prefix, name);
    return key;
  };
  const size_t len = strlen(prefix);
  // The last character of the prefix gives the default side: "susp1" gives n = 1, which is odd, so
  // x defaults to -0.4, while "susp2" gives 0.4.
  const int n = len ? prefix[len - 1] - '0' : 0;
  bool ok = true;

  FreeCurves();
  position.x = info->GetFloat(Key("x"), n & 1 ? -0.4f : 0.4f);
  position.y = info->GetFloat(Key("y"), 0);
  position.z = info->GetFloat(Key("z"), n < 2 ? -1.0f : 1.0f);
  // CalcForces rebuilds position.y from this copy, so the steering offset doesn't build up from
  // step to step.
  basePosition = position;
  rollCentre.x = info->GetFloat(Key("roll_center.x"), 0);
  rollCentre.y = info->GetFloat(Key("roll_center.y"), 0);
  rollCentre.z = info->GetFloat(Key("roll_center.z"), position.z);
  rollCentreLoaded = rollCentre;
  toeChangePerM = info->GetFloat(Key("toe_change_per_m"), 0);
  camberChangePerM = info->GetFloat(Key("camber_change_per_m"), 0);
  camberChangeSteering = info->GetFloat(Key("camber_change_steering"), 0);
  casterAngle = info->GetFloat(Key("caster_angle"), 0);
  casterOffset = info->GetFloat(Key("caster_offset"), 0);
  kingpinAngle = info->GetFloat(Key("kingpin_angle"), 0);
  kingpinOffset = info->GetFloat(Key("kingpin_offset"), 0);
  yChangePerRad = info->GetFloat(Key("susp_y_change_per_rad"), 0);
  antiPitch = info->GetFloat(Key("anti_pitch"), 0);
  restLength = info->GetFloat(Key("restlen"), 0.5f);
  minLength = info->GetFloat(Key("minlen"), 0.1f);
  maxLength = info->GetFloat(Key("maxlen"), 1.0f);
  warpLength = info->GetFloat(Key("warplen"), 0);
  // 0 stands for the middle of the travel: the default lengths 0.1 and 1.0 give 0.55.
  if (warpLength == 0) warpLength = (maxLength + minLength) * 0.5f;

  // With a curve the spring force comes from the table, but k = 1000 still enters the pitch
  // reference and the spring energy.
  if (LoadCurve(info, Key("k_curve"), kTable, kSlopeTable))
    k = 1000;
  else
    k = info->GetFloat(Key("k"), 7500);

  // A refused factor only marks the result; the remaining settings are still read, so the object
  // is filled in either way.
  if (!SetKFactor(info->GetFloat(Key("k_factor"), 1))) {
    qerr("RSuspension:Load(); %s: car '%s' not loaded", Key("k_factor"), car->GetShortName());
    ok = false;
  }

  // Stop lengths are zones inside the travel: with minlen 0.1 and bumpstop_len 0.02 the bump stop
  // acts below a length of 0.12. A length of 0 leaves that stop without force.
  bumpStopLength = info->GetFloat(Key("bumpstop_len"), 0);
  bumpStopK = info->GetFloat(Key("bumpstop_k"), 0);
  bumpStopDamping = info->GetFloat(Key("bumpstop_damping"), 0);
  reboundStopLength = info->GetFloat(Key("reboundstop_len"), 0);
  reboundStopK = info->GetFloat(Key("reboundstop_k"), 0);
  reboundStopDamping = info->GetFloat(Key("reboundstop_damping"), 0);

  // One curve covers both directions, as it is looked up by signed velocity; the rates and limits
  // of the two sides are then not read.
  if (LoadCurve(info, Key("damper_curve"), damperTable, damperSlopeTable)) {
    bumpFunction = reboundFunction = DAMP_LUT;
  } else {
    auto Function = [&](const char *side) {
      char name[32];
      snprintf(name, sizeof name, "%s_function", side);
      const int f = info->GetInt(Key(name), DAMP_LINEAR);
      if (f >= 0 && f < DAMP_FUNCS) return f;
      qwarn("Car %s: %s function %d is unknown", car->GetShortName(), side, f);
      return int(DAMP_LINEAR);
    };
    bumpFunction = Function("bump");
    bumpRate = info->GetFloat(Key("bump_rate"), 2000);
    bumpMax = info->GetFloat(Key("bump_max"), 2000);
    reboundFunction = Function("rebound");
    reboundRate = info->GetFloat(Key("rebound_rate"), 2200);
    reboundMax = info->GetFloat(Key("rebound_max"), 2200);
  }
  damperFactor = info->GetFloat(Key("damper_factor"), 1);

  for (int i = 0; i < RODS; i++) {
    char path[200]; // the rod's keys add ".from" within 256
    snprintf(path, sizeof path, "%s.geometry.rod%d", prefix, i);
    rod[i].Load(info, path);
  }
  if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) {
    position -= car->cgShift;
    // The base must move with the position, or the next CalcForces would bring back the unshifted
    // height.
    basePosition -= car->cgShift;
    rollCentre -= car->cgShift;
  }
  return ok;
}

// A factor other than 1 would scale the spring's slope but not its force, so
// the wheel's implicit step would disagree with the spring: refused, from a car
// file or the parameter tree alike, rather than ending a running engine.
bool RSuspension::SetKFactor(float value) {
  // Set before the test, so a refused value doesn't stay in the field, not even one the parameter
  // tree has just written.
  kFactor = 1;
  if (value == 1) return true;
  qerr("RSuspension:SetKFactor(%g); only 1 is supported (it changes the spring's derivative, "
       "not its force); kept 1",
       double(value));
  return false;
}

// Needs the car's mass, centre of gravity and wheel count, so it belongs after those are known.
// The wheel radius comes from the wheel if one is attached, else from the car's settings. Lengths
// that contradict each other are clamped with a warning; an odd position or a weak spring is only
// reported.
void RSuspension::CheckGeometry() {
  length = restLength < maxLength ? restLength : maxLength;
  float r = 0;
  if (wheel) {
    r = wheel->radius;
  } else if (car->carIni) {
    char key[64];
    snprintf(key, sizeof key, "wheel%d.radius", index);
    r = car->carIni->GetFloat(key, 0);
  }
  const int wheels = car->wheelCount > 0 ? car->wheelCount : 1;
  const float m = car->GetTotalMass() / float(wheels);
  const float g = RCTX->env.gravity;
  // The first term is the static deflection: a 300 kg share at 9.8 m/s^2 on 30000 N/m gives 0.098
  // m. A spring without stiffness counts as no deflection instead of dividing by zero.
  const float h = (k > SUSP_EPS ? g * m / k : 0) + (position.y - restLength) - r;
  // antiPitch blends the height: at 1 the reference lies exactly at the centre of gravity, at 0
  // the whole difference to h is applied.
  pitchReference.Set(car->cg.x, car->cg.y - (h - car->cg.y) * (1 - antiPitch), car->cg.z);

  const char *name = car->GetShortName();
  if (minLength > maxLength) {
    qwarn("Car '%s' suspension%d is bad: minLength>maxLength (%.2f>%.2f)", name, index,
          double(minLength), double(maxLength));
    minLength = maxLength;
  }
  // A table gives force straight from length, without restLength or k, so these checks would mean
  // nothing for it.
  if (!kTable) {
    if (minLength > restLength) {
      qwarn("Car '%s' suspension%d is bad: minLength>restLength (%.2f>%.2f)", name, index,
            double(minLength), double(restLength));
      minLength = restLength;
    }
    const float load = car->GetTotalMass() * 0.25f * g;
    const float deflection = k > SUSP_EPS ? load / k : 0;
    const float space = fabsf(minLength - restLength);
    // Example: 3750 N on k = 7500 needs 0.5 m, but a rest length of 0.5 and a minimum of 0.1 leave
    // 0.4 m, so the warning appears.
    if (space <= deflection) {
      qwarn("Car '%s' suspension %d will bottom out all the time. k=%.fN/m,", name, index,
            double(k));
      qwarn("approx. load = %.2fN, so deflection will be %.2fm.", double(load), double(deflection));
      qwarn("However, there's only %.2fm of bump space (minLen-restLen)", double(space));
    }
  }
  const float x = position.x, z = position.z;
  if (car->wheelCount == 4) {
    if (index == 0 && (x < 0 || z < 0))
      qwarn("Car %s susp0: non-standard position; expected x>0 and z>0", name);
    if (index == 1 && (x > 0 || z < 0))
      qwarn("Car %s susp1: non-standard position; expected x<0 and z>0", name);
    if (index == 2 && (x < 0 || z > 0))
      qwarn("Car %s susp2: non-standard position; expected x>0 and z<0", name);
  } else if (car->wheelCount == 2) {
    if (index == 0 && (x != 0 || z < 0))
      qwarn("Bike %s susp0: non-standard position; expected x=0 and z>0", name);
    if (index == 1 && (x != 0 || z > 0))
      qwarn("Bike %s susp1: non-standard position; expected x=0 and z<0", name);
  }
}

// Recomputes the parts and both totals from the current `length` and `velocity`, so corrections
// made since the last call are dropped.
void RSuspension::CalcForces() {
  const float steerAngle = wheel ? wheel->steerAngle : 0;
  position.y = basePosition.y - steerAngle * yChangePerRad;

  // A compressed spring pushes the wheel down, hence negative: length 0.4, rest 0.5 and k 7500
  // give -750 N. The table holds the push as a positive value and is negated to match.
  springForce = kTable ? -kTable->GetValue(length) : (length - restLength) * k;

  bumpStopForce = 0;
  const float bumpZone = bumpStopLength + minLength;
  if (length < bumpZone) {
    if (bumpStopLength > SUSP_EPS) {
      const float c = bumpZone - length;
      // The force grows with the square of the depth and reaches bumpStopK * bumpStopLength at the
      // full zone. With K = 100000 and a 0.02 m zone, 0.01 m gives 500 N and 0.02 m gives 2000 N.
      // Past minLength it keeps growing.
      bumpStopForce = -c * (bumpStopK * c / bumpStopLength);
      // Damped only while compressing, so the stop doesn't hold the wheel back on its way out.
      if (velocity > 0) bumpStopForce -= bumpStopDamping * velocity;
    }
    // Bottomed out: the tyre's load goes straight into the body.
    if (length <= minLength && wheel) springForce -= wheel->load;
  }

  reboundStopForce = 0;
  if (length > maxLength - reboundStopLength && reboundStopLength > SUSP_EPS) {
    const float d = length - (maxLength - reboundStopLength);
    // The mirror of the bump stop: an overextended strut pulls the wheel up, so the force is
    // positive, and the damping adds to it only while the strut still extends.
    reboundStopForce = d * (reboundStopK * d / reboundStopLength);
    if (velocity < 0) reboundStopForce -= reboundStopDamping * velocity;
  }

  CalcDamperForce();

  // The more compressed side is pushed down: lengths 0.40 and 0.45 at 20000 N/m give -1000 N here
  // and +1000 N at the partner. They cancel only if neither length changes between the two
  // CalcForces calls.
  arbForce = arbPartner ? (length - arbPartner->length) * arbRate : 0;

  const float f = damperForce + springForce + arbForce + bumpStopForce + reboundStopForce;
  bodyForce.Set(0, -f, 0);
  wheelForce.Set(0, f, 0);
}

float RSuspension::CalcDamperForce() {
  // The table is read with the signed velocity and gives the force itself; the laws give a
  // coefficient that is multiplied by the velocity. The minus makes the force oppose the motion in
  // both cases.
  damperForce =
      damperTable ? -damperTable->GetValue(velocity) : -GetDampingCoefficient() * velocity;
  // The factor scales the force here; GetDampingCoefficient and GetDampingSlope return values
  // without it.
  damperForce *= damperFactor;
  return damperForce;
}

// Returns force divided by speed, so the product with velocity gives the law's force: rate*s,
// rate*s^2, rate*s capped at max, or rate*sqrt(s). With rate 2000 and s = 0.25 the sqrt law
// returns 4000, a force of 1000 N. The caller must keep s above zero, as two laws divide by it.
float RSuspension::Coefficient(int func, float rate, float max, float s) {
  switch (func) {
    case DAMP_LINEAR:
      return rate;
    case DAMP_EXPONENTIAL:
      return rate * s;
    case DAMP_DIGRESSIVE:
      return (rate * s < max ? rate * s : max) / s;
    case DAMP_SQRT:
      return rate * sqrtf(s) / s;
    default:
      return 0;
  }
}

// Derivative of the force with respect to speed, not force over speed. For the sqrt law with rate
// 2000 and s = 0.25 it is 2000, half of what Coefficient returns.
float RSuspension::Slope(int func, float rate, float s) {
  switch (func) {
    case DAMP_LINEAR:
    case DAMP_DIGRESSIVE:
      return rate;
    case DAMP_EXPONENTIAL:
      return 2 * rate * s;
    case DAMP_SQRT:
      return rate / (2 * sqrtf(s));
    default:
      return 0;
  }
}

float RSuspension::GetDampingCoefficient() const {
  const float v = velocity;
  // Must come before the laws, which divide by the speed; a strut at rest has no damper force.
  if (fabsf(v) < SUSP_EPS) return 0;
  if (LiveRateSlope()) return bumpRate;
  if (damperSlopeTable) return fabsf(damperSlopeTable->GetValue(v));
  const float s = fabsf(v);
  return v > 0 ? Coefficient(bumpFunction, bumpRate, bumpMax, s)
               : Coefficient(reboundFunction, reboundRate, reboundMax, s);
}

float RSuspension::GetDampingSlope() const {
  const float v = velocity;
  if (LiveRateSlope()) return bumpRate;
  if (damperSlopeTable) return fabsf(damperSlopeTable->GetValue(v));
  // Unlike the coefficient, the slope at rest isn't 0: the side's plain rate stands in, since the
  // sqrt slope would grow without bound here. A velocity of exactly 0 counts as bump.
  if (fabsf(v) < SUSP_EPS) return v < 0 ? reboundRate : bumpRate;
  const float s = fabsf(v);
  return v > 0 ? Slope(bumpFunction, bumpRate, s) : Slope(reboundFunction, reboundRate, s);
}

float RSuspension::GetSpringRate() const {
  return kSlopeTable ? kSlopeTable->GetValue(length * kFactor) : k * kFactor;
}

float RSuspension::GetSpringEnergy() const {
  const float d = length - restLength;
  return 0.5f * k * d * d;
}

float RSuspension::GetWheelEnergy() const {
  return wheel ? 0.5f * wheel->mass * velocity * velocity : 0;
}

// Upward wheel movement shortens the strut: +0.01 m takes 0.50 to 0.49. The length isn't clamped,
// so it can leave the min-max range, where the stop forces in CalcForces push back.
bool RSuspension::ApplyWheelMotion(const DVector3 &displacement, const DVector3 &v) {
  length -= displacement.y;
  velocity = v.y;
  return true;
}

// Changes the part and both totals alike, so GetForce shows the correction at once and wheel and
// body forces stay opposite. It lasts until the next CalcForces.
void RSuspension::CorrectDamperForce(float correction) {
  damperForce += correction;
  wheelForce.y += correction;
  bodyForce.y -= correction;
}

// Corrects this side only; the partner's force needs its own call.
void RSuspension::CorrectARBForce(float correction) {
  arbForce += correction;
  wheelForce.y += correction;
  bodyForce.y -= correction;
}

void RSuspension::Reset() {
  length = warpLength;
  velocity = 0;
  springForce = bumpStopForce = reboundStopForce = damperForce = arbForce = 0;
  antiPitchForce = rollJackingForce = 0;
  ClearForces();
}

void RSuspension::ClearForces() {
  bodyForce = DVector3();
  wheelForce = DVector3();
}

// Base and current position are both scaled because CalcForces derives one from the other. Rates,
// stop lengths and rods keep their values.
void RSuspension::ScaleGeometry(float f) {
  position *= f;
  basePosition *= f;
  restLength *= f;
  minLength *= f;
  maxLength *= f;
  warpLength *= f;
  rollCentre *= f;
  instantCentre *= f;
  pitchReference *= f;
  length *= f;
}

void RSuspension::SaveGeometry(QInfo *info, const char *prefix) const {
  for (int i = 0; i < RODS; i++) {
    char path[200]; // the rod's keys add ".from" within 256
    snprintf(path, sizeof path, "%s.geometry.rod%d", prefix, i);
    rod[i].Save(info, path);
  }
}

// Solves p0 + t*d0 = p1 + u*d1 for t by cross products. For p0 (0,0), d0 (1,1), p1 (2,0), d1
// (0,1): d = -1, t = 2, crossing at (2,2). The lines are unbounded, so t may be negative or above
// 1.
bool RSuspension::IntersectLines2D(const float p0[2], const float d0[2], const float p1[2],
                                   const float d1[2], float out[2]) {
  const float d = d1[0] * d0[1] - d0[0] * d1[1];
  // d also shrinks with the length of the directions, so two very short ones can count as
  // parallel.
  if (fabsf(d) < SUSP_EPS) {
    out[0] = out[1] = 0;
    return false;
  }
  const float t = (d1[0] * (p1[1] - p0[1]) - d1[1] * (p1[0] - p0[0])) / d;
  out[0] = d0[0] * t + p0[0];
  out[1] = d0[1] * t + p0[1];
  return true;
}

// Extends the first two rods in the x-y plane to their crossing. It reads `end`, which Load
// doesn't fill, so StoreRodEnds has to run first. Parallel rods give x = y = 0.
void RSuspension::CalcInstantCentre() {
  const RSuspensionRod &a = rod[0], &b = rod[1];
  const float pa[2] = {a.from[0], a.from[1]}, da[2] = {a.end[0] - a.from[0], a.end[1] - a.from[1]};
  const float pb[2] = {b.from[0], b.from[1]}, db[2] = {b.end[0] - b.from[0], b.end[1] - b.from[1]};
  float out[2];
  IntersectLines2D(pa, da, pb, db, out);
  instantCentre.Set(out[0], out[1], b.end[2]);
}

// Draws the line from the instant centre through the contact point and takes its height at the
// car's centre of gravity. From (-1.2, 0.1) to (0.8, -0.3) with cg.x = 0, t is 0.6 and the height
// -0.14. Needs a current instant centre and contact point; without a wheel the old roll centre
// stays.
void RSuspension::CalcRollCentre() {
  if (!wheel) return;
  const float p0[2] = {instantCentre.x, instantCentre.y};
  const float d0[2] = {wheel->contactPoint.x - instantCentre.x,
                       wheel->contactPoint.y - instantCentre.y};
  const float p1[2] = {car->cg.x, car->cg.y}, d1[2] = {0, -1};
  float out[2];
  IntersectLines2D(p0, d0, p1, d1, out);
  rollCentre.Set(out[0], out[1], 0);
}

void RSuspension::StoreRodEnds() {
  for (RSuspensionRod &r : rod)
    for (int i = 0; i < 3; i++) r.end[i] = r.to[i];
}
