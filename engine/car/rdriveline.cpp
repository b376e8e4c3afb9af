/*
 * Moves torque from the engine through a friction clutch to the gearbox and a single differential,
 * and brings the resulting accelerations back up the tree. A step runs CalcForces, then
 * CalcAccelerations, then Integrate, each relying on results of the one before. The clutch is
 * either locked, with engine and gearbox treated as one shaft, or slipping, with its capacity as
 * the torque passed on. Integrate decides when it changes between the two.
 */
#include "engine/car/rdriveline.h"

#include "engine/car/rcar.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>

RDriveLine::RDriveLine(RCar *car_) : car(car_) {}

void RDriveLine::Reset() {
  autoClutch = false;
  clutchLocked = false;
}

// The clutch argument is ignored here; CalcClutchApplication reads the pedal from the car's
// controls.
void RDriveLine::SetInput(float, float handbrake_) {
  handbrake = handbrake_ < 0 ? 0 : handbrake_ > 1 ? 1 : handbrake_;
}

void RDriveLine::CalcPreClutchInertia() {
  if (!root) {
    qwarn("RDriveLine:CalcPreClutchInertia(); no root component");
    return;
  }
  preClutchInertia = root->inertia;
}

void RDriveLine::CalcPostClutchInertia() {
  if (!root) return;
  // Uses the child's effective inertia, so CalcCumulativeRatios, CalcEffectiveInertias and
  // CalcPreClutchInertia must run first, in that order.
  postClutchInertia = root->child[0] ? root->child[0]->effectiveInertia : 0;
  totalInertia = postClutchInertia + preClutchInertia;
}

void RDriveLine::CalcCumulativeRatios() {
  if (root) root->CalcCumulativeRatio();
}

void RDriveLine::CalcEffectiveInertias() {
  if (root) root->CalcEffectiveInertia();
}

void RDriveLine::CalcClutchApplication() {
  // Outside a race the clutch counts as fully depressed, which leaves it no capacity.
  float a = 1;
  if (RCTX->race.IsRacing()) {
    a = autoClutch && car->engine ? car->engine->autoClutchDepression : 0;
    // The strongest demand among automatic clutch, gear shift and pedal wins.
    if (car->gearbox && car->gearbox->shiftClutch > a) a = car->gearbox->shiftClutch;
    if (car->controls.clutch > a) a = car->controls.clutch;
    a = a < 0 ? 0 : a > 1 ? 1 : a;
  }
  clutchInput = a;
  // Blends a cubic with a straight line. With a = 0.5 and linearity 0.3 the result is 0.0875 +
  // 0.15 = 0.2375, so a maximum torque of 100 leaves a capacity of 76.25.
  clutchApplication = a * a * a * (1 - clutchLinearity) + a * clutchLinearity;
  clutchCapacity = (1 - clutchApplication) * clutchMaxTorque;
}

void RDriveLine::CalcForces() {
  if (!root || !gearbox) {
    // Once: a car stepped without its drive line would say it every step.
    if (!toldNotBuilt_) qwarn("RDriveLine:CalcForces(); driveline not built yet");
    toldNotBuilt_ = true;
    return;
  }
  CalcClutchApplication();
  if (car->gearbox && car->gearbox->curGear == RGearBox::NEUTRAL) {
    clutchLocked = false;
    clutchCapacity = 0;
    clutchTorque = 0;
  } else if (!clutchLocked) {
    const float gearboxInput = gearbox->rotationV * gearbox->ratio;
    // A slipping clutch passes its full capacity, driving the gearbox when the engine is faster
    // and holding it back otherwise.
    clutchTorque = gearboxInput < root->rotationV ? clutchCapacity : -clutchCapacity;
  }
  root->PreCalcForces();
  if (differentials == 1 && car->diff[0]) {
    const float drive = clutchLocked ? root->torque : clutchTorque;
    car->diff[0]->ApplyInputTorque(drive * root->cumulativeRatio, root->effectiveInertia);
  }
}

