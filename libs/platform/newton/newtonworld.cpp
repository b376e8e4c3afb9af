// The world: its step, material pairs and the contact callbacks.
#include "platform/newton/facecontacts.h"
#include "platform/newton/newtoninternal.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

NewtonMessageHook messageHook = nullptr;
// The contact joint whose callback runs: contact handles resolve only there.
NewtonJoint *runningJoint = nullptr;

// Contacts on a tree face: bend the normal back to the face's own where the
// point lies on an edge shared with a neighbour in the same plane, so that
// bodies slide over the seams between faces.
bool SmoothInternalEdges(btManifoldPoint &cp, const btCollisionObjectWrapper *w0, int partId0,
                         int index0, const btCollisionObjectWrapper *w1, int partId1, int index1) {
  bool faceFirst = w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
  const btCollisionObjectWrapper *face = faceFirst ? w0 : w1;
  if (!faceFirst && face->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE)
    return false;
  // A normal that is already the face's own has nothing to smooth.
  const auto *tri = static_cast<const btTriangleShape *>(face->getCollisionShape());
  // The face's normal in world space, left at its full length. The test below compares squares
  // instead, which saves a square root.
  btVector3 n =
      face->getWorldTransform().getBasis() *
      (tri->m_vertices1[1] - tri->m_vertices1[0]).cross(tri->m_vertices1[2] - tri->m_vertices1[0]);
  btScalar along = n.dot(cp.m_normalWorldOnB);
  // Squaring ignores the sign, so a normal pointing either way along the face's own counts. The
  // bound lets through about 0.18 degrees.
  if (along * along > 0.99999f * n.length2()) return false;
  if (faceFirst)
    btAdjustInternalEdgeContacts(cp, w0, w1, partId0, index0);
  else
    btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
  return false;
}

// The user pointer is cast unchecked: any object in the world must carry its NewtonBody there, or
// null.
NewtonBody *BodyOf(const btCollisionObject *o) {
  return static_cast<NewtonBody *>(o->getUserPointer());
}

// The fixed order of a pair: a moving body first, then the one made first.
bool ComesFirst(const NewtonBody *a, const NewtonBody *b) {
  // Two moving bodies with serials 7 and 4 come out as 4, 7; a moving body with serial 7 still
  // goes before a static one with serial 4.
  bool da = a->IsDynamic(), db = b->IsDynamic();
  if (da != db) return da;
  return a->serial < b->serial;
}

// A refused pair keeps no contacts from before.
void Forget(btBroadphasePair &pair) {
  // A pair without an algorithm has never reached the narrow phase and so has no contacts to
  // clear.
  if (!pair.m_algorithm) return;
  btManifoldArray manifolds;
  pair.m_algorithm->getAllContactManifolds(manifolds);
  for (int i = 0; i < manifolds.size(); i++) manifolds[i]->clearManifold();
}

