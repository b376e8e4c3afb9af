/*
 * Turns the torque reaching the differential into one acceleration for the input shaft and one for
 * each wheel. In each step ApplyInputTorque collects road, friction and brake torques, has
 * CalcLockingTorque work out the coupling for the type, and then derives the accelerations. The
 * limited-slip types also keep a locked state between steps, set when the wheel speeds would cross
 * and cleared by the torque tests. Load reads the setup, and the parameter callback refreshes the
 * values derived from it.
 */
#include "engine/car/rdifferential.h"

#include "engine/car/rcar.h"
#include "engine/car/rwheel.h"
#include "vaska/params/psystem.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

float Clamp(float v, float limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// -1 when the sign bit is set (-0 too), else +1.
float Sign(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

} // namespace

RDifferential::RDifferential(RCar *car_, int index_) : index(index_), car(car_) {
  SetName("differential");
  char nodeName[32];
  snprintf(nodeName, sizeof nodeName, "differential%d", index);
  // The system gets the addresses of the fields below, so they must outlive it; this object is
  // passed as the user data that OnSystemParamChange casts back.
  system = new PSystem(nodeName, car->params, &OnSystemParamChange, this);
  constexpr const char *doc = "tutorial/differentials.htm";
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "ratio", "", &ratio, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "power_ratio", "", &powerRatio, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "coast_ratio", "", &coastRatio, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "power_angle", "rad", &powerAngle, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "coast_angle", "rad", &coastAngle, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "locking_coeff", "", &lockingCoeff, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "clutch_factor", "", &clutchFactor, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "preload_torque", "Nm", &preload, doc);
  system->AddParameterInt(PSystem::STATIC_TEXTS, "clutches", "", &clutches, doc);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "torque_lock", "Nm", &lockTorque, doc);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "vel_asymmetric", "rad/s", &velAsymmetric, doc);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "torque_bias_ratio", "", &torqueBiasRatio, doc);
  Reset();
}

RDifferential::~RDifferential() { delete system; }

// Clears only the running state; the setup read by Load stays, and a locked limited-slip unit
// opens.
void RDifferential::Reset() {
  flags = 0;
  torqueIn = lockTorque = velAsymmetric = 0;
  sideTorque[0] = sideTorque[1] = brakeTorque[0] = brakeTorque[1] = 0;
  wheelInertia[0] = wheelInertia[1] = 0;
  torqueBiasRatio = 1;
  lockoutMask = 0;
  locked = false;
  inputAcc = diffAcc = avgVelocity = 0;
  outputAcc[0] = outputAcc[1] = 0;
  RDriveLineComp::Reset();
}

bool RDifferential::LoadState(QFile *f) {
  RDriveLineComp::LoadState(f);
  f->Read(&avgVelocity, sizeof avgVelocity);
  f->Read(&lockoutMask, sizeof lockoutMask);
  return true;
}

bool RDifferential::SaveState(QFile *f) {
  RDriveLineComp::SaveState(f);
  f->Write(&avgVelocity, sizeof avgVelocity);
  f->Write(&lockoutMask, sizeof lockoutMask);
  return true;
}

void RDifferential::Integrate() {
  if (!engine || !wheel[0] || !wheel[1]) return;
  // This override doesn't call the base version, so the recursion down the tree ends here. The
  // mean is what ApplyInputTorque uses to choose the direction of friction.
  avgVelocity = (wheel[1]->GetRotationV() + wheel[0]->GetRotationV()) * 0.5f;
}

