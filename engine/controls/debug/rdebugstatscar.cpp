// The statistics pages that look inside the focus car: tyres, the surface
// under the wheels, suspensions, drive line and telemetry. The rows indexed
// by wheel 0..3 are left out for wheels the car does not have.
#include "engine/car/rcar.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/track/race/rrace.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/core/rcontext.h"

#include <cmath>
#include <cstdio>

namespace {

// Degrees per radian. The angles on these pages are multiplied by it just before printing, so a
// stored 0.1 shows as about 5.73.
constexpr float CAR_DEG = 57.29578f;
// Radians in one revolution, used to turn the engine's angular velocity into revolutions per
// minute.
constexpr float CAR_TWO_PI = 6.2831853f;

// Upper bound for the rows that stop at four wheels: a car with six wheels gives 4, one with three
// gives 3. Loops that run to wheelCount itself show the further wheels too.
int FixedWheels(RCar *car) { return car->wheelCount < 4 ? car->wheelCount : 4; }

// The pattern is used as a printf format with i as its one argument, so it must hold exactly one
// %d, and a percent sign meant for the screen has to be doubled. A label longer than 63 characters
// is cut off by snprintf.
void PrintIndexedFloat(const char *pattern, int i, float value, float &x, float &y) {
  char label[64];
  snprintf(label, sizeof label, pattern, i);
  RDebugPrintFloat(label, value, x, y);
}

// Only the label goes through the format here. The text is handed on as it is, so callers build it
// first in a buffer of their own, often with several figures in one row.
void PrintIndexedText(const char *pattern, int i, const char *text, float &x, float &y) {
  char label[64];
  snprintf(label, sizeof label, pattern, i);
  RDebugPrintString(label, text, x, y);
}

void PrintIndexedInt(const char *pattern, int i, int value, float &x, float &y) {
  char label[64];
  snprintf(label, sizeof label, pattern, i);
  RDebugPrintInt(label, value, x, y);
}

// Needs a non-null differential, which RDebugPaintDriveline checks before the call. The car is
// passed as well because the drive shaft is reached through its gearbox and not through the
// differential.
void PaintDifferential(RCar *car, RDifferential *d, float &x, float &y) {
  RDebugPrintString("Diff type", d->GetTypeName(), x, y);
  // The ratio, preload and lock mask rows are shown for these two types alone; the torque and
  // velocity rows further down appear for every type.
  if (d->type == RDifferential::SALISBURY || d->type == RDifferential::LSD) {
    RDebugPrintFloat("Diff power ratio", d->powerRatio, x, y);
    RDebugPrintFloat("Diff coast ratio", d->coastRatio, x, y);
    RDebugPrintFloat("Diff preload (Nm)", d->preload, x, y);
    RDebugPrintFloat("Diff lockTorque", d->lockTorque, x, y);
    RDebugPrintInt("Diff lockMask", d->lockoutMask, x, y);
    // The drive shaft is taken to be the gearbox's first child. Without a gearbox, or with nothing
    // attached to it, the friction row shows 0.
    RDriveLineComp *shaft = car->gearbox ? car->gearbox->child[0] : nullptr;
    RDebugPrintFloat("Diff driveshaft friction", shaft ? shaft->GetFriction() : 0.0f, x, y);
    RDebugPrintFloat("Diff torque bias ratio", d->torqueBiasRatio, x, y);
    RDebugPrintString("Diff direction", (d->flags & RDifferential::POWER) ? "power" : "coast", x,
                      y);
  }
  RDebugPrintFloat("Diff torque in", d->torqueIn, x, y);
  RDebugPrintFloat("Diff torque out0", d->sideTorque[0], x, y);
  RDebugPrintFloat("Diff torque out1", d->sideTorque[1], x, y);
  RDebugPrintFloat("Diff torque brake0", d->brakeTorque[0], x, y);
  RDebugPrintFloat("Diff torque brake1", d->brakeTorque[1], x, y);
  // For torques of the same sign this becomes the larger over the smaller, whichever side is
  // stronger: 100 and 300 give 3, and 300 and 100 give 0.333, which is turned over to 3. It stays
  // 0 when side 0 carries next to nothing, and a ratio of exactly 0 is not inverted, as that would
  // divide by zero.
  float ratio = 0;
  if (std::fabs(d->sideTorque[0]) > 0.00001f) {
    ratio = d->sideTorque[1] / d->sideTorque[0];
    if (ratio < 1 && ratio != 0) ratio = 1 / ratio;
  }
  RDebugPrintFloat("Diff torque out ratio", ratio, x, y);
  RDebugPrintFloat("Diff locking torque", d->lockTorque, x, y);
  RDebugPrintInt("Diff locked", d->locked ? 1 : 0, x, y);
  // A side with nothing attached counts as standing still, so the difference and the average can
  // still be worked out.
  const float v0 = d->child[0] ? d->child[0]->rotationV : 0,
              v1 = d->child[1] ? d->child[1]->rotationV : 0;
  RDebugPrintFloat("Diff wheel vel difference", v1 - v0, x, y);
  RDebugPrintFloat("Diff shaft rotVel", d->rotationV, x, y);
  RDebugPrintFloat("Diff wheel0 rotVel", v0, x, y);
  RDebugPrintFloat("Diff wheel1 rotVel", v1, x, y);
  // A differential's carrier turns at the mean of its two outputs, which makes the next row a
  // consistency check: wheels at 10 and 14 average 12, and a shaft at 12 leaves a difference of 0.
  const float average = (v0 + v1) * 0.5f;
  RDebugPrintFloat("Diff output avg rotVel", average, x, y);
  RDebugPrintFloat("Diff velDiff (should be ~0)", average - d->rotationV, x, y);
}

} // namespace

