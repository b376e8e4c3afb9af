// The wheel's share of the 1 ms step: contact, load, slips, tyre forces,
// brake and rolling torques, jacking, then spin and vertical integration.
// Runs 1000 times a second per wheel: no allocation, no I/O, no locks.
//
//   EvaluateTire   contact ray, CalcCamberAndAxes, CalcLoad, slips, CalcTireForces
//                  (a car's four tyres evaluated side by side: EvaluateTires)
//   CalcForces     brake, rolling, grip, viscosity, weight, jacking, friction circle, Mz
//   PreIntegrate   rotA, forceBody, vertAcceleration
//   Integrate      brake heat, spin, CorrectDamperForce, LimitARBForce, vertical step
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vaska/tyres/ptarviktire.h"
#include "vaska/tyres/rpacejkaquad.h"
#include "vendax/core/qcurve.h"

#include <cmath>

namespace {

constexpr float STEP_EPS = 0.00001f;
// CalcLoad's factor 1000 and Integrate's 0.0005 are written for a step of 0.001, so they have to
// change together with it.
constexpr float STEP_H = RDriveLineComp::STEP;
constexpr float STEP_TWO_PI = 6.2831855f;
constexpr float STEP_PI = 3.14159265f;
// A car flag no part sets today: the wheels then keep their state.
constexpr uint32_t RCAR_WHEELS_FROZEN = 0x10000;

// RDBG_ bits live in debugSwitches and RDBG2_ bits in debugSwitches2; passing a bit to the wrong
// helper tests an unrelated switch.
bool StepSwitch(uint32_t bit) { return RCTX->debugSwitches & bit; }
bool StepSwitch2(uint32_t bit) { return RCTX->debugSwitches2 & bit; }

// With dbg_car.flip_tan tan and atan swap places in the slip-angle formulas.
float SlipTan(float x) { return StepSwitch2(RDBG2_FLIP_TAN) ? atanf(x) : tanf(x); }
float SlipAtan(float x) { return StepSwitch2(RDBG2_FLIP_TAN) ? tanf(x) : atanf(x); }

// Decides whether BeginEvaluateTire refreshes slipLength. UsesSlipLength lists the same methods,
// and if the lists drift apart the tyre works with an old value.
bool FrictionMethodUsesSlipLength(int m) { return m == 3 || m == 4 || m == 6; }

// Without a body the speed counts as 0, so the standstill rules apply.
float StepBodySpeedSquared(const RCar *car) {
  return car->body ? car->body->velocity.LengthSquared() : 0;
}

} // namespace

void RWheel::EvaluateTire() {
  // A false result skips only the tyre formula; EndEvaluateTire still has to run, as it clears the
  // forces of a wheel in the air.
  if (BeginEvaluateTire()) tire.Calculate();
  EndEvaluateTire();
}

void RWheel::EvaluateTires(RWheel *const *wheels, int count, RPacejkaQuad *quad) {
  if (!quad || count != 4) {
    for (int i = 0; i < count; i++) wheels[i]->EvaluateTire();
    return;
  }
  // Nothing a wheel does before its tyre's evaluation reads another wheel,
  // and nothing after it is read by another wheel before the suspensions.
  bool evaluate[4];
  int evaluated = 0;
  // Every wheel has to pass through BeginEvaluateTire; the sum then counts those whose tyre needs
  // evaluating.
  for (int i = 0; i < 4; i++) evaluated += evaluate[i] = wheels[i]->BeginEvaluateTire();
  if (evaluated >= 3) {
    // Three tyres side by side still cost less than three alone.
    RPacejka *const tyres[4] = {&wheels[0]->tire, &wheels[1]->tire, &wheels[2]->tire,
                                &wheels[3]->tire};
    // One bit for each tyre to evaluate: wheels 0, 1 and 3 give 1 + 2 + 8 = 11.
    unsigned lanes = 0;
    for (int i = 0; i < 4; i++)
      if (evaluate[i]) lanes |= 1u << i;
    quad->Calculate(tyres, lanes);
  } else {
    for (int i = 0; i < 4; i++)
      if (evaluate[i]) wheels[i]->tire.Calculate();
  }
  for (int i = 0; i < 4; i++) wheels[i]->EndEvaluateTire();
}

