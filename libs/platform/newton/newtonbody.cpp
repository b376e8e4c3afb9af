// Bodies: pose, velocity, mass, shape and the flags of sleep and freeze.
#include "platform/newton/newtoninternal.h"

#include <algorithm>
#include <cmath>

namespace {

// Bodies sleep only when they really rest (Bullet's own thresholds would put
// a slowly swinging pendulum to sleep).
constexpr float SLEEP_LINEAR = 0.02f, SLEEP_ANGULAR = 0.02f;
// The unit-mass inertia that replaces a zero component.
constexpr float ZERO_INERTIA_FACTOR = 0.01f;

// A pure translation by com, with no rotation. Multiplied on the right it goes from the body's
// origin to the centre of mass; with -com it goes back.
btTransform ComShift(const btVector3 &com) { return btTransform(btMatrix3x3::getIdentity(), com); }

void Store(const btVector3 &v, float *out) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}

btVector3 Load(const float *v) { return btVector3(v[0], v[1], v[2]); }

// The inWorld flag makes Detach and Attach do nothing when repeated, so callers may nest them
// without removing or adding a body twice in Bullet.
void Detach(NewtonBody *body) {
  if (body->inWorld) body->world->dynamics->removeRigidBody(body->rb.get());
  body->inWorld = false;
}

void Attach(NewtonBody *body) {
  if (!body->inWorld) body->world->dynamics->addRigidBody(body->rb.get());
  body->inWorld = true;
}

} // namespace

// Bullet places a body at its centre of mass; the shape sits in the body by
// its offset, so it moves by -com inside a wrapper when either is not zero.
void NewtonBodyRebuildShape(NewtonBody *body) {
  NewtonCollision *c = body->collision;
  // Places the shape relative to the centre of mass: an offset of (1, 0, 0) with com (0.25, 0, 0)
  // puts the child at (0.75, 0, 0).
  btTransform child = ComShift(-body->com) * c->offset;
  bool plain = c->kind == NewtonCollision::TREE || c->kind == NewtonCollision::NULL_SHAPE ||
               (!c->hasOffset && body->com.isZero());
  // Cleared first, so that a body switched from a tree to another shape loses the flag. With it
  // set, Bullet calls the contact-added callback for the body's contacts.
  int flags = body->rb->getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (c->kind == NewtonCollision::TREE) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  body->rb->setCollisionFlags(flags);
  if (plain) {
    // The rigid body takes the new shape before the old wrapper goes, so it never points at a
    // destroyed one. The branch below keeps the same order.
    body->rb->setCollisionShape(c->shape.get());
    body->wrapper.reset();
  } else {
    // One child needs no AABB tree. The compound doesn't own its child: the shape belongs to the
    // collision, which several bodies may share.
    auto wrapper = std::make_unique<btCompoundShape>(false, 1);
    wrapper->addChildShape(child, c->shape.get());
    body->rb->setCollisionShape(wrapper.get());
    body->wrapper = std::move(wrapper);
  }
}

// The body ends up holding one reference either way: an added one for a given collision, or the
// initial one of a null shape made here. NewtonDestroyBody gives it back. The body is static until
// NewtonBodySetMassMatrix gives it a mass.
NewtonBody *NewtonCreateBody(NewtonWorld *world, NewtonCollision *collision, const float *matrix) {
  if (!world) return nullptr;
  auto *body = new NewtonBody;
  body->world = world;
  body->serial = world->nextSerial++;
  if (collision)
    NewtonAddCollisionReference(collision);
  else
    collision = NewtonCreateNull(world);
  body->collision = collision;
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, collision->shape.get());
  body->rb = std::make_unique<btRigidBody>(info);
  body->rb->setUserPointer(body);
  body->rb->setSleepingThresholds(SLEEP_LINEAR, SLEEP_ANGULAR);
  body->rb->setDamping(0, 0);
  NewtonBodyRebuildShape(body);
  body->rb->setCenterOfMassTransform(NewtonToTransform(matrix));
  Attach(body);
  world->bodies.push_back(body);
  return body;
}

// Joints go first, while the body they refer to still exists. The shape pointer is cleared before
// the wrapper and the collision are released, since either may own that shape.
void NewtonDestroyBody(NewtonWorld *world, NewtonBody *body) {
  if (!world || !body) return;
  NewtonJointsOfBodyDestroy(world, body);
  Detach(body);
  world->bodies.erase(std::remove(world->bodies.begin(), world->bodies.end(), body),
                      world->bodies.end());
  body->rb->setCollisionShape(nullptr);
  body->wrapper.reset();
  NewtonReleaseCollision(world, body->collision);
  delete body;
}