// Sub-page 0 shows grip, loads, forces, slip, stiffness and brake temperatures, then returns. Any
// other sub-page number falls through to camber, the share of peak force in use, and the direction
// and force vectors.
void RDebugPaintTires(RCar *car, int subPage, float &x, float &y) {
  char v[1024];
  const int n = car->wheelCount, fixed = FixedWheels(car);
  if (subPage == 0) {
    // Each wheel's grip is printed and added to the sum of its own axle in the same pass, with
    // IsFront() choosing the axle rather than the wheel's index.
    float front = 0, rear = 0;
    for (int i = 0; i < n; i++) {
      const float grip = car->wheel[i]->GetUsedFriction();
      PrintIndexedFloat("Grip%d", i, grip, x, y);
      (car->wheel[i]->IsFront() ? front : rear) += grip;
    }
    // Halving turns the sum into a mean for an axle with two wheels: 0.8 and 1.0 give 0.9.
    front *= 0.5f, rear *= 0.5f;
    RDebugPrintFloat("Front average grip", front, x, y);
    RDebugPrintFloat("Rear average grip", rear, x, y);
    // Shown as a relative difference: 1.1 at the front against 1.0 at the rear gives 0.1, and a
    // negative figure means the rear uses more. With almost no rear grip it shows 0 instead of
    // dividing by it.
    RDebugPrintFloat("Front grip vs. rear grip", rear > 0.00001f ? front / rear - 1 : 0.0f, x, y);
    for (int i = 0; i < fixed; i++) PrintIndexedFloat("Load%d", i, car->wheel[i]->load, x, y);
    // A car without steering gets a factor of 1, which leaves the wheel's steering torque
    // unscaled.
    const float ratio = car->steer ? car->steer->lockRatio : 1.0f;
    for (int i = 0; i < 2 && i < n; i++) {
      const RWheel *w = car->wheel[i];
      // Only the first figure is multiplied by the lock ratio. The three in brackets are the
      // wheel's own values, so with a ratio other than 1 they are on a different scale from Mz.
      snprintf(v, sizeof v, "Mz=%5.2f (pacejka %5.2f, caster %5.2f, kingpin %5.2f)",
               double(w->steerTorque * ratio), double(w->pacejkaMz), double(w->casterTorque),
               double(w->kingpinTorque));
      PrintIndexedText("Wheel%d", i, v, x, y);
    }
    // The torque after the car's own gain: 10 with a gain of 0.5 gives 5. The gain is printed
    // beside it, so the unscaled torque can be worked back.
    const float feedback = car->GetSteeringTorque() * car->ffGain;
    snprintf(v, sizeof v, "%.3f Nm (car FF factor %.2f)", double(feedback), double(car->ffGain));
    RDebugPrintString("Force feedback", v, x, y);
    RDebugPrintString("Force feedback saturating (20Nm limit)", feedback >= 20 ? "***" : "-", x, y);
    for (int i = 0; i < 2 && i < n; i++)
      PrintIndexedFloat("wheel%d pneumatic trail", i, car->wheel[i]->trail, x, y);
    for (int i = 0; i < n; i++) {
      snprintf(v, sizeof v, "%.2f (optSR=%.2f)", double(car->wheel[i]->slipRatio),
               double(car->wheel[i]->optimalSlipRatio));
      PrintIndexedText("SR%d", i, v, x, y);
    }
    // In the wheel's force vector z is the longitudinal part and x the lateral one. The peak force
    // rows of the other sub-page rely on the same axes.
    for (int i = 0; i < fixed; i++) PrintIndexedFloat("F-lon-%d", i, car->wheel[i]->force.z, x, y);
    for (int i = 0; i < fixed; i++) PrintIndexedFloat("F-lat-%d", i, car->wheel[i]->force.x, x, y);
    for (int i = 0; i < n; i++) {
      const RWheel *w = car->wheel[i];
      // Both angles are converted to degrees, so the current slip angle can be compared directly
      // with its optimum; the two slip lengths are printed unconverted.
      snprintf(v, sizeof v, "%.2f deg (optSA=%.2f), csSlipLen %.2f [max %.2f]",
               double(w->slipAngle * CAR_DEG), double(w->optimalSlipAngle * CAR_DEG),
               double(w->slipLength), double(w->maxSlipLength));
      PrintIndexedText("SA%d", i, v, x, y);
    }
    for (int i = 0; i < n; i++) {
      snprintf(v, sizeof v, "%.3f lat / %.3f lon", double(car->wheel[i]->skidLat),
               double(car->wheel[i]->skidLong));
      PrintIndexedText("Skid %d", i, v, x, y);
    }
    for (int i = 0; i < n; i++) {
      snprintf(v, sizeof v, "%.2f", double(car->wheel[i]->tire.GetCorneringStiffness()));
      PrintIndexedText("Cornering stiffness%d", i, v, x, y);
    }
    for (int i = 0; i < n; i++) {
      snprintf(v, sizeof v, "%.2f", double(car->wheel[i]->tire.GetLongitudinalStiffness()));
      PrintIndexedText("Longitudinal stiffness%d", i, v, x, y);
    }
    for (int i = 0; i < n; i++) {
      snprintf(v, sizeof v, "%.2f", double(car->wheel[i]->brakeTemp));
      PrintIndexedText("Brakedisc temp%d", i, v, x, y);
    }
    // Ends sub-page 0; without it the rows of the second sub-page would follow on below.
    return;
  }
  for (int i = 0; i < n; i++) {
    snprintf(v, sizeof v, "%.2f deg", double(car->wheel[i]->camberAngle * CAR_DEG));
    PrintIndexedText("Camber%d", i, v, x, y);
  }
  // A tyre that has not been evaluated yet has no peak force: 0 then.
  for (int i = 0; i < n; i++) {
    const float peak = car->wheel[i]->tire.GetPeakFx();
    // The doubled percent sign comes out as one, because the pattern passes through snprintf. A
    // force of 1500 against a peak of 3000 shows 50, and the sign of the force is kept.
    PrintIndexedFloat("F-long %%max %d", i, peak != 0 ? car->wheel[i]->force.z * 100 / peak : 0.0f,
                      x, y);
  }
  for (int i = 0; i < n; i++) {
    const float peak = car->wheel[i]->tire.GetPeakFy();
    PrintIndexedFloat("F-lat %%max %d", i, peak != 0 ? car->wheel[i]->force.x * 100 / peak : 0.0f,
                      x, y);
  }
  for (int i = 0; i < n; i++) {
    snprintf(v, sizeof v, "%.2f Nm", double(car->wheel[i]->wheelTorque));
    PrintIndexedText("Brake torque %d", i, v, x, y);
  }
  // There is no indexed helper for vectors, so the label is built here. The second condition keeps
  // the loop within a car that has fewer than two wheels.
  for (int i = 0; i < 2 && i < n; i++) {
    char label[64];
    snprintf(label, sizeof label, "forwardWC w%d", i);
    RDebugPrintVector(label, car->wheel[i]->forwardGround, x, y);
  }
  if (n > 0) RDebugPrintVector("forceBodyCC w0", car->wheel[0]->forceBody, x, y);
}