bool RWheel::BeginEvaluateTire() {
  wheelForce = force = DVector3();
  viscousForce = DVector3();
  const RSuspension *s = suspension;
  // Suspension travel steers the wheel a little: 0.05 beyond the rest length at 0.2 per metre
  // takes 0.01 off the angle.
  steerAngle = steer + toe - (s ? (s->length - s->restLength) * s->toeChangePerM : 0);

  CalcContactPoint();
  DVector3 up;
  car->ConvertBodyToWorldDir(DVector3(0, 1, 0), up);
  // The ray starts one unit above the tyre's lowest point and runs two units down, so it still
  // meets the ground when the tyre has sunk into it.
  const DVector3 origin = contactPointWorld + up;
  const DVector3 direction = up * -2.0f;
  const bool hit = RCTX->QuerySurface(origin, direction, &surfaceInfo);
  if (!hit) {
    // No ground: the segment's end, a metre below the tyre.
    surfaceInfo.position = origin + direction;
    surfaceInfo.normal = up;
  }
  // Runs ahead of CalcLoad, which adds the new bumpOffset, but still fades with the contact
  // velocity of the previous step.
  if (RCTX->HasTrackView()) CalcRoadNoise();
  if (hit && surfaceInfo.surface && surfaceInfo.surface->gripDeclineDriveline > 0)
    surfaceInfo.longGrip *=
        1 - surfaceInfo.surface->gripDeclineDriveline * fabsf(car->GetAILineDelta());

  // Measured along the body's down direction: ground 0.02 below the tyre gives 0.02, a tyre 0.01
  // deep in the ground gives -0.01.
  const float distance = (surfaceInfo.position - contactPointWorld).Dot(up * -1.0f);
  surfaceInfo.contact = distance;
  surfaceInfo.contactPoint = contactPointWorld - up * (distance * 0.5f);

  // Needs the normal found above. CalcLoad sets the contact flag only afterwards, so the camber
  // here still sees the previous step's contact, while the slips below see the new one.
  CalcCamberAndAxes();
  CalcLoad();
  // A network car gets its load and axes here, but no slips and no tyre forces.
  if (car->IsNetworkCar()) return false;
  CalcSlipAngle();
  CalcSlipRatio();
  CalcRoadCamber();
  if (FrictionMethodUsesSlipLength(tuning_.frictionCircleMethod)) {
    // Both slips are measured against their optimum. A tangent of 0.05 with an optimum of 0.1
    // gives 0.5, a ratio of 0.12 with 0.1 gives 1.2, and together the length is 1.3.
    normSlipAngle = tanSlipAngle / tanOptimalSlipAngle;
    normSlipRatio = slipRatio / optimalSlipRatio;
    slipLength = sqrtf(normSlipAngle * normSlipAngle + normSlipRatio * normSlipRatio);
  }
  CalcSlipVelocity();
  return SetTireInputs();
}

void RWheel::EndEvaluateTire() {
  if (car->IsNetworkCar()) return;
  ApplyTireForces();
  StepTarvik();
}

void RWheel::CalcRoadNoise() {
  const RSurfaceType *surface = surfaceInfo.surface;
  float value = 0;
  if (!surface) {
    value = 0;
  } else if (surface->type == RSurfaceType::KERB) {
    // A kerb shakes the tyre with the car's own kerb wave.
    value = surface->roadNoise * car->kerbLevel;
  } else if (surface->roadNoise > 0 && !car->TestFlags(RCAR_AI | RCAR_NETWORK)) {
    // The surface's noise over the contact's ground position.
    value = surface->roadNoise *
            surface->noise.generator.Evaluate(contactPointWorld.x, contactPointWorld.z);
  }
  // Fades the noise out towards standstill: with a factor of 1 it is complete from a speed of
  // about 3.3. A wheel in the air has no contact velocity and so no noise.
  const float fade = contactVelocityTire.Length() * 0.3f * tuning_.roadNoiseFactor;
  if (fade < 1) value *= fade;
  roadNoise = value;
  bumpOffset = noiseFilter.Step(value);
}

void RWheel::CalcCamberAndAxes() {
  const RSuspension *s = suspension;
  if (StepSwitch(RDBG_NO_CAMBER))
    camberAngle = roadCamber = 0;
  else if (!IsInContact())
    roadCamber = camber;
  suspCamber = camber + (s ? (s->length - s->restLength) * s->camberChangePerM : 0);
  if ((flags & STEERING) && s) suspCamber += s->camberChangeSteering * steerAngle;
  // suspCamber has one sign convention for both sides; wheels at positive x mirror it to get the
  // tilt in body axes.
  camberAngle = s && s->position.x > 0 ? -suspCamber : suspCamber;

  axis.Set(cosf(steerAngle) * cosf(camberAngle), sinf(camberAngle), -sinf(steerAngle));
  // With both steer and camber the three parts do not make a unit vector, and the axes and angles
  // taken from it need one.
  axis.Normalize();
  car->ConvertBodyToWorldDir(axis, axisWorld);
  const DVector3 &n = surfaceInfo.normal;
  // Axle cross normal gives a forward direction lying in the ground plane, even when the wheel is
  // cambered or the road is banked.
  forwardGround.Cross(axisWorld, n);
  forwardGround.Normalize();
  lateralGround.Cross(n, forwardGround);
}