// Broadphase pairs reach the narrow phase only when their material pair
// collides and its overlap callback agrees.
void NearCallback(btBroadphasePair &pair, btCollisionDispatcher &dispatcher,
                  const btDispatcherInfo &info) {
  auto *o0 = static_cast<btCollisionObject *>(pair.m_pProxy0->m_clientObject);
  auto *o1 = static_cast<btCollisionObject *>(pair.m_pProxy1->m_clientObject);
  NewtonBody *b0 = BodyOf(o0), *b1 = BodyOf(o1);
  // Pairs in which an object has no body skip the material rules and go straight to Bullet's own
  // callback.
  if (b0 && b1) {
    if (!ComesFirst(b0, b1)) std::swap(b0, b1);
    NewtonWorld *world = b0->world;
    Pair &p = world->PairOf(b0->group, b1->group);
    if (!p.collidable) return Forget(pair);
    if (p.overlap) {
      // The overlap callback runs before there are contacts, so it gets a fresh material with just
      // the pair set, enough to look up the pair's user data.
      world->overlapMaterial = NewtonMaterial();
      world->overlapMaterial.pair = &p;
      // The callback sees the bodies in the fixed order, whichever way the broadphase holds them.
      // Zero refuses the pair for this step.
      if (!p.overlap(&world->overlapMaterial, b0, b1, 0)) return Forget(pair);
    }
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Registered as a pre-tick callback, so forces applied here count in the step about to run.
// Sleeping and static bodies are passed over. A force callback must not destroy bodies, since the
// loop is still walking the list.
void PreTick(btDynamicsWorld *dynamics, btScalar timestep) {
  auto *world = static_cast<NewtonWorld *>(dynamics->getWorldUserInfo());
  for (NewtonBody *body : world->bodies)
    if (body->forceCallback && body->inWorld && body->IsDynamic() && body->rb->isActive())
      body->forceCallback(body, float(timestep), 0);
}

// Linear velocity plus the part from turning. Bullet wants the point relative to the centre of
// mass, hence the subtraction.
btVector3 PointVelocity(const btRigidBody &rb, const btVector3 &point) {
  return rb.getVelocityInLocalPoint(point - rb.getCenterOfMassPosition());
}

} // namespace

// Runs the material pairs' contact work between collision and the solver.
class NewtonDynamicsWorld : public btDiscreteDynamicsWorld {
public:
  NewtonDynamicsWorld(NewtonWorld *world)
      : btDiscreteDynamicsWorld(world->dispatcher.get(), world->broadphase.get(),
                                world->solver.get(), world->config.get()),
        world_(world) {}

  // At this point the step's contacts have been found but not yet solved, so friction and
  // restitution set by a callback still take effect in the same step.
  void solveConstraints(btContactSolverInfo &info) override {
    ProcessContacts();
    btDiscreteDynamicsWorld::solveConstraints(info);
  }

private:
  void ProcessContacts();
  NewtonWorld *world_;
};

// For each touching pair it fills the shared contact joint with the pair's values, lets the
// process callback change them, then copies the result into Bullet's points. One joint serves all
// manifolds in turn, so what a callback gets from it is good only until that callback returns.
void NewtonDynamicsWorld::ProcessContacts() {
  NewtonWorld *world = world_;
  btDispatcher *dispatcher = getDispatcher();
  int manifolds = dispatcher->getNumManifolds();
  for (int m = 0; m < manifolds; m++) {
    btPersistentManifold *manifold = dispatcher->getManifoldByIndexInternal(m);
    int count = manifold->getNumContacts();
    if (count == 0) continue;
    NewtonBody *a = BodyOf(manifold->getBody0()), *b = BodyOf(manifold->getBody1());
    if (!a || !b) continue;
    NewtonJoint &joint = world->contactJoint;
    // Callbacks see the fixed order, while Bullet's manifold keeps its own. flipped records that
    // the two differ, and whatever reads normals, positions or triangle numbers has to take it
    // into account.
    joint.flipped = !ComesFirst(a, b);
    joint.body0 = joint.flipped ? b : a;
    joint.body1 = joint.flipped ? a : b;
    joint.manifold = manifold;
    joint.count = count;
    Pair &pair = world->PairOf(a->group, b->group);
    for (int i = 0; i < count; i++) {
      btManifoldPoint &pt = manifold->getContactPoint(i);
      // A point gets its number once and keeps it while it lasts, so its handle stays the same
      // from step to step. The handle is that number in pointer form and must never be
      // dereferenced.
      if (!pt.m_userPersistentData)
        pt.m_userPersistentData = reinterpret_cast<void *>(world->nextContactId++);
      NewtonMaterial &mat = joint.materials[i];
      mat.pair = &pair;
      mat.joint = &joint;
      mat.point = &pt;
      // Loaded afresh from the pair in each step, so a callback's change to a contact lasts for
      // one step only.
      mat.elasticity = pair.elasticity;
      mat.softness = pair.softness;
      mat.staticFriction[0] = mat.staticFriction[1] = pair.staticFriction;
      mat.kineticFriction[0] = mat.kineticFriction[1] = pair.kineticFriction;
    }
    if (pair.process) {
      // Set only around the callback; at other times NewtonContactGetMaterial finds nothing.
      runningJoint = &joint;
      pair.process(&joint, world->timestep, 0);
      runningJoint = nullptr;
    }
    const btRigidBody &ra = *a->rb, &rb = *b->rb;
    for (int i = 0; i < count; i++) {
      NewtonMaterial &mat = joint.materials[i];
      btManifoldPoint &pt = *mat.point;
      pt.m_combinedRestitution = mat.elasticity;
      // Coulomb friction with a static and a kinetic value: sliding points
      // take the kinetic one.
      btVector3 rel =
          PointVelocity(ra, pt.getPositionWorldOnA()) - PointVelocity(rb, pt.getPositionWorldOnB());
      // Takes the normal part out of the relative velocity: (3, -2, 0) on a normal of (0, 1, 0)
      // leaves (3, 0, 0).
      btVector3 tangent = rel - pt.m_normalWorldOnB * rel.dot(pt.m_normalWorldOnB);
      // Compares squares, so the border lies at a sliding speed of 0.01 units a second.
      bool sliding = tangent.length2() > 0.01f * 0.01f;
      pt.m_combinedFriction = sliding ? mat.kineticFriction[0] : mat.staticFriction[0];
      // The material outlives the callback, but its point does not belong to it any longer. With
      // these cleared, the contact getters answer as if there were no contact.
      mat.joint = nullptr;
      mat.point = nullptr;
    }
    joint.manifold = nullptr;
    // With the count at zero, walking the joint's contacts after the callback finds none.
    joint.count = 0;
  }
}

void NewtonReport(const char *fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 511 characters and the closing zero.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (messageHook)
    messageHook(text);
  else
    fprintf(stderr, "%s\n", text);
}

btTransform NewtonToTransform(const float *matrix) {
  btTransform t = btTransform::getIdentity();
  // Without a matrix the result stays the identity.
  if (matrix) t.setFromOpenGLMatrix(matrix);
  return t;
}

void NewtonFromTransform(const btTransform &t, float *matrix) { t.getOpenGLMatrix(matrix); }

int NewtonWorldGetVersion() { return 234; }

// Returns the hook it replaces, so that a caller can put it back later. Null sends messages to
// stderr again.
NewtonMessageHook NewtonSetMessageHook(NewtonMessageHook hook) {
  NewtonMessageHook old = messageHook;
  messageHook = hook;
  return old;
}

// The parts are made in the order they depend on each other: the dispatcher needs the
// configuration, and the dynamics world takes dispatcher, broadphase, solver and configuration as
// bare pointers.
NewtonWorld *NewtonCreate() {
  HugePagesForBullet();
  auto *world = new NewtonWorld;
  world->config = std::make_unique<btDefaultCollisionConfiguration>();

  world->dispatcher = std::make_unique<btCollisionDispatcher>(world->config.get());
  world->dispatcher->setNearCallback(NearCallback);
  // Boxes and hulls meet faces with whole contact polygons, not a point a step.
  FaceContactsRegister(world->dispatcher.get());
  world->broadphase = std::make_unique<btDbvtBroadphase>();
  world->solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  world->dynamics = std::make_unique<NewtonDynamicsWorld>(world);
  world->dynamics->setGravity(btVector3(0, 0, 0));
  // The last argument asks for the call before each step; without it the forces would come after
  // the step they are meant for.
  world->dynamics->setInternalTickCallback(PreTick, world, true);
  btContactSolverInfo &info = world->dynamics->getSolverInfo();
  // Penetration is pushed out by position only: at 1 ms steps a velocity
  // correction would throw bodies off the ground.
  info.m_splitImpulse = true;
  info.m_splitImpulsePenetrationThreshold = 0;
  // Friction along both tangents: with one, resting bodies creep.
  info.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
  // Contacts appear a few steps before bodies meet; restitution belongs to
  // the closing speed, however old the contact point is.
  info.m_restingContactRestitutionThreshold = 1 << 30;
  world->densePairs.assign(size_t(NewtonWorld::DENSE_GROUPS) * NewtonWorld::DENSE_GROUPS, Pair());
  world->denseSet.assign(world->densePairs.size(), false);
  world->SetPairOf(0, 0);
  world->contactJoint.kind = NewtonJoint::CONTACT;
  NewtonSetSolverModel(world, 0);
  // Bullet has a single such hook for the whole process, so all worlds share it.
  gContactAddedCallback = SmoothInternalEdges;
  return world;
}

// Joints go first, because removing a constraint reaches the world through a body. Both loops rely
// on each destroy call taking its entry off the list.
void NewtonDestroy(NewtonWorld *world) {
  if (!world) return;
  while (!world->joints.empty()) NewtonDestroyJoint(world, world->joints.back());
  while (!world->bodies.empty()) NewtonDestroyBody(world, world->bodies.back());
  // The dynamics world holds bare pointers to the dispatcher, broadphase, solver and
  // configuration, so it goes before delete frees them.
  world->dynamics.reset();
  delete world;
}

void NewtonSetPlatformArchitecture(NewtonWorld *world, int mode) { world->platform = mode; }

void NewtonSetSolverModel(NewtonWorld *world, int model) {
  world->solverModel = model;
  // Model 0 gives 50 iterations, model 1 gives 10, model 4 gives 40, and from 20 on it stays at
  // 200.
  world->dynamics->getSolverInfo().m_numIterations = model <= 0 ? 50 : std::min(10 * model, 200);
}

void NewtonSetFrictionModel(NewtonWorld *world, int model) { world->frictionModel = model; }
void NewtonSetThreadsCount(NewtonWorld *, int) {}
void NewtonSetMultiThreadSolverOnSingleIsland(NewtonWorld *, int) {}

void NewtonSetWorldSize(NewtonWorld *world, const float *minPoint, const float *maxPoint) {
  for (int i = 0; i < 3; i++) {
    world->worldMin[i] = minPoint[i];
    world->worldMax[i] = maxPoint[i];
  }
}

void NewtonGetWorldSize(NewtonWorld *world, float *minPoint, float *maxPoint) {
  for (int i = 0; i < 3; i++) {
    minPoint[i] = world->worldMin[i];
    maxPoint[i] = world->worldMax[i];
  }
}

void NewtonUpdate(NewtonWorld *world, float timestep) {
  // Written this way round so that NaN is treated like zero and never reaches the solver.
  if (!(timestep > 0)) {
    // Moved bodies settle into the broadphase; nothing integrates.
    world->dynamics->updateAabbs();
    world->dynamics->computeOverlappingPairs();
    return;
  }
  // Stored before the step, because the process callbacks and NewtonMaterialGetContactForce read
  // it while the step runs.
  world->timestep = timestep;
  // With zero substeps Bullet takes exactly one step of the given length, instead of saving up
  // time for fixed ones.
  world->dynamics->stepSimulation(timestep, 0, timestep);
}

NewtonBody *NewtonWorldGetFirstBody(NewtonWorld *world) {
  return world->bodies.empty() ? nullptr : world->bodies.front();
}

// Searches the list from the front on each call, so walking all bodies this way costs time in the
// square of their number. The last body and an unknown one both give null.
NewtonBody *NewtonWorldGetNextBody(NewtonWorld *world, NewtonBody *body) {
  auto it = std::find(world->bodies.begin(), world->bodies.end(), body);
  if (it == world->bodies.end() || ++it == world->bodies.end()) return nullptr;
  return *it;
}

// Materials

int NewtonMaterialGetDefaultGroupID(NewtonWorld *) { return 0; }

// Ids are handed out in rising order; EachOrder ignores ids that haven't been given out yet.
int NewtonMaterialCreateGroupID(NewtonWorld *world) { return world->groupCount++; }

void NewtonMaterialSetUnsetPairCallback(NewtonWorld *world, void *userData,
                                        NewtonOnAABBOverlap aabbOverlap,
                                        NewtonContactsProcess process) {
  world->unsetPair.userData = userData;
  world->unsetPair.overlap = aabbOverlap;
  world->unsetPair.process = process;
}

namespace {

// Applies one change to the pair of two groups, whichever way round it is later looked up. Unknown
// ids are ignored without a message. The change may run twice, so it must do the same thing both
// times.
template <typename F> void EachOrder(NewtonWorld *world, int id0, int id1, F set) {
  if (id0 < 0 || id1 < 0 || id0 >= world->groupCount || id1 >= world->groupCount) return;
  Pair &p = world->SetPairOf(id0, id1);
  set(p);
  // The table keeps both orders; the sparse pairs are one entry.
  if (id0 != id1 && id0 < NewtonWorld::DENSE_GROUPS && id1 < NewtonWorld::DENSE_GROUPS)
    set(world->SetPairOf(id1, id0));
}

} // namespace

void NewtonMaterialSetDefaultSoftness(NewtonWorld *world, int id0, int id1, float value) {
  EachOrder(world, id0, id1, [&](Pair &p) { p.softness = value; });
}

void NewtonMaterialSetDefaultElasticity(NewtonWorld *world, int id0, int id1, float value) {
  EachOrder(world, id0, id1, [&](Pair &p) { p.elasticity = value; });
}

void NewtonMaterialSetDefaultCollidable(NewtonWorld *world, int id0, int id1, int state) {
  EachOrder(world, id0, id1, [&](Pair &p) { p.collidable = state != 0; });
}

void NewtonMaterialSetDefaultFriction(NewtonWorld *world, int id0, int id1, float staticFriction,
                                      float kineticFriction) {
  EachOrder(world, id0, id1, [&](Pair &p) {
    p.staticFriction = staticFriction;
    p.kineticFriction = kineticFriction;
  });
}

void NewtonMaterialSetCollisionCallback(NewtonWorld *world, int id0, int id1, void *userData,
                                        NewtonOnAABBOverlap aabbOverlap,
                                        NewtonContactsProcess process) {
  EachOrder(world, id0, id1, [&](Pair &p) {
    p.userData = userData;
    p.overlap = aabbOverlap;
    p.process = process;
  });
}

// Needs only the pair, not a contact, so it also works on the material given to an overlap
// callback.
void *NewtonMaterialGetMaterialPairUserData(const NewtonMaterial *material) {
  return material && material->pair ? material->pair->userData : nullptr;
}

// Contacts

NewtonBody *NewtonJointGetBody0(const NewtonJoint *joint) { return joint->body0; }
NewtonBody *NewtonJointGetBody1(const NewtonJoint *joint) { return joint->body1; }

// Gives 0 for other kinds of joint and, since ProcessContacts clears the count, outside the
// process callback.
int NewtonContactJointGetContactCount(const NewtonJoint *joint) {
  return joint->kind == NewtonJoint::CONTACT ? joint->count : 0;
}

namespace {

NewtonContact *ContactHandle(const NewtonJoint *joint, int i) {
  return static_cast<NewtonContact *>(joint->materials[i].point->m_userPersistentData);
}

// Finds a contact by its number among the few of this joint; -1 means that it belongs to another
// joint or is gone.
int ContactIndex(const NewtonJoint *joint, const NewtonContact *contact) {
  for (int i = 0; i < joint->count; i++)
    if (ContactHandle(joint, i) == contact) return i;
  return -1;
}

} // namespace

NewtonContact *NewtonContactJointGetFirstContact(const NewtonJoint *joint) {
  if (joint->kind != NewtonJoint::CONTACT || joint->count == 0) return nullptr;
  return ContactHandle(joint, 0);
}

// Null ends the walk after the last contact, and also answers a handle that isn't among the
// joint's.
NewtonContact *NewtonContactJointGetNextContact(const NewtonJoint *joint, NewtonContact *contact) {
  if (joint->kind != NewtonJoint::CONTACT) return nullptr;
  int i = ContactIndex(joint, contact);
  if (i < 0 || i + 1 >= joint->count) return nullptr;
  return ContactHandle(joint, i + 1);
}

namespace {

NewtonJoint *RunningJoint(NewtonContact *contact, int *index) {
  if (!runningJoint) return nullptr;
  *index = ContactIndex(runningJoint, contact);
  // The index is usable only when the result isn't null; otherwise it is -1 or was never written.
  return *index < 0 ? nullptr : runningJoint;
}
} // namespace

// The material is the joint's own entry, so changes made through it are what ProcessContacts reads
// after the callback.
NewtonMaterial *NewtonContactGetMaterial(NewtonContact *contact) {
  int i;
  NewtonJoint *joint = RunningJoint(contact, &i);
  return joint ? &joint->materials[i] : nullptr;
}

namespace {

// The normal pointing into the given body (from the other one).
btVector3 NormalInto(const NewtonMaterial *m, const NewtonBody *body) {
  // Unflipped, body0 is the manifold's first body and gets the normal as it stands; flipped, it is
  // the second and gets it negated.
  const NewtonJoint *j = m->joint;
  // The manifold's normal points from its second body to its first.
  bool bodyIsManifoldA = (body == j->body0) != j->flipped;
  btVector3 n = m->point->m_normalWorldOnB;
  return bodyIsManifoldA ? n : -n;
}

} // namespace

float NewtonMaterialGetContactNormalSpeed(const NewtonMaterial *m) {
  if (!m || !m->point) return 0;
  const NewtonJoint *j = m->joint;
  const btRigidBody &r0 = *j->body0->rb, &r1 = *j->body1->rb;
  // Positive when the bodies close in: body0 moving at (0, -2, 0) onto a resting body1 with normal
  // (0, 1, 0) gives 2.
  btVector3 n = NormalInto(m, j->body0);
  btVector3 p = m->point->getPositionWorldOnA();
  btVector3 v0 = PointVelocity(r0, p), v1 = PointVelocity(r1, p);
  return (v1 - v0).dot(n);
}

void NewtonMaterialGetContactForce(const NewtonMaterial *m, const NewtonBody *body, float *force) {
  // Cleared first, so the early returns below leave a zero force and not old values.
  force[0] = force[1] = force[2] = 0;
  if (!m || !m->point) return;
  const btManifoldPoint &pt = *m->point;
  float dt = m->joint->body0->world->timestep;
  if (!(dt > 0)) return;
  // The solver keeps the impulses of the last step on the manifold's first body.
  btVector3 onA = pt.m_normalWorldOnB * pt.m_appliedImpulse +
                  pt.m_lateralFrictionDir1 * pt.m_appliedImpulseLateral1 +
                  pt.m_lateralFrictionDir2 * pt.m_appliedImpulseLateral2;
  bool bodyIsManifoldA = (body == m->joint->body0) != m->joint->flipped;
  // Impulse over time is force: 0.02 at a step of 0.001 gives 20. The second body feels the
  // opposite.
  btVector3 f = (bodyIsManifoldA ? onA : -onA) / dt;
  force[0] = f.x();
  force[1] = f.y();
  force[2] = f.z();
}

void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial *m, const NewtonBody *body,
                                               float *position, float *normal) {
  // Without a contact both outputs are left as they were, so the caller must not read them then.
  if (!m || !m->point) return;
  bool bodyIsManifoldA = (body == m->joint->body0) != m->joint->flipped;
  // Each body gets the point on its own surface; the two differ by the gap or the penetration
  // along the normal.
  btVector3 p = bodyIsManifoldA ? m->point->getPositionWorldOnA() : m->point->getPositionWorldOnB();
  btVector3 n = NormalInto(m, body);
  for (int i = 0; i < 3; i++) {
    position[i] = p[i];
    normal[i] = n[i];
  }
}