void RDebugPaintSurface(RCar *car, float &x, float &y) {
  char v[1024];
  const int n = car->wheelCount, fixed = FixedWheels(car);
  for (int i = 0; i < fixed; i++) {
    const RSurfaceType *s = car->wheel[i]->surfaceInfo.surface;
    // Dashes stand in both for a wheel with no surface under it and for a surface whose name has
    // no string.
    PrintIndexedText("surf%d", i, s && s->name.GetCString() ? s->name.GetCString() : "---", x, y);
  }
  // The detailed surface rows follow wheel 0 alone. The pointer is null for a car without wheels
  // as well as for a wheel without a surface, so one test covers both and the rows then show 0.
  const RSurfaceType *s0 = n > 0 ? car->wheel[0]->surfaceInfo.surface : nullptr;
  // The low byte of the index is read as a signed number, so 255 shows as -1.
  RDebugPrintInt("wh0 surfaceType index", s0 ? int(int8_t(s0->index)) : 0, x, y);
  RDebugPrintFloat("wh0 frictionFactor0", s0 ? s0->gripFactor : 0.0f, x, y);
  RDebugPrintFloat("wh0 rollingRestFactor0", s0 ? s0->rollingResistanceFactor : 0.0f, x, y);
  RDebugPrintFloat("Car roll BC (deg)", car->GetSurfaceRoll() * CAR_DEG, x, y);
  RDebugPrintFloat("Car roll WC (deg)", car->GetRoll() * CAR_DEG, x, y);
  RDebugPrintFloat("Car Pitch BC (deg)", car->GetSurfacePitch() * CAR_DEG, x, y);
  RDebugPrintFloat("Car Pitch WC (deg)", car->GetPitch() * CAR_DEG, x, y);
  for (int i = 0; i < fixed; i++) {
    char label[32];
    snprintf(label, sizeof label, "uv%d", i);
    // The whole row is composed here, label included, and printed as one line, for example "uv0:
    // 0.250 0.500", because it holds two figures.
    snprintf(v, sizeof v, "%s: %.3f %.3f", label, double(car->wheel[i]->surfaceInfo.u),
             double(car->wheel[i]->surfaceInfo.v));
    RDebugPrint(v, 15, x, y);
  }
  for (int i = 0; i < fixed; i++)
    PrintIndexedFloat("surfY%d", i, car->wheel[i]->surfaceInfo.position.y, x, y);
  if (n > 0) RDebugPrintInt("Splinetri0", car->wheel[0]->surfaceInfo.triangleIndex, x, y);
  // The row shows the masked flag itself, not 0 or 1: 0 means that the bit is clear and any other
  // figure that it is set.
  for (int i = 0; i < fixed; i++)
    PrintIndexedInt("On spline %d", i, car->wheel[i]->surfaceInfo.flags & RSurfaceInfo::SPLINE_HIT,
                    x, y);
  if (n > 0) {
    const DVector3 &normal = car->wheel[0]->surfaceInfo.normal;
    RDebugPrintFloat("w0 nrm.x", normal.x, x, y);
    RDebugPrintFloat("w0 nrm.y", normal.y, x, y);
    RDebugPrintFloat("w0 nrm.z", normal.z, x, y);
  }
  for (int i = 0; i < n; i++)
    PrintIndexedFloat("camber%d (deg)", i, car->wheel[i]->camberAngle * CAR_DEG, x, y);
  for (int i = 0; i < n; i++)
    PrintIndexedFloat("toe%d (deg)", i, car->wheel[i]->toe * CAR_DEG, x, y);
}