void RWheel::CalcLoad() {
  // Negative means the tyre is pressed into the ground; the road noise shifts the surface up or
  // down.
  float pen = surfaceInfo.contact + bumpOffset;
  if (StepSwitch(RDBG_NO_WHEEL_ROAD)) pen = 0.1f;
  if (pen < -tuning_.maxTirePenetration) pen = -tuning_.maxTirePenetration;
  penetrationSpeed = (pen - prevPenetration) * 1000;
  prevPenetration = pen;

  const float spin = fabsf(rotV);
  // Blends from low-speed to normal damping as the wheel spins up: with 2500, 500 and a threshold
  // of 5, a spin of 2 gives 2500 - 2000 * 2 / 5 = 1700.
  const float c =
      tireDampingThreshold > spin
          ? tireDampingLowSpeed + (tireDamping - tireDampingLowSpeed) * spin / tireDampingThreshold
          : tireDamping;
  float f = 0;
  if (pen < 0) {
    contactFlags |= CONTACT;
    // Sinking in makes penetrationSpeed negative and adds force: 0.01 deep at a rate of 200000
    // gives 2000, and sinking at 0.1 with damping 500 adds 50. A fast rebound could turn the sum
    // negative, but a tyre cannot pull on the road, so it stops at 0.
    f = -pen * tireRate - c * penetrationSpeed;
    if (f < 0) f = 0;
  } else {
    contactFlags &= ~CONTACT;
  }
  if (f > tuning_.maxForce) f = tuning_.maxForce;

  DVector3 up;
  car->ConvertBodyToWorldDir(DVector3(0, 1, 0), up);
  loadVector = surfaceInfo.normal * f;
  // The part of the load along the body's up axis goes into load; loadResidual keeps the rest,
  // which appears when the body is tilted against the ground.
  load = loadVector.Dot(up);
  bodyLoad.Set(0, load, 0);
  DVector3 bodyLoadWorld;
  car->ConvertBodyToWorldDir(bodyLoad, bodyLoadWorld);
  loadResidual = loadVector - bodyLoadWorld;
  effectiveRadius = radius;
}

void RWheel::CalcSlipAngle() {
  if (!IsInContact() || StepSwitch(RDBG_NO_SA)) {
    slipAngle = tanSlipAngle = relaxLat = 0;
    contactVelocity = contactVelocityTire = DVector3();
    return;
  }
  // Taken at the height of the centre of gravity, where roll and pitch rates do not show up as
  // sideways or forward motion of the contact.
  const DVector3 p = suspension
                         ? DVector3(suspension->position.x, car->cg.y, suspension->position.z)
                         : DVector3(centre.x, car->cg.y, centre.z);
  contactVelocity = car->body ? car->body->CalcVelForBodyPos(p) : DVector3();
  CarToTire(contactVelocity, contactVelocityTire);
  const float vLat = contactVelocityTire.x, vLong = contactVelocityTire.z;
  const float L = relaxLengthLat;

  // Once a step covers more than half the relaxation length, the integration below would become
  // too coarse, so the angle is taken directly from the velocities. With 0.91 that is above a
  // speed of 455.
  if (vLong * STEP_H / L > 0.5f) {
    slipAngle = atan2f(vLat, vLong);
    if (slipAngle > STEP_PI)
      slipAngle -= STEP_TWO_PI;
    else if (slipAngle < -STEP_PI)
      slipAngle += STEP_TWO_PI;
    tanSlipAngle = SlipTan(slipAngle);
    relaxLat = 0;
    return;
  }
  if ((vLat < 0) != (prevLatVelocity < 0)) relaxLat *= tuning_.dampSrReversal;
  prevLatVelocity = vLat;
  // Settles where the rate is 0, at vLat / |vLong|: 1 sideways at 20 forward ends at 0.05. It also
  // stays finite at standstill, where that quotient does not.
  const float rate = vLat / L - fabsf(vLong) / L * relaxLat;
  relaxLat += rate * STEP_H;
  float t = relaxLat;
  // Near standstill the rate is added as a lead that damps rocking; relaxLat itself is left
  // unchanged.
  if (fabsf(vLong) < 1 && fabsf(vLat) < 1) t += rate * dampPredictLat;
  const float m = tuning_.maxTanSlipAngle;
  tanSlipAngle = t > m ? m : t < -m ? -m : t;
  slipAngle = SlipAtan(tanSlipAngle);
  if (FrictionMethodUsesSlipLength(tuning_.frictionCircleMethod)) tanSlipAngle = SlipTan(slipAngle);
}

