// The system's rigid body: a named body of the physics world with a shape,
// mass properties, a cached state copied back after every update, force and
// torque sums that its owner fills during a step, an optional ball joint to
// a parent body, contact callbacks for the physics materials, and a
// process-wide registry by integer id.
//
// Each step the owner clears the sums, adds its forces, lets the world
// update (the force callback hands the sums over) and calls Sync.
#pragma once

#include "kzm/math/dmatrix3.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dquaternion.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

#include <vector>

class DGeode;
class PNewtonBody;
class PNewtonGeom;
class PNewtonWorld;
struct NewtonBody;
struct NewtonJoint;
struct RPhysMatContact;

// The points a convex hull is made from: a model's name, its number of
// geometry objects and the vertices of the first one.
struct PHullSource {
  const char *name = "";
  int geobCount = 0;
  int vertexCount = 0;
  const float *vertices = nullptr; // 3 floats a vertex, 12 bytes apart
};

class PRigidBody {
public:
  // side 0: the body is the pair's first, 1: its second. 0 refuses the pair.
  typedef int (*CollisionFilter)(int side, RPhysMatContact *contact, void *user);
  typedef void (*ContactCallback)(int side, RPhysMatContact *contact, void *user);
  // Fills a hull source from a model; the 3D library installs it.
  typedef bool (*ModelReader)(const DGeode *model, PHullSource &out);

  enum { SHAPE_BOX = 0, SHAPE_SPHERE = 1, SHAPE_HULL = 2, SHAPE_NONE = 3 };
  enum { PARENT_NONE = -2, PARENT_WORLD = -1 };

  PRigidBody(PNewtonWorld *world, const char *name);
  virtual ~PRigidBody();
  PRigidBody(const PRigidBody &) = delete;
  PRigidBody &operator=(const PRigidBody &) = delete;
  virtual bool Predicate1(void *arg);
  virtual bool Predicate2(void *arg);

  const char *GetName() const { return name.GetCString(); }
  int GetID() const { return id; }
  bool SetID(int newId);

  // Registry
  static PRigidBody *FindByID(int id);
  static bool IsIDFree(int id);
  static int GetFreeID();
  static int GetFirstID();
  static int GetNextID(int id);
  static void CreateAllJoints();
  static void SetTimeStep(float h);

  // Mass, shape and material
  void SetMass(float m, float ix, float iy, float iz);
  void StoreMass(float m);
  void SetInertiaTensor(float ix, float iy, float iz);
  void SetCentreOfMass(const DVector3 &c);
  void SetMaterialGroup(int group);
  bool CreateBox(const DVector3 &size, const float *offsetMatrix);
  bool CreateSphere(const DVector3 &radii, const float *offsetMatrix);
  bool CreateConvexHull(const DGeode *model, const float *offsetMatrix);
  bool CreateConvexHull(const PHullSource &model, const float *offsetMatrix);
  bool CreateCylinder(...); // not available
  static ModelReader SetModelReader(ModelReader reader); // returns the one before
  static bool HasModelReader();

  // Pose and velocity
  void SetPosition(const DVector3 &p);
  void SetRotation(const DQuaternion &q);
  void CalcRotationMatrix();
  void SetVelocity(const DVector3 &v);
  void SetOmega(const DVector3 &w);
  void Sync(float dt);
  void Update(float dt) { Sync(dt); }
  void PreStep() {}

  // Forces: into the world-axes sums, handed over in the next update.
  void AddWorldForce(const DVector3 &f);
  void AddWorldForceAtBodyPos(const DVector3 &f, const DVector3 &p);
  void AddBodyForceAtBodyPos(const DVector3 &f, const DVector3 &p);
  void AddBodyForce(const DVector3 &f);
  void AddBodyTorque(const DVector3 &t);
  void AddWorldTorque(const DVector3 &t); // not available: reports, adds nothing
  void DampenLinVel();                    // not available: reports, adds nothing
  void ClearForces();
  // A force and torque (world axes, about the centre of gravity) from
  // outside the owner's passes, such as a script's: kept apart from the sums
  // the owner clears each step and handed to the world with its next update.
  void AddExternal(const DVector3 &force, const DVector3 &torque);
  // The world puts a resting body to sleep, and a sleeping body gets no
  // forces: called once the step's forces are summed, this wakes the body
  // when they differ from those it fell asleep with enough to move it.
  void WakeIfForcesChanged();
  static void ForceAndTorqueCallback(NewtonBody *body, float timestep, int thread);