void RDifferential::ApplyInputTorque(float torque, float inputInertia) {
  if (!engine || !wheel[0] || !wheel[1]) return;
  torqueIn = torque;
  for (int n = 0; n < 2; n++) {
    wheelInertia[n] = wheel[n]->GetInertia();
    // The road's longitudinal force acts back on the wheel at its radius, hence the minus sign.
    sideTorque[n] = -(wheel[n]->force.z * wheel[n]->radius);
  }
  // Friction opposes the rotation and is split evenly between the sides. The dead band around zero
  // keeps it from flipping sign at standstill.
  frictionTorque = avgVelocity > 0.01f ? -friction : avgVelocity < -0.01f ? friction : 0;
  sideTorque[0] += frictionTorque * 0.5f;
  sideTorque[1] += frictionTorque * 0.5f;
  brakeTorque[0] = wheel[0]->wheelTorque;
  brakeTorque[1] = wheel[1]->wheelTorque;
  // Must come after the side and brake torques are filled in, since the bias ratio and the locking
  // torque are computed from them.
  CalcLockingTorque();

  const float inertia = wheelInertia[0] + wheelInertia[1];
  const float total = inertia + inputInertia;
  const float a = brakeTorque[0] + sideTorque[0];
  const float b = sideTorque[1] + brakeTorque[1];
  const float sum = a + b + torqueIn;
  // A positive d speeds up wheel 1 and slows wheel 0 by the same amount. For LOCKED it is zero, so
  // both wheels get the input acceleration.
  const float d = type == LOCKED ? 0 : b - a + lockTorque;
  diffAcc = d / inertia;

  // A viscous coupling never drives the speed difference past zero in one step.
  if (type == VISCOUS && fabsf(velAsymmetric) > 0.01f) {
    // The wheels move in opposite directions, so each may close only half the gap. With a gap of
    // 4, h is 2; a dv of -3 is cut to -2, wheel 1 loses 2, wheel 0 gains 2 and the gap ends at 0.
    const float dv = diffAcc * STEP, h = velAsymmetric * 0.5f;
    if (dv > 0 && velAsymmetric < 0 && dv > -h)
      diffAcc = fabsf(h) / STEP;
    else if (dv <= 0 && velAsymmetric > 0 && dv < -h)
      diffAcc = -h / STEP;
  }

  inputAcc = Clamp(sum / total, MAX_ACC);
  outputAcc[1] = Clamp(inputAcc + diffAcc, MAX_ACC);
  outputAcc[0] = Clamp(inputAcc - diffAcc, MAX_ACC);

  if ((type == SALISBURY || type == LSD) && !locked) {
    const float speed0 = child[0] ? child[0]->rotationV : 0;
    const float speed1 = child[1] ? child[1]->rotationV : 0;
    const float before = speed0 - speed1;
    // Looks one step ahead. With speeds of 10 and 9.9, accelerations of -200 and 200 and a 1 ms
    // step, the difference goes from 0.1 to -0.3, so the wheels would pass each other and the unit
    // locks.
    const float after = (speed0 + outputAcc[0] * STEP) - (speed1 + outputAcc[1] * STEP);
    if (Sign(before) != Sign(after)) locked = true;
  }
}

void RDifferential::CalcLockingTorque() {
  CalcTorqueBiasRatio();
  switch (type) {
    case FREE:
    case LOCKED:
      lockTorque = 0;
      break;
    case VISCOUS:
      velAsymmetric = wheel[1]->GetRotationV() - wheel[0]->GetRotationV();
      // The torque grows with the speed gap and acts against it, slowing whichever wheel is
      // faster.
      lockTorque = -lockingCoeff * velAsymmetric;
      break;
    case SALISBURY:
    case LSD:
      CalcPowerCoastLocking();
      break;
    default: // told once by the load, not every step
      lockTorque = 0;
  }
}

void RDifferential::CalcTorqueBiasRatio() {
  // The ratio is folded to 1 or more whichever side is larger: 300 to 100 and 100 to 300 both give
  // 3. Opposite signs give -1, which releases a lock, and a nearly zero side 1 gives 1.
  float r = fabsf(sideTorque[1]) > 0.00001f ? sideTorque[0] / sideTorque[1] : 1;
  if (r < 0)
    r = -1;
  else if (r < 1)
    r = 1 / r;
  torqueBiasRatio = r;
}

void RDifferential::CalcPowerCoastLocking() {
  const float a = brakeTorque[0] + sideTorque[0];
  const float b = brakeTorque[1] + sideTorque[1];
  float c;
  // The sign of the total torque, not the throttle, decides between the power and coast ratios.
  if (a + b + torqueIn > 0) {
    c = powerRatio;
    flags |= POWER;
  } else {
    c = coastRatio;
    flags &= ~POWER;
  }
  CalcLimitedSlipTorque(a, b, c);
}

void RDifferential::CalcLimitedSlipTorque(float a, float b, float c) {
  if (locked) {
    // This cancels b - a in ApplyInputTorque, so both wheels accelerate alike. A release on the
    // next line therefore takes effect only in the following step.
    lockTorque = a - b;
    if (torqueBiasRatio < 0 || (fabsf(a - b) > preload && c < torqueBiasRatio)) locked = false;
    return;
  }
  // The smaller torque sets the limit. With a = 100, b = 300, c = 2 and a preload of 30, g is
  // max(30, 50) = 50 and the lock torque is 100 in size, negative when wheel 1 is the faster.
  const float m = fabsf(b) > fabsf(a) ? a : b;
  const float g = std::fmax(preload, 0.5f * fabsf(m * c - m));
  lockTorque = wheel[1]->GetRotationV() > wheel[0]->GetRotationV() ? -2 * g : 2 * g;
}