void RWheel::CalcSlipRatio() {
  if (!IsInContact()) {
    slipRatio = slipRatioRelaxed = relaxLong = 0;
    return;
  }
  const float vLong = contactVelocityTire.z;
  const float L = relaxLengthLong;
  // The same switch as for the slip angle, but with the shorter length of 0.091 it takes effect
  // above 45.5.
  if (vLong * STEP_H / L > 0.5f) {
    slipRatio = rotV * effectiveRadius / vLong - 1;
    return;
  }
  // Slip is counted along the direction of travel, so a change of direction flips the sign of the
  // stored value as well as scaling it.
  if ((vLong < 0) != (prevLongVelocity < 0)) relaxLong *= -tuning_.dampSrReversal;
  prevLongVelocity = vLong;
  // Spinning faster than the car moves gives a positive slip ratio in both directions; CalcForces
  // multiplies by longDirection to point the force the right way.
  longDirection = vLong >= 0 ? 1.0f : -1.0f;
  // The stored slip has the opposite sign to the ratio: 10 forward with a tread speed of 11
  // settles at -0.1, and slipRatio becomes 0.1.
  const float rate = vLong >= 0 ? (vLong - rotV * radius) / L - (vLong / L) * relaxLong
                                : (rotV * radius - vLong) / L + (vLong / L) * relaxLong;
  relaxLong += STEP_H * rate;
  slipRatioRelaxed = relaxLong > 1.5f ? 1.5f : relaxLong < -1.5f ? -1.5f : relaxLong;
  slipRatio = -slipRatioRelaxed;
}

void RWheel::CalcRoadCamber() {
  if (StepSwitch(RDBG_NO_CAMBER) || !IsInContact()) return;
  // The cosine between normal and axle is the sine of the wheel's tilt against the road. Rounding
  // beyond 1 would make asinf return NaN, so such values count as 0.
  const float s = surfaceInfo.normal.Dot(axisWorld);
  const float a = s >= -1 && s <= 1 ? asinf(s) : 0;
  camberAngle = a;
  roadCamber = suspension && suspension->position.x > 0 ? -a : a;
  const float m = tuning_.maxCamber;
  roadCamber = roadCamber > m ? m : roadCamber < -m ? -m : roadCamber;
}

void RWheel::CalcSlipVelocity() {
  DVector3 rolling;
  TireToCar(DVector3(0, 0, rotV * radius), rolling);
  // Zero when the wheel rolls freely; it points forward when the tread outruns the ground.
  slipVelocity = rolling - contactVelocity;
  slipSpeed = slipVelocity.Length();
  slip2fcScale = 1;
  if (StepSwitch(RDBG_USE_SLIP2FC) && slip2fcCurve) {
    // A factor of 0 would divide by nothing: the slip speed is used as it is.
    const float v = slip2fcVelocityFactor != 0 ? slipSpeed / slip2fcVelocityFactor : slipSpeed;
    slip2fcScale = slip2fcCurve->GetValue(v);
  }
}

void RWheel::CalcTireForces() {
  if (SetTireInputs()) tire.Calculate();
  ApplyTireForces();
}

// The friction circle methods 3, 4 and 6 work on the slip length, except
// for the Magic Formula 5.2 and 6.1 tyres.
bool RWheel::UsesSlipLength() const {
  const int model = tire.GetModel();
  const int method = tuning_.frictionCircleMethod;
  return model != RPacejka::MF52 && model != RPacejka::MF61 &&
         (method == 3 || method == 4 || method == 6);
}