void RDriveLine::CalcAccelerations() {
  if (differentials != 1 || !car->diff[0] || !root) return;
  RDriveLineComp *d = car->diff[0];
  float x = car->diff[0]->GetInputAcceleration();
  // With the clutch open the engine finds its own acceleration, and the loop below stops short of
  // it.
  if (!clutchLocked) root->CalcAccelerations();
  for (RDriveLineComp *c = d; c; c = c->parent) {
    if (!clutchLocked && c == root) break;
    c->rotationA = x;
    // Going up the tree, each parent turns faster by the ratio of the part below: an input
    // acceleration of 10 and a differential ratio of 4 give the gearbox 40.
    x *= c->ratio;
  }
}

void RDriveLine::Integrate() {
  if (!root || !gearbox) return;
  const float r0 = gearbox->ratio;
  // The slip must be measured before the root integrates, or no change of sign could be seen.
  const float before = root->rotationV - gearbox->rotationV * r0;
  root->Integrate();
  const float net = root->torque - (root->extraTorque + root->reactionTorque);
  const bool holds = clutchCapacity >= fabsf(net);
  if (clutchLocked) {
    // The lock gives way when the clutch can't carry the net engine torque or the slip exceeds 5.
    if (!holds || fabsf(before) > 5) clutchLocked = false;
    return;
  }
  // Locks only on a strict change of sign, with the same gear as before.
  const float after = root->rotationV - gearbox->rotationV * r0;
  if (holds && gearbox->ratio == r0 && ((before > 0 && after < 0) || (before < 0 && after > 0))) {
    clutchLocked = true;
    // Removes the small slip left over, so that both sides start the locked phase at matching
    // speeds.
    root->rotationV = gearbox->rotationV * r0;
  }
}

void RDriveLine::SyncGearBoxVelocity() {
  // The input velocity already includes the gearbox ratio; the inverse takes it out again to give
  // the gearbox's own speed.
  if (gearbox) gearbox->rotationV = gearbox->CalcInputVelocity() * gearbox->invRatio;
}

bool RDriveLine::LoadState(QFile *f) {
  // The fields must be read in the order and sizes that SaveState writes.
  f->Read(&preClutchInertia, sizeof preClutchInertia);
  f->Read(&postClutchInertia, sizeof postClutchInertia);
  f->Read(&totalInertia, sizeof totalInertia);
  char locked = 0;
  f->Read(&locked, 1);
  clutchLocked = locked != 0;
  f->Read(&clutchTorque, sizeof clutchTorque);
  return true;
}

bool RDriveLine::SaveState(QFile *f) {
  f->Write(&preClutchInertia, sizeof preClutchInertia);
  f->Write(&postClutchInertia, sizeof postClutchInertia);
  f->Write(&totalInertia, sizeof totalInertia);
  const char locked = clutchLocked ? 1 : 0;
  f->Write(&locked, 1);
  f->Write(&clutchTorque, sizeof clutchTorque);
  return true;
}

bool RDriveLine::Load(QInfo *info) {
  int n = info->GetInt("differentials.count", 0);
  const char *prefix = "differential";
  char diffPrefix[64];
  // A count of 0 still loads one differential, from the plain "differential" section.
  if (n != 0) {
    if (n != 1) {
      qwarn("RDriveLine:Load(); unsupported number of differentials (%d); forcing to 1 diff", n);
      n = 1;
    }
    snprintf(diffPrefix, sizeof diffPrefix, "differentials.diff%d", 0);
    prefix = diffPrefix;
  }
  RDifferential *d = new RDifferential(car, 0);
  d->Load(info, prefix);
  const int before = car->diffCount;
  car->AddDifferential(d);
  if (car->diffCount == before) delete d; // the car refused it: nobody would own it

  clutchMaxTorque = info->GetFloat("clutch.max_torque", 0);
  qstring wheels;
  info->GetString("handbrakes.wheels", wheels, "");
  for (const char *p = wheels.GetCString(); *p; p++) {
    // Each character is one wheel digit, so "23" marks wheels 2 and 3; others are skipped. The
    // wheels must exist by now.
    const int w = *p - '0';
    if (w >= 0 && w < car->wheelCount && car->wheel[w]) car->wheel[w]->flags |= RWheel::HANDBRAKE;
  }
  return true;
}

void RDriveLine::DbgPrint(const char *text) const {
  qmsg("Driveline (%s); clutch: app=%.2f, maxT=%.2f, T=%.2f\n", text, double(clutchApplication),
       double(clutchMaxTorque), double(clutchCapacity));
  if (root) root->DbgPrintTree(0, text);
}