// The suspensions are indexed by wheel number, so the car must have one for each of its wheels.
// Rows are grouped by quantity, not by wheel, which puts the same force of the different corners
// next to each other.
void RDebugPaintSuspension(RCar *car, float &x, float &y) {
  char v[1024];
  const int n = car->wheelCount;
  for (int i = 0; i < n; i++) PrintIndexedFloat("S%d Length", i, car->susp[i]->length, x, y);
  for (int i = 0; i < n; i++)
    PrintIndexedFloat("S%d spring force", i, car->susp[i]->springForce, x, y);
  for (int i = 0; i < n; i++)
    PrintIndexedFloat("S%d bumpstop force", i, car->susp[i]->bumpStopForce, x, y);
  for (int i = 0; i < n; i++)
    PrintIndexedFloat("S%d reboundstop force", i, car->susp[i]->reboundStopForce, x, y);
  for (int i = 0; i < n; i++) PrintIndexedFloat("S%d ARB force", i, car->susp[i]->arbForce, x, y);
  for (int i = 0; i < n; i++)
    PrintIndexedFloat("S%d pitch-jacking force", i, car->susp[i]->antiPitchForce, x, y);
  for (int i = 0; i < n; i++)
    PrintIndexedFloat("S%d roll-jacking force", i, car->susp[i]->rollJackingForce, x, y);
  // Damper velocity and force share a row, so that the force can be read against the velocity it
  // goes with.
  for (int i = 0; i < n; i++) {
    snprintf(v, sizeof v, "vel %.3f force %.3f", double(car->susp[i]->velocity),
             double(car->susp[i]->damperForce));
    PrintIndexedText("S%d damper", i, v, x, y);
  }
  for (int i = 0; i < n; i++)
    PrintIndexedText("S%d bump func", i, RSuspension::GetDampFuncName(car->susp[i]->bumpFunction),
                     x, y);
  for (int i = 0; i < n; i++)
    PrintIndexedText("S%d rebound func", i,
                     RSuspension::GetDampFuncName(car->susp[i]->reboundFunction), x, y);
}