bool RWheel::SetTireInputs() {
  if (!IsInContact()) return false;
  float n = load;
  if (StepSwitch(RDBG_SUSP_AS_LOAD)) n = suspension ? suspension->GetForce() : 0;
  const float v2 = contactVelocityTire.LengthSquared();
  // Below a speed of 1 the camber fades with the square of the speed: at 0.5 a quarter is left, at
  // rest none.
  tire.SetCamber(v2 < 1 ? v2 * camberAngle : camberAngle);
  float sa = -slipAngle, sr = slipRatio;
  if (UsesSlipLength() && slipLength < STEP_EPS) {
    sa = sr = 0;
  } else if (UsesSlipLength() && tuning_.frictionCircleMethod != 4) {
    // Both curves are read at the full combined slip: a length of 1.3 with optima of 0.1 asks for
    // 0.13 on each axis. ApplyTireForces then hands each force its share.
    sa = slipAngle < 0 ? slipLength * optimalSlipAngle : -slipLength * optimalSlipAngle;
    sr = slipRatio < 0 ? -slipLength * optimalSlipRatio : slipLength * optimalSlipRatio;
  }
  tire.SetSlipAngle(sa);
  tire.SetSlipRatio(sr);
  tire.SetNormalForce(n);
  return true;
}

void RWheel::ApplyTireForces() {
  if (!IsInContact()) {
    // Nothing touches: a coefficient set with a force offset must not push.
    tire.fx = tire.fy = tire.mz = 0;
    force.x = force.z = 0;
    return;
  }
  const float s2 = StepBodySpeedSquared(car);
  const int method = tuning_.frictionCircleMethod;
  // The length test also keeps the divisions below away from zero.
  if (!UsesSlipLength() || slipLength < STEP_EPS) {
    // The forces as the tyre gives them.
  } else if (method == 4) {
    if (slipLength > maxSlipLength) slipLength = maxSlipLength;
    const float a = fminf(fabsf(tanSlipAngle) / (tanOptimalSlipAngle * slipLength), 1);
    tire.fy *= a;
    tire.mz *= a;
    tire.fx *= fminf(fabsf(slipRatio) / (slipLength * optimalSlipRatio), 1);
  } else if (method == 3) {
    // Capping the length can raise a share above 1, so the forces are scaled only when the share
    // is smaller.
    if (slipLength > maxSlipLength) slipLength = maxSlipLength;
    const float a = fabsf(tanSlipAngle) / (tanOptimalSlipAngle * slipLength);
    if (a < 1) {
      tire.fy *= a;
      tire.mz *= a;
    }
    const float b = fabsf(slipRatio) / (slipLength * optimalSlipRatio);
    if (b < 1) tire.fx *= b;
  } else {
    // Splits the forces by each slip's share of the length: 0.5 and 1.2 out of 1.3 give 0.38 and
    // 0.92, whose squares add up to 1.
    const float a = fabsf(normSlipAngle) / slipLength;
    tire.fy *= a;
    tire.mz *= a;
    tire.fx *= fabsf(normSlipRatio) / slipLength;
  }
  if (s2 < 1) tire.mz *= s2;

  const RSurfaceType *surface = surfaceInfo.surface;
  if (surface && surface->gripFactor != 1) {
    const float g = surface->gripFactor;
    tire.fx *= g;
    tire.fy *= g;
    tire.mz *= g;
    // The peaks shrink with the forces, so the ratios ApplyFrictionCircle forms do not change with
    // the surface.
    tire.peakFx *= g;
    tire.peakFy *= g;
  }
  force.x = tire.fy;
  force.z = tire.fx;
}

void RWheel::StepTarvik() {
  if (!tarvik) return;
  DVector3 s;
  CarToTire(slipVelocity, s);
  const float deflection = surfaceInfo.contact < 0 ? surfaceInfo.contact : 0;
  tarvik->SetInputs({deflection, -s.z, s.x, rotationV, radius});
  tarvik->Step(STEP_H);
  // Replaces the load from CalcLoad, so this has to come after it; CalcForces picks up the tyre's
  // other two forces.
  load = -tarvik->normalForce;
  bodyLoad.Set(0, load, 0);
  force.x = force.z = 0;
}

void RWheel::CalcForces() {
  force.z = tarvik ? tarvik->longForce : tire.fx * slip2fcScale * longDirection;

  CalcBrakeForce();
  CalcRollingTorque();

  force.x = tarvik ? tarvik->latForce : tire.fy * slip2fcScale;
  if (StepSwitch(RDBG_NO_LATERAL_FORCES)) tire.fy = force.x = 0;

  ApplyGrip();

  // Kept after grip but before the friction circle and lock adjustment: jacking, wheelForce and
  // steering torque use these, while the spin and forceBody use the adjusted force.
  const float fx = force.z, fy = force.x;
  CalcWheelForce(fx, fy);
  ApplyFrictionCircle();
  ApplyLockAdjust();
  CalcSteerTorque(fx, fy);
}

