/*
 * Gives a Newton body an id, a shape, forces and a ball joint to a parent. Bodies enter a shared
 * registry on construction, and joints name their parent by id, so the parent must be registered
 * before CreateJoint. Forces collect in members and reach Newton when it calls
 * ForceAndTorqueCallback during a step. Afterwards Sync copies pose and velocities back into the
 * members that the conversions and body-space forces use.
 */
#include "vaska/rigid/prigidbody.h"

#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/pnewtongeom.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cmath>
#include <map>

float PRigidBody::h = 0, PRigidBody::h2 = 0, PRigidBody::h4 = 0, PRigidBody::h6 = 0;

namespace {

// Being a local static, the map is built on first use and is ready even for a body constructed
// during static initialization.
std::map<int, PRigidBody *> &Registry() {
  static std::map<int, PRigidBody *> registry;
  return registry;
}

// Automatic ids count up from 100000, apart from the ids GetFreeID offers, which start at 0.
int autoIdCounter = 100000;
int freeIdCounter = 0;
bool nanReported = false;
PRigidBody::ModelReader modelReader = nullptr;

// The first value from counter on that is neither -1, -2 nor registered;
// the counter stays on it.
int NextFree(int &counter) {
  while (counter == -1 || counter == -2 || Registry().count(counter)) counter++;
  return counter;
}

// The rotation of a Newton matrix, row-major: world = R x body.
void RotationOf(const float *m, DMatrix3 &r) {
  // Newton's array holds the rotation by columns, so the indices swap: row 0, column 1 is read
  // from m[4]. Elements 12 to 14 hold the position.
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) r.m[3 * row + col] = m[4 * col + row];
}

DVector3 Times(const DMatrix3 &r, const DVector3 &v) {
  DVector3 out;
  r.Transform(v, out);
  return out;
}

// The transpose of a rotation is its inverse, so this turns a world vector into body space without
// inverting a matrix.
DVector3 TimesTransposed(const DMatrix3 &r, const DVector3 &v) {
  return DVector3(r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z,
                  r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
                  r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z);
}

} // namespace

PRigidBody::PRigidBody(PNewtonWorld *w, const char *bodyName)
    : name(bodyName), maxConeAngle(float(M_PI)), maxTwistAngle(float(M_PI)) {
  world = w;
  // Newton needs a collision to create a body, so an empty one serves until a Create method puts
  // in the real shape.
  PNewtonGeom nullGeom(world);
  nullGeom.CreateNull();
  newtonBody = new PNewtonBody(world, &nullGeom);
  newtonBody->SetAutoSleep(1);
  NewtonBody *nb = newtonBody->GetBody();
  NewtonBodySetLinearDamping(nb, 0.01f);
  const float damping[3] = {0.01f, 0.01f, 0.01f};
  NewtonBodySetAngularDamping(nb, damping);
  newtonBody->SetMassMatrix(2, 1, 1, 1);
  newtonBody->SetUserData(this);
  newtonBody->SetForceAndTorqueCallback(ForceAndTorqueCallback);
  // NextFree has already passed over reserved and taken ids, so Register can't refuse this one.
  Register(NextFree(autoIdCounter));
}

PRigidBody::~PRigidBody() {
  DestroyJoint();
  while (!children.empty()) {
    PRigidBody *child = children.back();
    children.pop_back();
    // The parent id is checked again because a child may have been given another parent since it
    // was listed. Its joint pointer is cleared so that the child's own DestroyJoint won't destroy
    // the joint a second time. This must happen while both Newton bodies still exist.
    if (child->parentId == id && child->joint) {
      NewtonDestroyJoint(world->GetNewtonWorld(), child->joint);
      RemoveChild(child);
      child->joint = nullptr;
    }
  }
  delete geom;
  geom = nullptr;
  delete newtonBody;
  newtonBody = nullptr;
  if (id != -2) Registry().erase(id);
}

bool PRigidBody::Predicate1(void *) { return true; }
bool PRigidBody::Predicate2(void *) { return true; }

NewtonBody *PRigidBody::GetNewtonBodyHandle() const { return newtonBody->GetBody(); }

// Registry

bool PRigidBody::Register(int newId) {
  // The values -1 and -2 are reserved, the latter for a body without an id. Asking for the id the
  // body already has fails as well, since the registry holds it.
  if (newId == -1 || newId == -2 || Registry().count(newId)) return false;
  if (id != -2) Registry().erase(id);
  Registry()[newId] = this;
  id = newId;
  return true;
}

bool PRigidBody::SetID(int newId) { return Register(newId); }