namespace {

// The cars the AI driver sees, and the one in front in detail.
void PrintOpponents(const RRobot &robot, float &x, float &y) {
  // Gives -1 both for a missing observation and for one that holds no car, so the three rows can
  // be printed without checking first.
  auto index = [](const RRobot::Observation *o) { return o && o->car ? o->car->index : -1; };
  const RRobot::Observation *front = robot.GetCarAhead();
  RDebugPrintInt("OppFront#", index(front), x, y);
  RDebugPrintInt("OppLeft#", index(robot.GetCarLeft()), x, y);
  RDebugPrintInt("OppRight#", index(robot.GetCarRight()), x, y);
  // The rows below read the observation and, for the velocity, the car in it, so both must exist.
  // The three index rows are already printed by then.
  if (!front || !front->car) return;
  RDebugPrintFloat("OppFront dlat", front->lateralGap, x, y);
  RDebugPrintFloat("Opp. dlon", front->longitudinalGap, x, y);
  RDebugPrintFloat("Opp. distance", front->distance, x, y);
  RDebugPrintFloat("Opp. relative vel", front->closingSpeed, x, y);
  RDebugPrintFloat("Opp. velocity", front->car->GetSpeed(), x, y);
  RDebugPrintFloat("Opp. time to impact", front->timeToReach, x, y);
}

} // namespace