void RWheel::CalcBrakeForce() {
  float b = car->GetBrakes();
  if (car->TestFlags(RCAR_ABS)) b = fminf(b * car->absBrakingFactor, 1);
  float brake = b * maxBraking;
  if ((flags & HANDBRAKE) && car->driveLine)
    brake += car->driveLine->GetHandbrake() * maxHandbrakeTorque;
  brake *= brakingFactor;
  // A smooth sign of the spin: about 0.2 at rotV 0.1 and nearly 1 at 2. A full torque at tiny
  // speeds would throw the wheel back and forth across zero.
  float r = tanhf(2 * rotV);
  const float m = tuning_.maxBrakeReduction;
  const float s2 = StepBodySpeedSquared(car);
  // While the car still moves faster than 1, a nearly stopped wheel keeps at least the share m of
  // its braking.
  if (fabsf(r) < m && s2 > 1) r = r < 0 ? -m : m;
  brakeForce = r * brake / effectiveRadius;
}

void RWheel::CalcRollingTorque() {
  const RSurfaceType *surface = surfaceInfo.surface;
  rollingTorque = (rotV > 0 ? -rollingCoeff : rollingCoeff) * load * effectiveRadius;
  if (surface) rollingTorque *= surface->rollingResistanceFactor;
  // brakeForce carries the sign of the spin, so subtracting it opposes the rotation.
  wheelTorque = rollingTorque - brakeForce * effectiveRadius;
}

void RWheel::ApplyGrip() {
  const RSurfaceType *surface = surfaceInfo.surface;
  const REnvValues &env = RCTX->env;
  // Snow takes the place of rain when both are set. At 0.5 wet and a wet grip of 0.8 the factor is
  // 1 - 0.5 * 0.2 = 0.9.
  const float wet = env.snow > 0 ? env.snow : env.rain;
  const float wetGrip = env.snow > 0 ? env.snowGrip : env.rainGrip;
  const float grip =
      surfaceInfo.longGrip * (1 - wet * (1 - wetGrip)) * car->gripFactor * gripFactor;
  force.x *= grip;
  force.z *= grip;

  const float viscosity = surface ? surface->viscosity : 0;
  if (viscosity == 0) {
    viscousForce = DVector3();
  } else {
    viscousForce.Set(contactVelocity.x * viscosity * -1000, 0,
                     contactVelocity.z * viscosity * -1000);
    // Drag grows with speed, so it is held to the larger of the tyre force and twice the load.
    const float limit = fmaxf(force.Length(), 2 * load);
    const float len = viscousForce.Length();
    if (len > limit) viscousForce *= limit / len;
  }
  car->ConvertWorldToBodyDir(DVector3(0, -env.gravity * mass, 0), gravityForce);
}

void RWheel::CalcWheelForce(float fx, float fy) {
  RSuspension *s = suspension;
  if (s) {
    if (s->antiPitch != 0) {
      // An anti-pitch of 0.3, a height of 0.5, a wheelbase of 2.5 and a force of 1000 give 120;
      // wheels ahead of and behind the centre of gravity take it with opposite signs.
      const float j = car->wheelBase > STEP_EPS
                          ? 2 * s->antiPitch * (car->cg.y - contactPoint.y) / car->wheelBase * fx
                          : 0;
      s->antiPitchForce = s->position.z - car->cg.z > 0 ? -j : j;
    }
    // The lateral force acts along the line from contact point to roll centre: 0.05 up over 0.75
    // across turns 3000 into 200 of lift. Without sideways distance the slope is undefined and the
    // force is 0.
    s->rollJackingForce =
        contactPoint.x != s->rollCentre.x
            ? (s->rollCentre.y - contactPoint.y) * fy / (s->rollCentre.x - contactPoint.x)
            : 0;
    if (StepSwitch(RDBG_NO_JACK_PITCH)) s->antiPitchForce = 0;
    if (StepSwitch(RDBG_NO_JACK_ROLL)) s->rollJackingForce = 0;
    wheelForce = s->wheelForce;
  } else {
    wheelForce = DVector3();
  }
  wheelForce += gravityForce + DVector3(fy, 0, fx);
  wheelForce.y += load - (s ? s->antiPitchForce + s->rollJackingForce : 0);
}