NewtonWorld *NewtonBodyGetWorld(const NewtonBody *body) { return body->world; }

void NewtonBodySetMatrix(NewtonBody *body, const float *matrix) {
  // Bullet's position is the centre of mass: a body at (5, 0, 0), unrotated, with com (0.25, 0, 0)
  // is stored at (5.25, 0, 0). NewtonBodyGetMatrix undoes this and returns 5.
  body->rb->setCenterOfMassTransform(NewtonToTransform(matrix) * ComShift(body->com));
  if (body->IsDynamic()) body->rb->activate(true);
  // Refreshes the broadphase box at once, so queries made before the next step find the body at
  // its new place.
  if (body->inWorld) body->world->dynamics->updateSingleAabb(body->rb.get());
}

void NewtonBodyGetMatrix(const NewtonBody *body, float *matrix) {
  NewtonFromTransform(body->rb->getCenterOfMassTransform() * ComShift(-body->com), matrix);
}

void NewtonBodySetVelocity(NewtonBody *body, const float *velocity) {
  // This is the velocity of the centre of mass, which differs from that of the body's origin when
  // com isn't zero and the body turns.
  body->rb->setLinearVelocity(Load(velocity));
  if (body->IsDynamic()) body->rb->activate(true);
}

void NewtonBodyGetVelocity(const NewtonBody *body, float *velocity) {
  Store(body->rb->getLinearVelocity(), velocity);
}

void NewtonBodySetOmega(NewtonBody *body, const float *omega) {
  body->rb->setAngularVelocity(Load(omega));
  if (body->IsDynamic()) body->rb->activate(true);
}

void NewtonBodyGetOmega(const NewtonBody *body, float *omega) {
  Store(body->rb->getAngularVelocity(), omega);
}

void NewtonBodySetMassMatrix(NewtonBody *body, float mass, float Ixx, float Iyy, float Izz) {
  // Written as a negated test so that NaN also becomes 0, like a negative mass. Trees are always
  // static.
  if (!(mass > 0) || body->IsTree()) mass = 0;
  body->mass = mass;
  // The values are kept as given, so NewtonBodyGetMassMatrix returns them even where Bullet gets a
  // replacement below.
  body->inertia[0] = Ixx;
  body->inertia[1] = Iyy;
  body->inertia[2] = Izz;
  btVector3 inertia(Ixx, Iyy, Izz);
  if (mass > 0)
    for (int i = 0; i < 3; i++)
      if (!(inertia[i] > 0)) {
        static bool warned = false;
        // Bullet reads a zero component as infinite inertia about that axis. With mass 10 the
        // replacement is 0.01 * 10 = 0.1.
        inertia[i] = ZERO_INERTIA_FACTOR * mass;
        if (!warned)
          NewtonReport("NewtonBodySetMassMatrix: inertia %g about an axis can't turn the body; "
                       "using %g (this is reported once)",
                       double(i == 0   ? Ixx
                              : i == 1 ? Iyy
                                       : Izz),
                       double(inertia[i]));
        warned = true;
      }
  // Must be read before setMassProps, because IsDynamic looks at the inverse mass. Bullet picks a
  // body's collision filter and its list of moving bodies when it is added, so a change between
  // static and dynamic needs a removal and a new add.
  bool wasDynamic = body->IsDynamic();
  if (wasDynamic != (mass > 0)) Detach(body);
  body->rb->setMassProps(mass, mass > 0 ? inertia : btVector3(0, 0, 0));
  body->rb->updateInertiaTensor();
  if (!body->inWorld) Attach(body);
  if (mass > 0) body->rb->activate(true);
}

void NewtonBodyGetMassMatrix(const NewtonBody *body, float *mass, float *Ixx, float *Iyy,
                             float *Izz) {
  *mass = body->mass;
  *Ixx = body->inertia[0];
  *Iyy = body->inertia[1];
  *Izz = body->inertia[2];
}

void NewtonBodySetCentreOfMass(NewtonBody *body, const float *com) {
  // A NaN or infinite component leaves the body as it was.
  if (!std::isfinite(com[0]) || !std::isfinite(com[1]) || !std::isfinite(com[2])) return;
  float matrix[16];
  // The matrix is read with the old com and set again with the new one, so the body's origin stays
  // in place and only Bullet's centre moves.
  NewtonBodyGetMatrix(body, matrix);
  Detach(body);
  body->com = Load(com);
  NewtonBodyRebuildShape(body);
  body->rb->setCenterOfMassTransform(NewtonToTransform(matrix) * ComShift(body->com));
  Attach(body);
}