// Sub-page 1 shows the AI driver, the pace car and the opponents, then returns. Any other number
// gives the clutch, engine, gearbox, differential and wheel speeds.
void RDebugPaintDriveline(RCar *car, int subPage, float &x, float &y) {
  if (subPage == 1) {
    RDebugPrintInt("AI enabled", int(car->flags & 1), x, y);
    // The cast gives null for a car without a robot and for a robot of another class; the AI rows
    // are then left out, while the distance and pace car rows still follow.
    if (const RRobot *robot = dynamic_cast<const RRobot *>(car->robot)) {
      RDebugPrintString("AI state", RRobot::GetStateName(robot->GetState()), x, y);
      RDebugPrintString("AI substate", RRobot::GetSubStateName(robot->GetSubState()), x, y);
      RDebugPrintInt("AI sector", robot->GetSector(), x, y);
      // Outside a race the performance shows as 1.
      const RRace *race = RRace::GetCurrent();
      RDebugPrintFloat("AI performance", race ? race->GetAIPerformance(car->index) : 1.0f, x, y);
      RDebugPrintFloat("Last U", robot->GetLastU(), x, y);
      RDebugPrintFloat("Last Vel", robot->GetLastVelocity(), x, y);
      RDebugPrintFloat("Current U", robot->GetCurrentU(), x, y);
      RDebugPrintFloat("Current Vel", robot->GetCurrentVelocity(), x, y);
      RDebugPrintFloat("Future U", robot->GetFutureU(), x, y);
      RDebugPrintFloat("Future Vel", robot->GetFutureVelocity(), x, y);
      RDebugPrintFloat("Desired vel", robot->GetSpeedTarget(), x, y);
      RDebugPrintFloat("Desired steer", robot->steering, x, y);
      RDebugPrintFloat("Desired acc", robot->throttleBrake, x, y);
      // A route of another class, or none, leaves out just the three waypoint rows.
      if (const RRoute *route = dynamic_cast<const RRoute *>(car->route)) {
        RDebugPrintInt("Nav wp To", route->GetToWayPoint(), x, y);
        RDebugPrintInt("Nav wp from", route->GetFromWayPoint(), x, y);
        RDebugPrintFloat("Nav wp prog", route->GetProgress(), x, y);
      }
    }
    RDebugPrintFloat("This car long. distance",
                     car->telemetry ? car->telemetry->longDistance : 0.0f, x, y);
    // Bit 4 of the car's flags is shifted down to show 0 or 1, bit 5 is read likewise further
    // down, and bit 0 is the AI row above. Flags of 0x11 therefore show AI enabled 1, pace car 1
    // and pacing 0.
    RDebugPrintInt("Is Pace car", int((car->flags >> 4) & 1), x, y);
    RCar *pace = RCTX->GetPaceCar();
    if (pace) {
      RDebugPrintFloat("Pace car long. distance",
                       pace->telemetry ? pace->telemetry->longDistance : 0.0f, x, y);
      RDebugPrintInt("Is Pacing", int((car->flags >> 5) & 1), x, y);
    }
    // The pointer from the earlier test went out of scope with its block, so the cast is repeated.
    // The opponents also need IsAI(), which the AI rows above do not ask for.
    const RRobot *robot = dynamic_cast<const RRobot *>(car->robot);
    if (robot && car->IsAI()) PrintOpponents(*robot, x, y);
    return;
  }
  RDebugPrintInt("Car index", car->index, x, y);
  RDriveLine *line = car->driveLine;
  // The row shows the opposite of the stored application: 0.25 gives 75, and a full application of
  // 1 gives 0.
  if (line) RDebugPrintFloat("Clutch%", (1 - line->clutchApplication) * 100, x, y);
  if (REngine *e = car->engine) {
    RDebugPrintInt("Engine stalled", e->IsStalled() ? 1 : 0, x, y);
    // The clutch torque belongs to the drive line but is printed among the engine rows, so it
    // needs both to be there.
    if (line) RDebugPrintFloat("Clutch torque", line->clutchTorque, x, y);
    // Angular velocity in radians per second becomes revolutions per second and then per minute:
    // 628.3 shows as about 6000.
    RDebugPrintFloat("Engine RPM", e->rotationV / CAR_TWO_PI * 60, x, y);
    RDebugPrintFloat("Engine autoClutch RPM", e->autoClutchRPM, x, y);
    RDebugPrintFloat("Engine rotV", e->rotationV, x, y);
    RDebugPrintFloat("Engine reaction torque (buggy)", e->torqueReaction, x, y);
    // The torque left after both factors: 400 with factors of 0.9 and 0.5 shows 180. The factors
    // get rows of their own below, to tell which of them lowers it.
    RDebugPrintFloat("Engine maxTorque", e->maxTorque * e->maxTorqueFactor * e->damageFactor, x, y);
    RDebugPrintFloat("Engine maxTorqueFactor", e->maxTorqueFactor, x, y);
    RDebugPrintFloat("Engine damageTorqueFactor", e->damageFactor, x, y);
  }
  if (RGearBox *g = car->gearbox) {
    // The gearbox speed multiplied by the ratio, to be set beside the engine's rotV: 100 with a
    // ratio of 3 shows 300. The next row has the speed without the ratio.
    RDebugPrintFloat("Matching gearbox rotV", g->rotationV * g->GetRatio(), x, y);
    RDebugPrintFloat("Pure gearbox rotV", g->rotationV, x, y);
  }
  if (line) RDebugPrintInt("PrePost locked (clutch)", line->clutchLocked ? 1 : 0, x, y);
  RDebugPrintFloat("Velocity tach", car->GetTachoVelocity(), x, y);
  RDebugPrintFloat("Velocity WC", car->GetVelocity().Length(), x, y);
  // Only the first differential is shown, and the count is tested before the array is read.
  if (RDifferential *d = car->diffCount > 0 ? car->diff[0] : nullptr)
    PaintDifferential(car, d, x, y);
  // All four speeds go into one row, so a car with fewer wheels loses the row as a whole.
  if (car->wheelCount >= 4) {
    char v[1024];
    snprintf(v, sizeof v, "%.3f %.3f %.3f %.3f", double(car->wheel[0]->rotV),
             double(car->wheel[1]->rotV), double(car->wheel[2]->rotV), double(car->wheel[3]->rotV));
    RDebugPrintString("Wheel rotV", v, x, y);
  }
}