void RWheel::ApplyFrictionCircle() {
  if (StepSwitch(RDBG_FRICTION_CIRCLE)) {
    const int method = tuning_.frictionCircleMethod;
    if (method == 0) {
      if (slip2fcScale * tire.peakFx > STEP_EPS) {
        const float ratio = tire.fx / tire.peakFx;
        // Beyond the peak no lateral force is left.
        const float left = 1 - ratio * ratio;
        force.x = left > 0 ? sqrtf(left) * tire.fy : 0;
      }
    } else if (method == 1) {
      const float p = tire.peakFy, q = tire.peakFx;
      if (fabsf(p) >= STEP_EPS && fabsf(q) >= STEP_EPS) {
        // Above 1 the pair lies outside the ellipse and both shrink alike: 0.9 and 0.8 of their
        // peaks give 1.45, so each is divided by 1.2.
        const float f = (tire.fx / q) * (tire.fx / q) + (tire.fy / p) * (tire.fy / p);
        if (f > 1) {
          const float root = sqrtf(f);
          force.z = tire.fx / root;
          force.x = tire.fy / root;
        }
      }
    }
  }
}

void RWheel::ApplyLockAdjust() {
  lockAdjust = 0;
  if (StepSwitch(RDBG_WHEEL_LOCK_ADJUST) && !car->IsAI() &&
      -optimalSlipRatio > slipRatio * longDirection) {
    // Runs from 0 at the optimal slip to 1 at full lock: -0.55 with an optimum of 0.1 gives 0.5.
    float a = (-slipRatio - optimalSlipRatio) / (1 - optimalSlipRatio);
    lockAdjust = a < 0 ? 0 : a > 1 ? 1 : a;
    const float w = contactVelocityTire.Length();
    if (w > STEP_EPS) {
      // Keeps the size of the force while turning it against the sliding direction.
      const float n = force.Length() / w;
      force.x = force.x * (1 - lockAdjust) + lockAdjust * n * -contactVelocityTire.x;
      force.z = force.z * (1 - lockAdjust) + lockAdjust * n * -contactVelocityTire.z;
    } else {
      lockAdjust = 0;
    }
  }
}

void RWheel::CalcSteerTorque(float fx, float fy) {
  RSuspension *s = suspension;
  if (!(flags & STEERING)) {
    steerTorque = 0;
    return;
  }
  float q = car->steer ? car->steer->lockRatio : 1;
  if (fabsf(q) < STEP_EPS) q = 1;
  pacejkaMz = tire.mz;
  steerTorque = pacejkaMz / q;
  // Taken before the caster and kingpin parts are added, so it describes the tyre's aligning
  // torque alone.
  trail = fabsf(fy) > STEP_EPS ? steerTorque / fy : 0;
  casterTorque = fy * (s ? s->casterOffset : 0);
  kingpinTorque = (s ? s->kingpinOffset : 0) * fx;
  steerTorque += (casterTorque + kingpinTorque) / q;
  const float v2 = contactVelocity.LengthSquared();
  if (v2 < 1) steerTorque *= v2;
}

void RWheel::PreIntegrate() {
  rotA = 0;
  if (differential) {
    // The drive line has already solved this wheel's acceleration; a locked-out side stays at 0.
    if (!(differential->lockoutMask & (1 << differentialSide)))
      rotA = differential->GetOutputAcceleration(differentialSide);
  } else {
    float t = -force.z * effectiveRadius + wheelTorque;
    // A powered wheel without a differential takes the engine's torque through a locked clutch, or
    // what a slipping clutch passes on.
    if ((flags & POWERED) && car->gearbox && car->engine && car->driveLine) {
      const float d =
          car->driveLine->clutchLocked ? car->engine->torque : car->driveLine->clutchTorque;
      t += car->gearbox->GetRatio() * powerGearing * d;
    }
    rotA = t / inertia;
  }
  TireToCar(force, forceBody);
  vertAcceleration = wheelForce.y / mass;
}

