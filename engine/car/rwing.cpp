/*
 * Turns a wing's settings into two cached factors, then turns those into a force from the car's
 * motion. Load, an edited system parameter and SetAngle all end in UpdateFactors, which folds
 * angle, area, coefficients and air density together. CalcForces scales the factors by air speed
 * squared and leaves the result in force, which ApplyForces hands to the body, so the two must run
 * in that order. A setting written straight to a field changes nothing until UpdateFactors runs.
 */
#include "engine/car/rwing.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rnumberedname.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pdraftzone.h"
#include "vendax/core/qinfo.h"

namespace {

constexpr float WING_DEG = 57.29578f;
constexpr const char *WING_DOC = "tutorial/aerodynamics.htm#aerowings";
constexpr const char *WING_SIGNAL_DOC = "tutorial/aerodynamics.htm#wingsignals";

} // namespace

// The parameter system is given the addresses of this object's own fields, and the object itself
// as user data, so a wing has to stay where it was built for as long as its system exists.
RWing::RWing(RCar *car_, int index_) : index(index_), car(car_) {
  char nodeName[32];
  RNumberedName(nodeName, sizeof nodeName, "wing", index);
  system = RCarMakeSystem(car, nodeName, car ? car->params : nullptr, &OnSystemParamChange, this);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "coeff_drag", "", &coeffDrag, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "coeff_down", "", &coeffDown, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "span", "m", &span, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "cord", "m", &cord, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "angle", "rad", &angle, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "angle_offset", "rad", &angleOffset, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "center_x", "m", &centre.x, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "center_y", "m", &centre.y, WING_DOC);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "center_z", "m", &centre.z, WING_DOC);
  // Signals show what CalcForces stored last; force.x is left out because it is set to 0 there.
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "force_z", "N", &force.z, WING_SIGNAL_DOC);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "force_y", "N", &force.y, WING_SIGNAL_DOC);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "airvelocity_x", "m/s", &airVelocity.x,
                         WING_SIGNAL_DOC);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "airvelocity_y", "m/s", &airVelocity.y,
                         WING_SIGNAL_DOC);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "airvelocity_z", "m/s", &airVelocity.z,
                         WING_SIGNAL_DOC);
}

RWing::~RWing() { RCarDeleteSystem(car, system); }

// A static callback has no wing of its own, so it gets it back from the user data given in the
// constructor. Events other than a changed parameter leave the factors alone.
void RWing::OnSystemParamChange(PSystemEvent *event) {
  if (event->type == PSystemEvent::PARAMETER_CHANGED)
    static_cast<RWing *>(event->parameter->owner->GetUserData())->UpdateFactors();
}

bool RWing::Load(QInfo *info, const char *prefix) {
  char key[256];
  // Every call overwrites the one buffer, so a returned key is good only until the next call.
  auto Key = [&](const char *n) {
    snprintf(key, sizeof key, "%s.%s", prefix, n);
    return key;
  };
  info->GetString(Key("name"), name, "");
  span = info->GetFloat(Key("span"), 0);
  cord = info->GetFloat(Key("cord"), 0);
  coeffDrag = info->GetFloat(Key("coeff_drag"), 0);
  coeffDown = info->GetFloat(Key("coeff_down"), 0);
  float c[3] = {0, 0, 0};
  info->GetFloats(Key("center"), 3, c);
  centre.Set(c[0], c[1], c[2]);
  if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) centre -= car->cgShift;
  // Angles are degrees in the file and radians in memory: 10 becomes about 0.175.
  angle = info->GetFloat(Key("angle"), 0) / WING_DEG;
  angleOffset = info->GetFloat(Key("angle_offset"), 0) / WING_DEG;
  UpdateFactors();
  return true;
}

// Example: angles summing to 0.1 rad, span 1.5, cord 0.3, coeffDown 2 and density 1.2 give 0.1 *
// -0.45 * 1.2 = -0.054. A span, cord or angle sum of zero makes both factors zero.
void RWing::UpdateFactors() {
  const float rho = RCTX->env.airDensity;
  const float a = angle + angleOffset;
  downFactor = a * (-0.5f * span * cord * coeffDown) * rho;
  dragFactor = a * (-0.5f * span * cord * coeffDrag) * rho;
}

void RWing::SetAngle(float rad) {
  angle = rad;
  UpdateFactors();
}

void RWing::CalcForces() {
  const RBody *body = car->body;
  airVelocity = body ? body->ConvertWorldToBodyDir(body->velocity) : DVector3();
  // In the wake of the car ahead the wing gets less air; the car behind,
  // which the body feels, does not reach back to it.
  float draft = 0;
  const RCar *ahead = car->carAhead;
  if (body && ahead && ahead->body)
    draft = ahead->body->draftZone->GetFactor(body->ConvertBodyToWorldPos(centre));
  // With the factor -0.054, 50 m/s and a draft of 0.3, c is 0.7 * 2500 = 1750 and the down force
  // -94.5 N.
  const float c = (1 - draft) * airVelocity.z * airVelocity.z;
  force.Set(0, c * downFactor, c * dragFactor);
}

void RWing::ApplyForces() {
  if (car->body) car->body->AddBodyForceAtBodyPos(force, centre);
}
