// The body module: physics bodies by id, their pose and motion, forces and
// torques, freezing, and ball joints to another body or to the world.
#include "engine/scripting/rscriptfnsupport.h"
#include "engine/scripting/rscriptfunctions.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/prigidbody.h"

namespace rsfn::body {

bool PopBody(QScriptStack *s, void *c, PRigidBody *&body) {
  return PopHandle(s, c, RSCRIPT_PBODY, body);
}

// A vector, then the body it is for.
bool PopBodyVector(QScriptStack *s, void *c, PRigidBody *&body, DVector3 &v) {
  float f[3];
  if (!PopFloats(s, f, 3) || !PopBody(s, c, body)) return false;
  v.Set(f[0], f[1], f[2]);
  return true;
}

// The Newton body's matrix at this moment, into the body's copy of it.
bool ReadMatrix(PRigidBody *body) {
  if (!body || !body->newtonBody) return false;
  body->newtonBody->GetMatrix(body->bodyMatrix.m);
  return true;
}

bool FnFindBody(QScriptStack *s, void *c) {
  int32_t id;
  if (!PopInt(s, id)) return false;
  PRigidBody *body = id == -1 || id == -2 ? nullptr : PRigidBody::FindByID(id);
  return PushHandle(s, c, RSCRIPT_PBODY, body, body ? BodyOwner(body) : nullptr);
}

bool FnGetPos(QScriptStack *s, void *c) {
  PRigidBody *body;
  if (!PopBody(s, c, body)) return false;
  if (!ReadMatrix(body)) return PushVector(s, 0, 0, 0);
  return PushFloats(s, body->bodyMatrix.m + 12, 3);
}

bool FnGetRot(QScriptStack *s, void *c) {
  PRigidBody *body;
  if (!PopBody(s, c, body)) return false;
  DQuaternion q(0, 0, 0, 1);
  if (ReadMatrix(body)) body->bodyMatrix.ToQuaternion(q);
  const float v[4] = {q.w, q.x, q.y, q.z};
  return PushFloats(s, v, 4);
}

// The velocities the body stored at its last synchronisation.
template <DVector3 PRigidBody::*V> bool FnGetVector(QScriptStack *s, void *c) {
  PRigidBody *body;
  if (!PopBody(s, c, body)) return false;
  if (!body) return PushVector(s, 0, 0, 0);
  const DVector3 &v = body->*V;
  return PushVector(s, v.x, v.y, v.z);
}

template <void (PRigidBody::*SET)(const DVector3 &)> bool FnSetVector(QScriptStack *s, void *c) {
  PRigidBody *body;
  DVector3 v;
  if (!PopBodyVector(s, c, body, v)) return false;
  if (body) (body->*SET)(v);
  return true;
}

bool FnSetRot(QScriptStack *s, void *c) {
  float q[4];
  PRigidBody *body;
  if (!PopFloats(s, q, 4) || !PopBody(s, c, body)) return false;
  if (body) body->SetRotation(DQuaternion(q[0], q[1], q[2], q[3]));
  return true;
}

bool FnRemoveJoint(QScriptStack *s, void *c) {
  PRigidBody *body;
  if (!PopBody(s, c, body)) return false;
  if (body) body->DestroyJoint();
  return true;
}

// The owner clears its body's sums in its own pass, after the scripts of
// the step: what a script adds goes with the next update apart from them.
template <class ADD> void AddOutside(PRigidBody *body, ADD add) {
  const DVector3 force = body->forceSum, torque = body->torqueSum;
  body->ClearForces();
  add();
  body->AddExternal(body->forceSum, body->torqueSum);
  body->forceSum = force;
  body->torqueSum = torque;
}

// A force (or torque) and where it acts, in the body's or the world's axes.
template <void (PRigidBody::*ADD)(const DVector3 &, const DVector3 &)>
bool FnForceAt(QScriptStack *s, void *c) {
  float at[3];
  PRigidBody *body;
  DVector3 f;
  if (!PopFloats(s, at, 3) || !PopBodyVector(s, c, body, f)) return false;
  if (body) AddOutside(body, [&] { (body->*ADD)(f, DVector3(at[0], at[1], at[2])); });
  return true;
}

template <void (PRigidBody::*ADD)(const DVector3 &)> bool FnForce(QScriptStack *s, void *c) {
  PRigidBody *body;
  DVector3 f;
  if (!PopBodyVector(s, c, body, f)) return false;
  if (body) AddOutside(body, [&] { (body->*ADD)(f); });
  return true;
}

bool FnJointLimit(QScriptStack *s, void *c) {
  float limits[2];
  PRigidBody *body;
  if (!PopFloats(s, limits, 2) || !PopBody(s, c, body)) return false;
  if (!body) return true;
  body->maxConeAngle = limits[0];
  body->maxTwistAngle = limits[1];
  body->ApplyConeLimits();
  return true;
}

bool FnCreateJoint(QScriptStack *s, void *c) {
  float offset[3];
  PRigidBody *child, *parent;
  if (!PopFloats(s, offset, 3) || !PopBody(s, c, parent) || !PopBody(s, c, child)) return false;
  if (!child) return true;
  child->jointPivot.Set(offset[0], offset[1], offset[2]);
  child->parentId = parent ? parent->GetID() : int(PRigidBody::PARENT_WORLD);
  child->CreateJoint();
  return true;
}

bool FnHasJoint(QScriptStack *s, void *c) {
  PRigidBody *body;
  if (!PopBody(s, c, body)) return false;
  return PushBool(s, body && body->joint);
}

bool FnJointParent(QScriptStack *s, void *c) {
  PRigidBody *body;
  if (!PopBody(s, c, body)) return false;
  return PushInt(s, body ? body->parentId : -1);
}

bool FnGetFreeze(QScriptStack *s, void *c) {
  PRigidBody *body;
  if (!PopBody(s, c, body)) return false;
  return PushInt(s, body && body->newtonBody ? body->newtonBody->GetFreezeState() : 0);
}

bool FnSetFreeze(QScriptStack *s, void *c) {
  int32_t state;
  PRigidBody *body;
  if (!PopInt(s, state) || !PopBody(s, c, body)) return false;
  if (body && body->newtonBody) body->newtonBody->SetFreezeState(state);
  return true;
}

bool FnJointDir(QScriptStack *s, void *c) {
  PRigidBody *body;
  DVector3 pin;
  if (!PopBodyVector(s, c, body, pin)) return false;
  if (!body) return true;
  body->jointPin = pin;
  body->jointPin.Normalize();
  body->ApplyConeLimits();
  return true;
}

const RScriptCallbackRow BODY_CALLBACKS[] = {
    {1, &FnFindBody},
    {2, &FnGetPos},
    {3, &FnGetRot},
    {4, &FnGetVector<&PRigidBody::velocity>},
    {5, &FnGetVector<&PRigidBody::omega>},
    {6, &FnSetVector<&PRigidBody::SetPosition>},
    {7, &FnSetRot},
    {8, &FnSetVector<&PRigidBody::SetVelocity>},
    {9, &FnSetVector<&PRigidBody::SetOmega>},
    {10, &FnRemoveJoint},
    {11, &FnForceAt<&PRigidBody::AddBodyForceAtBodyPos>},
    {12, &FnForce<&PRigidBody::AddBodyForce>},
    {13, &FnForce<&PRigidBody::AddBodyTorque>},
    {14, &FnForceAt<&PRigidBody::AddWorldForceAtBodyPos>},
    {15, &FnForce<&PRigidBody::AddWorldForce>},
    {17, &FnJointLimit},
    {18, &FnCreateJoint},
    {19, &FnHasJoint},
    {20, &FnJointParent},
    {21, &FnGetFreeze},
    {22, &FnSetFreeze},
    {23, &FnJointDir},
};

} // namespace rsfn::body

const RScriptCallbackRow *vkBodyScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::body::BODY_CALLBACKS / sizeof rsfn::body::BODY_CALLBACKS[0]);
  return rsfn::body::BODY_CALLBACKS;
}