void RWheel::Integrate() {
  if (car->TestFlags(RCAR_WHEELS_FROZEN)) return;
  CalcBrakeHeat();
  if (car->IsNetworkCar()) {
    UpdateRotation();
    return;
  }
  const float old = rotV;
  rotV += rotA * STEP_H;
  rotV = rotV > 1000 ? 1000 : rotV < -1000 ? -1000 : rotV;
  const bool reversed = (old < 0 && rotV > 0) || (old > 0 && rotV < 0);
  if (reversed && differential) differential->OnWheelReversed(differentialSide);
  rotationV = rotV;
  UpdateRotation();
  // A wheel that crosses zero stops there for this step: 0.05 with an acceleration of -100 would
  // reach -0.05 and is set to 0, so brakes cannot swing it to and fro.
  if (reversed) rotV = 0;

  RSuspension *s = suspension;
  if (!s) return;
  if (!StepSwitch2(RDBG2_TUSTIN_TIRE)) {
    float vOld = suspVelocity;
    // Both corrections change wheelForce.y, so they have to come before the acceleration is
    // formed.
    CorrectDamperForce();
    LimitARBForce();
    float dv;
    if (StepSwitch2(RDBG2_SUSP_IMPLICIT)) {
      const float fs = s->springForce, fd = s->damperForce;
      const float k = s->GetSpringRate(), c = s->GetDampingSlope();
      // Spring and damper are taken out here and added to dv in their own terms. Dividing the
      // damper's part by 1 + c * h / m softens it: c 5000 and mass 20 leave 0.8 of it.
      const float f = wheelForce.y - (fs + fd);
      vertAcceleration = f / mass;
      dv = (fd * STEP_H / mass) / (c * STEP_H / mass + 1) +
           (vOld * k * STEP_H + fs) / (mass / STEP_H - k * STEP_H) + f * STEP_H / mass;
    } else {
      vertAcceleration = wheelForce.y / mass;
      dv = vertAcceleration * STEP_H;
    }
    suspVelocity += dv;
    if (StepSwitch2(RDBG2_DAMP_VV_REVERSAL) &&
        ((suspVelocity < 0 && vOld > 0) || (suspVelocity > 0 && vOld < 0))) {
      vertAcceleration = suspVelocity = vOld = 0;
    }
    // The mean of old and new velocity over one step: 0.2 and 0.4 move the wheel by 0.0003.
    const float d = (suspVelocity + vOld) * 0.0005f;
    s->ApplyWheelMotion(DVector3(0, d, 0), DVector3(0, suspVelocity, 0));
  }
  UpdateCentreY();
}

void RWheel::CorrectDamperForce() {
  RSuspension *s = suspension;
  const float f = wheelForce.y, v = suspVelocity, m = mass;
  float correction = 0;
  switch (tuning_.damperCorrectMethod) {
    case 2: {
      const float c = s->GetDampingCoefficient();
      if (fabsf(c) < STEP_EPS) return;
      // The velocity at which the damper would balance the other forces. If the step would carry v
      // past it, the correction makes v land exactly on it.
      const float u = (f - s->damperForce) / c;
      const float vNext = v + f / m * STEP_H;
      if ((v < u && u < vNext) || (v > u && u > vNext)) correction = m * (u - v) / STEP_H - f;
      break;
    }
    case 1: {
      if (fabsf(v) <= STEP_EPS) return;
      const float dv = f * STEP_H / m;
      // Applies when the step would reverse the motion, and adds half the force needed to stop
      // dead. With mass 20, v 0.1 and f -3000 it adds 500, so v ends at -0.025 and not at -0.05.
      if ((v > 0 && dv < -v) || (v < 0 && dv > -v)) correction = (-v * m / STEP_H - f) * 0.5f;
      break;
    }
    default:
      return;
  }
  if (correction == 0) return;
  wheelForce.y += correction;
  // The suspension gets the same change, so its damper force stays in step with the wheel's.
  s->CorrectDamperForce(correction);
}

void RWheel::LimitARBForce() {
  RSuspension *s = suspension;
  if (!StepSwitch2(RDBG2_LIMIT_ARB) || !s->arbPartner) return;
  const float a = s->length, b = s->arbPartner->length;
  if (fabsf(a - b) < STEP_EPS) return;
  const float v = suspVelocity, m = mass, fa = s->arbForce;
  // The travel this step from the present velocity and the anti-roll bar alone. If it would carry
  // the wheel past its partner's length, the correction makes it end level: lengths 0.300 and
  // 0.301 allow 0.001.
  const float g = (v + fa / m * STEP_H) * STEP_H;
  if ((g > 0 && a < b && b < a + g) || (g < 0 && a > b && b > a + g)) {
    const float correction = -(a - b) * m / (STEP_H * STEP_H) - v * m / STEP_H - fa;
    wheelForce.y += correction;
    s->CorrectARBForce(correction);
  }
}

void RWheel::CalcBrakeHeat() {
  const float ambient = RCTX->env.temperature;
  const float speed = car->body ? car->body->velocity.Length() : 0;
  float t = brakeTemp + rotV * brakeForce * STEP_H * brakeHeating;
  // Cooling grows with the excess over ambient and with the car's speed. The speed part acts even
  // at ambient temperature, so the limit below is what keeps the brake from getting colder than
  // the air.
  t -= (t - ambient + speed) * brakeDissipation;
  brakeTemp = t < ambient ? ambient : t > brakeMaxTemp ? brakeMaxTemp : t;
}