void NewtonBodyGetCentreOfMass(const NewtonBody *body, float *com) { Store(body->com, com); }

namespace {
void ApplyDamping(NewtonBody *body) {
  // Bullet has a single angular damping, so the three axes are averaged: 0.1, 0.2 and 0.3 give
  // 0.2.
  float angular = (body->angularDamping[0] + body->angularDamping[1] + body->angularDamping[2]) / 3;
  body->rb->setDamping(std::clamp(body->linearDamping, 0.0f, 1.0f),
                       std::clamp(angular, 0.0f, 1.0f));
}
} // namespace

void NewtonBodySetLinearDamping(NewtonBody *body, float damping) {
  body->linearDamping = std::isfinite(damping) ? damping : 0;
  ApplyDamping(body);
}

void NewtonBodySetAngularDamping(NewtonBody *body, const float *damping) {
  for (int i = 0; i < 3; i++) body->angularDamping[i] = std::isfinite(damping[i]) ? damping[i] : 0;
  ApplyDamping(body);
}

// Forced, because Bullet's setActivationState refuses to leave DISABLE_DEACTIVATION. Turning auto
// sleep on changes only that state, so a sleeping body isn't woken.
void NewtonBodySetAutoSleep(NewtonBody *body, int state) {
  body->autoSleep = state ? 1 : 0;
  if (!state)
    body->rb->forceActivationState(DISABLE_DEACTIVATION);
  else if (body->rb->getActivationState() == DISABLE_DEACTIVATION)
    body->rb->forceActivationState(ACTIVE_TAG);
}

int NewtonBodyGetAutoSleep(const NewtonBody *body) { return body->autoSleep; }

// Freezing uses Bullet's ordinary sleep state, so activate(true) in the setters above wakes a
// frozen dynamic body. Unfreezing restores the state that autoSleep asks for and restarts the rest
// timer.
void NewtonBodySetFreezeState(NewtonBody *body, int state) {
  if (state) {
    body->rb->forceActivationState(ISLAND_SLEEPING);
  } else {
    body->rb->forceActivationState(body->autoSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    body->rb->setDeactivationTime(0);
  }
}

// Also 1 for a body that Bullet itself put to sleep, as the state is the same.
int NewtonBodyGetFreezeState(const NewtonBody *body) {
  return body->rb->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
}

int NewtonBodyGetSleepState(const NewtonBody *body) { return body->rb->isActive() ? 0 : 1; }

void NewtonBodySetUserData(NewtonBody *body, void *userData) { body->userData = userData; }
void *NewtonBodyGetUserData(const NewtonBody *body) { return body->userData; }

void NewtonBodySetForceAndTorqueCallback(NewtonBody *body, NewtonApplyForceAndTorque callback) {
  body->forceCallback = callback;
}

void NewtonBodySetMaterialGroupID(NewtonBody *body, int groupID) {
  // Ids outside the world's groups are ignored and the old group stays, so the stored group is one
  // the world knows.
  if (groupID >= 0 && groupID < body->world->groupCount) body->group = groupID;
}

int NewtonBodyGetMaterialGroupID(const NewtonBody *body) { return body->group; }

void NewtonBodySetCollision(NewtonBody *body, NewtonCollision *collision) {
  if (!collision || collision == body->collision) return;
  // The new reference is taken first and the old one released only after the rebuild, when the
  // rigid body no longer points into the old collision.
  NewtonAddCollisionReference(collision);
  Detach(body);
  NewtonCollision *old = body->collision;
  body->collision = collision;
  NewtonBodyRebuildShape(body);
  NewtonReleaseCollision(body->world, old);
  // A tree can't move, so its mass is dropped for good; going back to a convex shape doesn't
  // restore it. This call also attaches the body, and the Attach below then does nothing.
  if (body->IsTree() && body->mass > 0) NewtonBodySetMassMatrix(body, 0, 0, 0, 0);
  Attach(body);
}

NewtonCollision *NewtonBodyGetCollision(const NewtonBody *body) { return body->collision; }

void NewtonBodyAddForce(NewtonBody *body, const float *force) {
  // Adds to the force already gathered on the body. It acts at the centre of mass, so it causes no
  // turning.
  body->rb->applyCentralForce(Load(force));
}

void NewtonBodyAddTorque(NewtonBody *body, const float *torque) {
  body->rb->applyTorque(Load(torque));
}