int NewtonMaterialGetContactFaceAttribute(const NewtonMaterial *m) {
  if (!m || !m->point) return 0;
  const NewtonJoint *j = m->joint;
  // Undoes the flip, because Bullet files part and triangle numbers by the manifold's order: Id0
  // for the first body, Id1 for the second.
  const NewtonBody *a = j->flipped ? j->body1 : j->body0; // the manifold's first body
  const NewtonBody *b = j->flipped ? j->body0 : j->body1;
  // The tree's side is the one whose numbers name a stored triangle. If neither body is a tree,
  // the attribute is 0.
  if (b->IsTree()) return b->collision->tree->Attribute(m->point->m_partId1, m->point->m_index1);
  if (a->IsTree()) return a->collision->tree->Attribute(m->point->m_partId0, m->point->m_index0);
  return 0;
}

// Changes only the material's copy. It reaches the solver when ProcessContacts copies it into the
// point, so it has to be called from the process callback.
void NewtonMaterialSetContactElasticity(NewtonMaterial *m, float restitution) {
  if (m) m->elasticity = restitution;
}

void NewtonMaterialSetContactSoftness(NewtonMaterial *m, float softness) {
  if (m) m->softness = softness;
}

// The index picks one of the two tangent directions; any other value is ignored.
void NewtonMaterialSetContactFrictionCoef(NewtonMaterial *m, float staticFriction,
                                          float kineticFriction, int index) {
  if (!m || index < 0 || index > 1) return;
  m->staticFriction[index] = staticFriction;
  m->kineticFriction[index] = kineticFriction;
}