  // Conversions with the cached pose
  DVector3 ConvertBodyToWorldPos(const DVector3 &p) const;
  DVector3 ConvertBodyToWorldDir(const DVector3 &d) const;
  DVector3 ConvertWorldToBodyPos(const DVector3 &p) const;
  DVector3 ConvertWorldToBodyDir(const DVector3 &d) const;
  // The velocity of a body point, in body axes.
  DVector3 CalcVelForBodyPos(const DVector3 &p) const;
  DVector3 CalcWorldVelForBodyPos(const DVector3 &p) const; // not available: ends the program

  // Joints: set the pivot, parent id, pin, cone and twist first.
  bool CreateJoint();
  bool DestroyJoint();
  void ApplyConeLimits();
  void AddChild(PRigidBody *child);
  void RemoveChild(PRigidBody *child);

  // Contact callbacks of the physics materials
  void SetCollisionFilter(CollisionFilter f) { collisionFilter = f; }
  void SetContactCallback(ContactCallback f) { contactCallback = f; }
  void SetCallbackUser(void *user) { callbackUser = user; }

  NewtonBody *GetNewtonBodyHandle() const;

  // The fields, readable and writable by owners.
  float mass = 0;
  float invMass = 0;
  DVector3 inertia;
  bool collisionsOff = false;
  qstring name;
  DVector3 homePosition;
  DQuaternion homeRotation;
  DVector3 shapeSize;
  DVector3 shapeOffsetPosition;
  DQuaternion shapeOffsetRotation;
  int freeze = 1;
  DVector3 centreOfMass; // body axes
  DVector3 position;     // world
  DVector3 velocity;     // world
  DVector3 velocityBody;
  DQuaternion orientation;
  DMatrix3 rotation; // world direction = rotation x body direction
  DVector3 omega;    // world
  DVector3 angularAcceleration;
  DMatrix3 inertiaTensor; // body axes, for the owner's own use
  PNewtonBody *newtonBody = nullptr;
  PNewtonGeom *geom = nullptr; // only during a shape operation
  PNewtonWorld *world = nullptr;
  NewtonJoint *joint = nullptr;
  float maxConeAngle;
  float maxTwistAngle;
  DVector3 jointPin{0, 1, 0};
  std::vector<PRigidBody *> children;
  int parentId = PARENT_NONE;
  DVector3 jointPivot; // body axes
  int shapeType = SHAPE_NONE;
  int id = -2;
  DMatrix4 bodyMatrix;                    // the owner's
  DVector3 forceSum;                      // world
  DVector3 torqueSum;                     // world
  DVector3 restForce, restTorque;         // the sums of the last awake step
  DVector3 externalForce, externalTorque; // AddExternal's, until the next update
  struct OrientedBox {
    DVector3 centre, halfExtents;
    DVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  } orientedBox;
  CollisionFilter collisionFilter = nullptr;
  ContactCallback contactCallback = nullptr;
  void *callbackUser = nullptr;

  // The fixed step and its fractions, set by SetTimeStep.
  static float h, h2, h4, h6;

private:
  bool Register(int newId);
  void BeginShape(int type, const float *offsetMatrix);
  bool EndShape(bool autoSleep);
};

// The conversions and force sums the car step makes many times per wheel:
// inline, with the same arithmetic in the same order as ever.

inline DVector3 PRigidBody::ConvertBodyToWorldDir(const DVector3 &d) const {
  DVector3 out;
  rotation.Transform(d, out);
  return out;
}

inline DVector3 PRigidBody::ConvertWorldToBodyDir(const DVector3 &d) const {
  const float *r = rotation.m;
  return DVector3(r[0] * d.x + r[3] * d.y + r[6] * d.z, r[1] * d.x + r[4] * d.y + r[7] * d.z,
                  r[2] * d.x + r[5] * d.y + r[8] * d.z);
}

inline DVector3 PRigidBody::CalcVelForBodyPos(const DVector3 &p) const {
  // The cached spin is in world axes; the point and the result are in body axes.
  DVector3 v;
  v.Cross(ConvertWorldToBodyDir(omega), p);
  return v + velocityBody;
}

inline void PRigidBody::AddWorldForceAtBodyPos(const DVector3 &f, const DVector3 &p) {
  forceSum += f;
  DVector3 torque;
  torque.Cross(ConvertBodyToWorldDir(p - centreOfMass), f);
  torqueSum += torque;
}

inline void PRigidBody::AddBodyForceAtBodyPos(const DVector3 &f, const DVector3 &p) {
  const DVector3 fw = ConvertBodyToWorldDir(f);
  forceSum += fw;
  DVector3 torque;
  torque.Cross(ConvertBodyToWorldDir(p - centreOfMass), fw);
  torqueSum += torque;
}