void RDifferential::CalcSalisburyRatios() {
  if (type != SALISBURY) return;
  // Two clutches give k = 5; with a factor of 1 and a power angle of 60 degrees the power ratio is
  // 0.5 * 5 = 2.5. The angles must already be in radians.
  const float k = 2.0f * float(clutches) + 1;
  powerRatio = cosf(powerAngle) * k * clutchFactor;
  coastRatio = cosf(coastAngle) * k * clutchFactor;
}

const char *RDifferential::GetTypeName() const {
  switch (type) {
    case FREE:
      return "Free";
    case VISCOUS:
      return "Viscous";
    case SALISBURY:
      return "Salisbury";
    case LSD:
      // Equal ratios are tested first, so two ratios of 1 count as 2-way.
      if (fabsf(coastRatio - powerRatio) < 0.00001f) return "LSD 2-way";
      return coastRatio <= 1 ? "LSD 1-way" : "LSD 1.5-way";
    case LOCKED:
      return "Locked";
  }
  return "<unknown_diff_type>";
}

bool RDifferential::Load(QInfo *info, const char *prefix) {
  char key[256];
  // Each call overwrites the one shared buffer, so a key is valid only until the next call. The
  // ratio lookup and the warning further down reuse the last key built.
  auto Key = [&](const char *name) {
    snprintf(key, sizeof key, "%s.%s", prefix, name);
    return key;
  };
  type = info->GetInt(Key("type"), 0);
  // An unknown type is kept, and then behaves like FREE because its locking torque is 0.
  if (type < FREE || type > LOCKED) qwarn("RDifferential:CalcLockingTorque(); unknown diff type");
  float r;
  if (info->PathExists(Key("ratio"))) {
    r = info->GetFloat(key, 0);
  } else {
    qwarn("No differential ratio in car.ini; using gearbox.end_ratio instead");
    qwarn("(this is obsolete; use differential.diff<x>.ratio from now on)");
    r = info->GetFloat("gearbox.end_ratio", 0);
  }
  SetRatio(r);
  inertia = info->GetFloat(Key("inertia"), 0);
  friction = info->GetFloat(Key("friction"), 0);
  output[0] = info->GetInt(Key("output0"), 2);
  output[1] = info->GetInt(Key("output1"), 3);
  if (type == VISCOUS) lockingCoeff = info->GetFloat(Key("locking_coeff"), 0);
  if (type == SALISBURY) {
    powerAngle = info->GetFloat(Key("power_angle"), 60) / 57.29578f;
    coastAngle = info->GetFloat(Key("coast_angle"), 30) / 57.29578f;
    clutches = info->GetInt(Key("clutches"), 0);
    clutchFactor = info->GetFloat(Key("clutch_factor"), 1);
  }
  if (type == SALISBURY || type == LSD) preload = info->GetFloat(Key("preload"), 0);
  if (type == LSD) {
    for (float *value : {&powerRatio, &coastRatio}) {
      const char *name = value == &powerRatio ? "power_ratio" : "coast_ratio";
      *value = info->GetFloat(Key(name), 1);
      // At a ratio of 1 the torque-dependent part of the lock vanishes and only the preload
      // remains.
      if (*value < 1) {
        qwarn("%s=%.2f; diff ratios should never get below 1.0 - unrealistic (using 1.0)", key,
              double(*value));
        *value = 1;
      }
    }
  }
  // Has to follow the reads above, as it needs the angles, clutches and factor.
  CalcSalisburyRatios();
  return true;
}

void RDifferential::OnSystemParamChange(PSystemEvent *event) {
  if (event->type != PSystemEvent::PARAMETER_CHANGED) return;
  auto *d = static_cast<RDifferential *>(event->parameter->owner->GetUserData());
  const char *name = event->parameter->name.GetCString();
  qmsg("Differential system param change %s\n", name);
  if (!strcmp(name, "ratio")) {
    qmsg("diff ratio changed\n");
    // Assigning the ratio again refreshes invRatio and replaces a value near zero by 1.
    d->SetRatio(d->ratio);
  }
  // For SALISBURY this overwrites a directly edited power or coast ratio with the computed one.
  d->CalcSalisburyRatios();
}