PRigidBody *PRigidBody::FindByID(int id) {
  if (id == -1 || id == -2) return nullptr;
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

bool PRigidBody::IsIDFree(int id) { return id != -1 && id != -2 && !Registry().count(id); }

// The id is not reserved: until some body registers it, further calls return the same number.
int PRigidBody::GetFreeID() { return NextFree(freeIdCounter); }

int PRigidBody::GetFirstID() { return Registry().empty() ? -2 : Registry().begin()->first; }

// Ids come in ascending order and -2 ends the walk. An id that is no longer registered also gives
// -2, so a loop that deletes bodies must fetch the next id before deleting the current one.
int PRigidBody::GetNextID(int id) {
  auto it = Registry().find(id);
  if (it == Registry().end() || ++it == Registry().end()) return -2;
  return it->first;
}

// Call this once the bodies are registered, since a joint whose parent id is unknown is not made.
// Bodies that already have a joint are skipped, so repeated calls are fine.
void PRigidBody::CreateAllJoints() {
  // Joints don't change the registry, so its order holds while walking it.
  for (auto &[bodyId, body] : Registry())
    if (!body->joint) body->CreateJoint();
}

void PRigidBody::SetTimeStep(float step) {
  h = step;
  h2 = step * 0.5f;
  h4 = step * 0.25f;
  h6 = step / 6;
}

// Mass, shape and material

void PRigidBody::SetMass(float m, float ix, float iy, float iz) {
  newtonBody->SetMassMatrix(m, ix, iy, iz);
  mass = m;
  // A mass of 0 gets an inverse of 0 instead of a division by zero; WakeIfForcesChanged then sees
  // no linear acceleration for such a body.
  invMass = m != 0 ? 1 / m : 0;
  inertia.Set(ix, iy, iz);
}

// Changes only the members here; the mass Newton calculates with stays as it was, unlike in
// SetMass.
void PRigidBody::StoreMass(float m) {
  mass = m;
  invMass = m != 0 ? 1 / m : 0;
}

void PRigidBody::SetInertiaTensor(float ix, float iy, float iz) {
  inertiaTensor.SetIdentity();
  inertiaTensor.m[0] = ix;
  inertiaTensor.m[4] = iy;
  inertiaTensor.m[8] = iz;
}

// Kept here and passed to Newton as well, so both sides agree on the point.
void PRigidBody::SetCentreOfMass(const DVector3 &c) {
  centreOfMass = c;
  const float f[3] = {c.x, c.y, c.z};
  NewtonBodySetCentreOfMass(newtonBody->GetBody(), f);
}

void PRigidBody::SetMaterialGroup(int group) {
  NewtonBodySetMaterialGroupID(newtonBody->GetBody(), group);
}

// Starts a shape with a fresh geom and records its type and offset. Each Create method then fills
// the geom and calls EndShape, which needs the geom made here.
void PRigidBody::BeginShape(int type, const float *offsetMatrix) {
  delete geom;
  geom = new PNewtonGeom(world);
  shapeType = type;
  DMatrix4 offset;
  if (offsetMatrix) std::copy(offsetMatrix, offsetMatrix + 16, offset.m);
  shapeOffsetPosition.Set(offset.m[12], offset.m[13], offset.m[14]);
  offset.ToQuaternion(shapeOffsetRotation);
}

bool PRigidBody::EndShape(bool autoSleep) {
  // The geom is only a builder and is deleted once the body has its collision. If no collision
  // came out, the body keeps the one it had.
  if (geom->GetCollision()) NewtonBodySetCollision(newtonBody->GetBody(), geom->GetCollision());
  delete geom;
  geom = nullptr;
  if (autoSleep) newtonBody->SetAutoSleep(1);
  return true;
}

bool PRigidBody::CreateBox(const DVector3 &size, const float *offsetMatrix) {
  BeginShape(SHAPE_BOX, offsetMatrix);
  shapeSize = size;
  geom->CreateBox(size.x, size.y, size.z, offsetMatrix);
  return EndShape(true);
}

bool PRigidBody::CreateSphere(const DVector3 &radii, const float *offsetMatrix) {
  BeginShape(SHAPE_SPHERE, offsetMatrix);
  shapeSize = radii;
  geom->CreateSphere(radii.x, radii.y, radii.z, offsetMatrix);
  return EndShape(false);
}

bool PRigidBody::CreateConvexHull(const PHullSource &model, const float *offsetMatrix) {
  BeginShape(SHAPE_HULL, offsetMatrix);
  if (model.geobCount > 1)
    qwarn("PRigidBody:CreateConvexHull(); model (%s) has more than 1 geob - only the first used "
          "for convex hull",
          model.name ? model.name : "");
  shapeSize.Set(0, 0, 0);
  // The stride of 12 bytes means three packed floats for each vertex.
  geom->CreateConvexHull(model.vertexCount, model.vertices, 12, offsetMatrix);
  return EndShape(true);
}

// Returning the former reader lets a caller put it back after a temporary change.
PRigidBody::ModelReader PRigidBody::SetModelReader(ModelReader reader) {
  ModelReader previous = modelReader;
  modelReader = reader;
  return previous;
}

bool PRigidBody::HasModelReader() { return modelReader != nullptr; }

bool PRigidBody::CreateConvexHull(const DGeode *model, const float *offsetMatrix) {
  PHullSource source;
  // The tests run from left to right, so the reader is called only when both it and the model
  // exist. A failure returns before BeginShape, leaving the present shape untouched.
  if (!model || !modelReader || !modelReader(model, source)) {
    qwarn("PRigidBody:CreateConvexHull(); no model to make the hull from");
    return false;
  }
  return CreateConvexHull(source, offsetMatrix);
}

bool PRigidBody::CreateCylinder(...) {
  qerr("PRigidBody:CreateCylinder NYI\n");
  return false;
}

// Pose and velocity

void PRigidBody::SetPosition(const DVector3 &p) {
  float m[16];
  // Newton takes the pose as one matrix, so the current one is read first to keep the rotation;
  // only elements 12 to 14 change.
  newtonBody->GetMatrix(m);
  m[12] = p.x;
  m[13] = p.y;
  m[14] = p.z;
  newtonBody->SetMatrix(m);
  position = p;
}

void PRigidBody::SetRotation(const DQuaternion &q) {
  float m[16];
  newtonBody->GetMatrix(m);
  DMatrix3 r;
  r.FromQuaternionSquaredNorm(q, q.Dot(q));
  // Writes the rows back as Newton's columns, the reverse of RotationOf: r.m[1] goes to m[4]. The
  // rotation member is not updated here, so body-space forces use the old one until
  // CalcRotationMatrix or Sync runs.
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m[4 * col + row] = r.m[3 * row + col];
  newtonBody->SetMatrix(m);
  orientation = q;
}

void PRigidBody::CalcRotationMatrix() {
  rotation.FromQuaternionSquaredNorm(orientation, orientation.Dot(orientation));
}

// Goes to Newton only; the velocity member follows at the next Sync.
void PRigidBody::SetVelocity(const DVector3 &v) { newtonBody->SetVelocity(v); }
void PRigidBody::SetOmega(const DVector3 &w) { newtonBody->SetOmega(w); }

// Call this after a world step, with a dt other than 0 because the angular acceleration is divided
// by it.
void PRigidBody::Sync(float dt) {
  float m[16];
  newtonBody->GetMatrix(m);
  if (position.IsNaN()) {
    // The flag is shared by all bodies, so the log gets a single message however many bodies need
    // the repair.
    if (!nanReported)
      qerr("PRigidBody:Sync NaN in position - repairing (this error only reported once)");
    nanReported = true;
    position.Set(0, 0, 0);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    newtonBody->SetMatrix(identity);
  } else {
    position.Set(m[12], m[13], m[14]);
  }
  RotationOf(m, rotation);
  orientation.FromMatrix(rotation);
  newtonBody->GetVelocity(velocity);
  velocityBody = TimesTransposed(rotation, velocity);
  DVector3 w;
  newtonBody->GetOmega(w);
  float s = w.LengthSquared();
  // Damps the acceleration of slow rotation, where small changes would stand out. With w = (0.2,
  // 0, 0), s is 0.04 and t is 0.4, so 40 percent of the change counts; from s = 0.1 on it counts
  // in full.
  float t = s < 0.1f ? 10 * s : 1;
  angularAcceleration = (w - omega) * (t / dt);
  // Stored last, because the line above needs the omega of the previous Sync.
  omega = w;
}

// Forces

void PRigidBody::AddWorldForce(const DVector3 &f) { forceSum += f; }

// Turned into world space with the rotation of the moment, so the sum doesn't follow the body if
// it turns later.
void PRigidBody::AddBodyForce(const DVector3 &f) { forceSum += Times(rotation, f); }
void PRigidBody::AddBodyTorque(const DVector3 &t) { torqueSum += Times(rotation, t); }

void PRigidBody::AddWorldTorque(const DVector3 &) {
  qerr("PRigidBody::AddWorldTorque(); may contain bug (add torqueBody?)");
}

void PRigidBody::DampenLinVel() { qerr("RRigid:DampenLinVel nyi"); }

// The sums stay in force for every step until they are cleared here; external forces are not
// touched, as the callback uses those up.
void PRigidBody::ClearForces() {
  forceSum.Set(0, 0, 0);
  torqueSum.Set(0, 0, 0);
}

void PRigidBody::AddExternal(const DVector3 &force, const DVector3 &torque) {
  externalForce += force;
  externalTorque += torque;
}

void PRigidBody::WakeIfForcesChanged() {
  if (!newtonBody) return;
  // While the body is awake, its current sums are recorded as the reference. Once it sleeps they
  // stay fixed, so later forces are compared with those it came to rest under.
  if (!newtonBody->GetSleepState()) {
    restForce = forceSum;
    restTorque = torqueSum;
    return;
  }
  // Changes below these accelerations are the noise of a body at rest.
  constexpr float WAKE_LINEAR = 0.05f, WAKE_ANGULAR = 0.05f; // m/s^2, rad/s^2
  // Dividing by the smallest positive inertia gives the largest estimate of angular acceleration.
  // With inertia (2, 0, 0.5) and a torque change of 0.03 the result is 0.06, which wakes the body;
  // dividing by 2 would give 0.015 and leave it asleep.
  float smallest = 0;
  for (float i : {inertia.x, inertia.y, inertia.z})
    if (i > 0 && (smallest == 0 || i < smallest)) smallest = i;
  const float linear = (forceSum + externalForce - restForce).Length() * invMass;
  const float angular =
      smallest > 0 ? (torqueSum + externalTorque - restTorque).Length() / smallest : 0;
  if (linear > WAKE_LINEAR || angular > WAKE_ANGULAR) newtonBody->SetFreezeState(0);
}

void PRigidBody::ForceAndTorqueCallback(NewtonBody *body, float, int) {
  auto *rb = static_cast<PRigidBody *>(NewtonBodyGetUserData(body));
  if (!rb) return;
  const DVector3 force = rb->forceSum + rb->externalForce,
                 torque = rb->torqueSum + rb->externalTorque;
  // External forces act for one callback and are then zeroed, while forceSum and torqueSum are
  // left for the next step.
  rb->externalForce.Set(0, 0, 0);
  rb->externalTorque.Set(0, 0, 0);
  const float f[3] = {force.x, force.y, force.z};
  const float t[3] = {torque.x, torque.y, torque.z};
  NewtonBodyAddForce(body, f);
  NewtonBodyAddTorque(body, t);
}

// Conversions

DVector3 PRigidBody::ConvertBodyToWorldPos(const DVector3 &p) const {
  return Times(rotation, p) + position;
}

DVector3 PRigidBody::ConvertWorldToBodyPos(const DVector3 &p) const {
  return TimesTransposed(rotation, p - position);
}

DVector3 PRigidBody::CalcWorldVelForBodyPos(const DVector3 &) const {
  qfatal("PRigidBody:CalcWorldVelForBodyPos() not verified; for NP or CG? Probably NP");
}

// Joints

bool PRigidBody::CreateJoint() {
  if (parentId == PARENT_NONE) return false;
  // The old joint goes first, so a body never holds two. As this precedes the parent lookup, a
  // missing parent leaves the body without a joint.
  DestroyJoint();
  DMatrix3 home;
  home.FromQuaternionSquaredNorm(homeRotation, homeRotation.Dot(homeRotation));
  // The pivot is given in body space and placed by the home pose, not the current one: home
  // position (0, 1, 0) without rotation and pivot (0, 0, 0.5) give (0, 1, 0.5).
  DVector3 pivot = homePosition + Times(home, jointPivot);
  PRigidBody *parent = nullptr;
  if (parentId != PARENT_WORLD) {
    parent = FindByID(parentId);
    if (!parent) {
      qwarn("PRigidBody::CreateJoint() failed to create joint for rigidbody %d parent joint %d "
            "does not exist",
            id, parentId);
      return false;
    }
    // Listing the child lets the parent's destructor remove this joint before its Newton body
    // goes.
    parent->AddChild(this);
  }
  const float p[3] = {pivot.x, pivot.y, pivot.z};
  // A null parent body stands for the world, so the body then hangs from a fixed point.
  joint = NewtonConstraintCreateBall(world->GetNewtonWorld(), p, newtonBody->GetBody(),
                                     parent ? parent->newtonBody->GetBody() : nullptr);
  if (joint) ApplyConeLimits();
  return true;
}

bool PRigidBody::DestroyJoint() {
  if (joint) {
    NewtonDestroyJoint(world->GetNewtonWorld(), joint);
    // The parent may be the world or already gone; FindByID then finds no body and there is no
    // list to update.
    if (PRigidBody *parent = FindByID(parentId)) parent->RemoveChild(this);
  }
  joint = nullptr;
  return true;
}

// Does nothing without a joint, so limits may be set beforehand; CreateJoint calls this to apply
// them once the joint exists.
void PRigidBody::ApplyConeLimits() {
  if (!joint) return;
  const float pin[3] = {jointPin.x, jointPin.y, jointPin.z};
  NewtonBallSetConeLimits(joint, pin, maxConeAngle, maxTwistAngle);
}

void PRigidBody::AddChild(PRigidBody *child) { children.push_back(child); }

void PRigidBody::RemoveChild(PRigidBody *child) {
  // Removes every entry for the child, so one listed twice leaves no stale pointer, and an
  // unlisted child changes nothing.
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
}