// Compares loads calculated from mass, acceleration and geometry with those from the telemetry.
// Sub-pages other than 0 print nothing and return before the telemetry is updated.
void RDebugPaintTelemetry(RCar *car, int subPage, float &x, float &y) {
  if (subPage != 0) return;
  // Must stay ahead of the reads from car->telemetry below, so that the page shows figures from
  // this update and not from an earlier one. It also means that painting the page changes the
  // car's telemetry.
  car->UpdateTelemetry();
  RDebugStatsHost &host = RDebugStatsGetHost();
  RDebugPrintInt("Physics async", host.PhysicsAsync() ? 1 : 0, x, y);
  RDebugPrintInt("Physics iteration", host.PhysicsIteration(), x, y);
  const RTelemetry *t = car->telemetry;
  // W is the car's weight as a force, in the same unit as the wheel loads: 1000 kg at 9.81 gives
  // 9810 N.
  const float m = car->GetTotalMass(), g = RCTX->env.gravity, W = m * g;
  const float h = t ? t->cgHeight : 0, L = car->wheelBase, T = car->trackWidth;
  // Element 0 is lateral and element 2 longitudinal, the same order of axes as x and z in the
  // wheel forces. Without telemetry both are 0, so the theoretical rows fall back to the static
  // loads.
  const float aLat = t ? t->acc[0] : 0, aLon = t ? t->acc[2] : 0;
  const float F0 = car->staticLoadFront, R0 = car->staticLoadRear;
  const float Fa = t ? t->loadFront : 0, Ra = t ? t->loadRear : 0;
  const float left = t ? t->loadLeft : 0, right = t ? t->loadRight : 0;
  // Gravity, wheelbase and track width are non-zero on a loaded car; a car
  // without them shows 0 rather than dividing by zero.
  auto over = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  // A part as a percentage of its sum: 6000 of 10000 gives 60. When the sum is practically zero
  // the answer is 100, not 0, so a car with no load or no brake torque at all shows 100.
  auto share = [](float a, float sum) {
    return std::fabs(sum) < 0.00001f ? 100.0f : a * 100 / sum;
  };
  RDebugPrintFloat("Lateral G-forces at CG", over(aLat, g), x, y);
  RDebugPrintFloat("Longitudinal G-forces at CG", over(aLon, g), x, y);
  RDebugPrintFloat("Avg'd actual CG height", h, x, y);
  // The static load less the weight of the wheels: 10000 N with four wheels of 20 kg leaves 10000
  // - 784.8 = 9215.2. Only the mass of the wheels is taken off.
  float wheelMass = 0;
  for (int i = 0; i < car->wheelCount; i++) wheelMass += car->wheel[i]->mass;
  RDebugPrintFloat("Sprung weight", F0 + R0 - g * wheelMass, x, y);
  RDebugPrintFloat("Theor. static weight at front", F0, x, y);
  RDebugPrintFloat("Theor. static weight at rear", R0, x, y);
  // Load moved between the axles is mass times acceleration times centre of gravity height over
  // wheelbase: 1000 kg at 5 m/s², 0.5 m high on 2.5 m, gives 1000 N. A positive acceleration takes
  // it from the front and adds it to the rear; braking makes it negative and reverses this.
  const float transfer = over(m * aLon * h, L);
  RDebugPrintFloat("Theor. weight at front", F0 - transfer, x, y);
  RDebugPrintFloat("Theor. weight at rear", R0 + transfer, x, y);
  RDebugPrintFloat("Actual weight at front", Fa, x, y);
  RDebugPrintFloat("Actual weight at rear", Ra, x, y);
  RDebugPrintFloat("Theor. weight transfer at front", -transfer, x, y);
  RDebugPrintFloat("Theor. weight transfer at rear", transfer, x, y);
  // Telemetry load less static load, with the same sign as the theoretical rows above, so each
  // pair can be compared directly.
  RDebugPrintFloat("Actual weight transfer at front", Fa - F0, x, y);
  RDebugPrintFloat("Actual weight transfer at rear", Ra - R0, x, y);
  // The axles are told apart by index here, with 0 and 1 in front and 2 and 3 behind, which is why
  // four wheels are required.
  if (car->wheelCount >= 4) {
    RDebugPrintFloat("Spring vertical force at front",
                     car->susp[0]->springForce + car->susp[1]->springForce, x, y);
    RDebugPrintFloat("Spring vertical force at rear",
                     car->susp[2]->springForce + car->susp[3]->springForce, x, y);
  }
  // The theoretical share is taken of the weight W, while the actual one below is taken of the sum
  // of the two measured axle loads.
  RDebugPrintFloat("Theor. weight% at front", over((F0 - transfer) * 100, W), x, y);
  RDebugPrintFloat("Actual weight% at front", share(Fa, Fa + Ra), x, y);
  // The same formula across the car, with the track width as the base. The sides start from half
  // the weight each, and a positive acceleration moves load from left to right: W of 9810 and a
  // transfer of 1250 give 3655 on the left and 6155 on the right.
  const float lateral = over(m * aLat * h, T);
  RDebugPrintFloat("Theor. lateral weight% (left)", over((W / 2 - lateral) * 100, W), x, y);
  RDebugPrintFloat("Actual lateral weight% at left", share(left, left + right), x, y);
  RDebugPrintFloat("Theor. lateral weight (left)", W / 2 - lateral, x, y);
  // Actual less theoretical: a positive figure means that this side carries more than the formula
  // predicts.
  RDebugPrintFloat("Actual lateral weight diff (left)", left - (W / 2 - lateral), x, y);
  RDebugPrintFloat("Theor. lateral weight (right)", W / 2 + lateral, x, y);
  RDebugPrintFloat("Actual lateral weight diff (right)", right - (W / 2 + lateral), x, y);
  RDebugPrintFloat("Theoretical weight of car", W, x, y);
  // Near 0 when the wheels carry just the car's weight. Without telemetry both loads are 0 and the
  // row shows -W.
  RDebugPrintFloat("Actual weight difference (load)", Fa + Ra - W, x, y);
  // Sums the largest braking torque of each axle, scaled by each wheel's braking factor. The bias
  // row takes the front's share: 2400 in front and 1600 behind give 60.
  float brakeFront = 0, brakeRear = 0;
  for (int i = 0; i < car->wheelCount; i++) {
    const RWheel *w = car->wheel[i];
    (w->IsFront() ? brakeFront : brakeRear) += w->maxBraking * w->brakingFactor;
  }
  RDebugPrintFloat("Max braking torque at front", brakeFront, x, y);
  RDebugPrintFloat("Max braking torque at rear", brakeRear, x, y);
  RDebugPrintFloat("Ini-dictacted braking bias% (front)", share(brakeFront, brakeFront + brakeRear),
                   x, y);
  const DVector3 velocity = car->GetVelocity();
  const float bf = t ? t->wheelTorqueFront : 0, br = t ? t->wheelTorqueRear : 0;
  // The squared speed is compared, so 0.01 stands for a speed of 0.1. Below that the bias shows 0,
  // where share() would give 100 for a standing car with no torque at its wheels.
  RDebugPrintFloat("Actual braking bias% at front",
                   velocity.LengthSquared() < 0.01f ? 0.0f : share(bf, bf + br), x, y);
  RDebugPrintFloat("Car pitch BC (deg, world)", car->GetPitch() * CAR_DEG, x, y);
  RDebugPrintFloat("Car roll BC (deg, world)", car->GetRoll() * CAR_DEG, x, y);
  RDebugPrintFloat("Under/oversteer", car->GetSlipBalance(), x, y);
  RDebugPrintFloat("Odometer", car->odometer, x, y);
}
