/*
 * Wraps one Newton body and converts between DVector3 and the float arrays Newton takes. The
 * constructor creates the body in the given world and the destructor removes it from there, so the
 * world must outlive this object. The remaining calls go straight through to Newton, with no copy
 * of the state kept here.
 */
#include "vaska/rigid/pnewtonbody.h"

#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtongeom.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"

PNewtonBody::PNewtonBody(PNewtonWorld *world, PNewtonGeom *geom) : world_(world) {
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The geom is only read for its collision and no pointer to it is kept, which lets PRigidBody
  // pass a geom that is a local variable.
  body_ = NewtonCreateBody(world->GetNewtonWorld(), geom->GetCollision(), identity);
  NewtonBodySetFreezeState(body_, 0);
  NewtonBodySetLinearDamping(body_, 0);
  const float none[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(body_, none);
}

PNewtonBody::~PNewtonBody() {
  if (body_) NewtonDestroyBody(world_->GetNewtonWorld(), body_);
  body_ = nullptr;
}

void PNewtonBody::GetMatrix(float *m) const { NewtonBodyGetMatrix(body_, m); }
void PNewtonBody::SetMatrix(const float *m) { NewtonBodySetMatrix(body_, m); }

namespace {

// Takes the Newton getter as a parameter, so velocity and omega share one conversion through a
// three-float buffer.
DVector3 Read(void (*get)(const NewtonBody *, float *), const NewtonBody *body) {
  float f[3];
  get(body, f);
  return DVector3(f[0], f[1], f[2]);
}

void Write(void (*set)(NewtonBody *, const float *), NewtonBody *body, const DVector3 &v) {
  const float f[3] = {v.x, v.y, v.z};
  set(body, f);
}

} // namespace

void PNewtonBody::GetVelocity(DVector3 &v) const { v = Read(NewtonBodyGetVelocity, body_); }
void PNewtonBody::SetVelocity(const DVector3 &v) { Write(NewtonBodySetVelocity, body_, v); }
void PNewtonBody::GetOmega(DVector3 &w) const { w = Read(NewtonBodyGetOmega, body_); }
void PNewtonBody::SetOmega(const DVector3 &w) { Write(NewtonBodySetOmega, body_, w); }

void PNewtonBody::SetMassMatrix(float mass, float ixx, float iyy, float izz) {
  NewtonBodySetMassMatrix(body_, mass, ixx, iyy, izz);
}

void PNewtonBody::SetUserData(PRigidBody *body) { NewtonBodySetUserData(body_, body); }

PRigidBody *PNewtonBody::GetUserData() const {
  // Newton keeps a plain untyped pointer, so this cast is right only while SetUserData is the one
  // place that stores it.
  return static_cast<PRigidBody *>(NewtonBodyGetUserData(body_));
}

void PNewtonBody::SetForceAndTorqueCallback(ForceCallback callback) {
  NewtonBodySetForceAndTorqueCallback(body_, callback);
}

int PNewtonBody::GetFreezeState() const { return NewtonBodyGetFreezeState(body_); }
void PNewtonBody::SetFreezeState(int state) { NewtonBodySetFreezeState(body_, state); }
void PNewtonBody::SetAutoSleep(int state) { NewtonBodySetAutoSleep(body_, state); }
int PNewtonBody::GetAutoSleep() const { return NewtonBodyGetAutoSleep(body_); }
int PNewtonBody::GetSleepState() const { return NewtonBodyGetSleepState(body_); }

void PNewtonBody::SetSleepState(int) { qerr("PNewtonBody:SetSleepState not possible"); }
