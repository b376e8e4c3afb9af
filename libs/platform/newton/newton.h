// Rigid-body dynamics for the physics library: one world of bodies with
// collision shapes, material groups whose pairs carry contact properties and
// callbacks, and ball joints. Built over Bullet, single precision, one thread.
//
// Conventions
// - Matrices are 16 floats: the x, y and z axes of the body in world
//   coordinates (0..2, 4..6, 8..10), then its position (12..14); the last
//   column is (0, 0, 0, 1). This is OpenGL's column order.
// - Vectors are 3 floats, world axes unless said otherwise.
// - The world has no gravity: every force comes from a body's force callback.
// - NewtonUpdate(world, dt) runs exactly one step of dt: force callbacks of
//   awake bodies, collision, the material pairs' contact callbacks, then the
//   solver. NewtonUpdate(world, 0) only brings moved bodies into the
//   collision structures.
// - Contacts name their bodies in a fixed order: a moving body before a
//   static one, otherwise the body made first. The normal points from body 1
//   towards body 0. A contact handle stays the same while the contact lasts.
#pragma once

struct NewtonWorld;
struct NewtonBody;
struct NewtonCollision;
struct NewtonJoint;    // a ball joint, or the contact joint handed to contact callbacks
struct NewtonMaterial; // the pair (and, inside a contact callback, one contact point)
struct NewtonContact;  // a contact point; compare handles, never dereference them

typedef void (*NewtonApplyForceAndTorque)(NewtonBody *body, float timestep, int threadIndex);
// Asked while the bounding boxes of a pair overlap; 0 refuses the pair for this step.
typedef int (*NewtonOnAABBOverlap)(NewtonMaterial *material, NewtonBody *body0, NewtonBody *body1,
                                   int threadIndex);
typedef void (*NewtonContactsProcess)(NewtonJoint *contact, float timestep, int threadIndex);
typedef void (*NewtonSerializeCallback)(void *userData, const void *buffer, int size);
// Fills the whole block; returns 0 when it could not (the load then fails).
typedef int (*NewtonDeserializeCallback)(void *userData, void *buffer, int size);
typedef void (*NewtonCollisionIterator)(void *userData, int vertexCount, const float *faceArray,
                                        int faceId);
typedef void (*NewtonMessageHook)(const char *text);

// Library
int NewtonWorldGetVersion(); // 234
// Where the layer's own warnings go (standard error by default); returns the old hook.
NewtonMessageHook NewtonSetMessageHook(NewtonMessageHook hook);

// World
NewtonWorld *NewtonCreate();
void NewtonDestroy(NewtonWorld *world); // with every body, joint and group
void NewtonSetPlatformArchitecture(NewtonWorld *world, int mode); // kept, no effect
void NewtonSetSolverModel(NewtonWorld *world, int model);         // 0: 50 passes, n: 10 * n passes
void NewtonSetFrictionModel(NewtonWorld *world, int model);       // kept, no effect
void NewtonSetThreadsCount(NewtonWorld *world, int threads);      // always one thread
void NewtonSetMultiThreadSolverOnSingleIsland(NewtonWorld *world, int mode); // kept
void NewtonSetWorldSize(NewtonWorld *world, const float *minPoint, const float *maxPoint);
void NewtonGetWorldSize(NewtonWorld *world, float *minPoint, float *maxPoint);
void NewtonUpdate(NewtonWorld *world, float timestep);
NewtonBody *NewtonWorldGetFirstBody(NewtonWorld *world); // in creation order
NewtonBody *NewtonWorldGetNextBody(NewtonWorld *world, NewtonBody *body);

// Collision shapes. Each is made with one reference; bodies take their own.
// offsetMatrix places the shape in the body (null: identity).
NewtonCollision *NewtonCreateNull(NewtonWorld *world);
NewtonCollision *NewtonCreateBox(NewtonWorld *world, float dx, float dy, float dz, int shapeID,
                                 const float *offsetMatrix); // full edge lengths
NewtonCollision *NewtonCreateSphere(NewtonWorld *world, float radiusX, float radiusY, float radiusZ,
                                    int shapeID, const float *offsetMatrix);
// Null when the points span no volume. The surface stays at the points.
NewtonCollision *NewtonCreateConvexHull(NewtonWorld *world, int count, const float *vertexCloud,
                                        int strideInBytes, float tolerance, int shapeID,
                                        const float *offsetMatrix);
void NewtonAddCollisionReference(NewtonCollision *collision);
void NewtonReleaseCollision(NewtonWorld *world, NewtonCollision *collision);
int NewtonCollisionGetShapeID(const NewtonCollision *collision);
// Unit-mass inertia about the centre of mass (body axes, diagonal) and the
// centre of mass in body axes; zeros for shapes without volume.
void NewtonConvexCollisionCalculateInertialMatrix(const NewtonCollision *collision, float *inertia,
                                                  float *origin);
// Every face of the shape placed by matrix (null: identity): trees give their
// triangles with the face attribute as faceId, boxes and hulls their faces.
void NewtonCollisionForEachPolygonDo(const NewtonCollision *collision, const float *matrix,
                                     NewtonCollisionIterator callback, void *userData);

// Static triangle trees with one attribute per face. Faces with more than
// three vertices are split into a fan; faces without area are dropped.
// EndBuild with optimize shares equal vertices. Internal edges between
// neighbouring faces are smoothed so that bodies slide over them.
NewtonCollision *NewtonCreateTreeCollision(NewtonWorld *world, int shapeID);
void NewtonTreeCollisionBeginBuild(NewtonCollision *tree);
void NewtonTreeCollisionAddFace(NewtonCollision *tree, int vertexCount, const float *vertexPtr,
                                int strideInBytes, int faceAttribute);
void NewtonTreeCollisionEndBuild(NewtonCollision *tree, int optimize);
int NewtonTreeCollisionGetFaceCount(const NewtonCollision *tree); // triangles
// Nearest hit of the segment p0-p1: its fraction (0..1), the face normal and
// attribute; 1.2 when nothing is hit.
float NewtonTreeCollisionRayCast(const NewtonCollision *tree, const float *p0, const float *p1,
                                 float *normal, int *faceAttribute);
// Finished trees only; the data has its own magic, version, counts and check sum.
void NewtonCollisionSerialize(NewtonWorld *world, const NewtonCollision *collision,
                              NewtonSerializeCallback callback, void *userData);
// Null for data that is damaged, foreign or cut short.
NewtonCollision *NewtonCreateCollisionFromSerialization(NewtonWorld *world,
                                                        NewtonDeserializeCallback callback,
                                                        void *userData);

// Bodies. A new body is static (mass 0) until it gets a mass; it is awake,
// undamped and in material group 0. Trees always stay static.
NewtonBody *NewtonCreateBody(NewtonWorld *world, NewtonCollision *collision, const float *matrix);
void NewtonDestroyBody(NewtonWorld *world, NewtonBody *body); // and its joints
NewtonWorld *NewtonBodyGetWorld(const NewtonBody *body);
void NewtonBodySetMatrix(NewtonBody *body, const float *matrix);
void NewtonBodyGetMatrix(const NewtonBody *body, float *matrix);
void NewtonBodySetVelocity(NewtonBody *body, const float *velocity); // of the centre of mass
void NewtonBodyGetVelocity(const NewtonBody *body, float *velocity);
void NewtonBodySetOmega(NewtonBody *body, const float *omega);
void NewtonBodyGetOmega(const NewtonBody *body, float *omega);
// Inertia about the centre of mass in body axes. A zero component would stop
// the body from turning about that axis: it is replaced by 0.01 * mass
// (warned once).
void NewtonBodySetMassMatrix(NewtonBody *body, float mass, float Ixx, float Iyy, float Izz);
void NewtonBodyGetMassMatrix(const NewtonBody *body, float *mass, float *Ixx, float *Iyy,
                             float *Izz);
void NewtonBodySetCentreOfMass(NewtonBody *body, const float *com); // body axes
void NewtonBodyGetCentreOfMass(const NewtonBody *body, float *com);
// Fraction of the velocity lost per second (0..1); angular: one per body axis,
// applied as their mean.
void NewtonBodySetLinearDamping(NewtonBody *body, float damping);
void NewtonBodySetAngularDamping(NewtonBody *body, const float *damping);
void NewtonBodySetAutoSleep(NewtonBody *body, int state);
int NewtonBodyGetAutoSleep(const NewtonBody *body);
void NewtonBodySetFreezeState(NewtonBody *body, int state); // 1 puts it to sleep, 0 wakes it
int NewtonBodyGetFreezeState(const NewtonBody *body);
int NewtonBodyGetSleepState(const NewtonBody *body); // 1 while asleep
void NewtonBodySetUserData(NewtonBody *body, void *userData);
void *NewtonBodyGetUserData(const NewtonBody *body);
void NewtonBodySetForceAndTorqueCallback(NewtonBody *body, NewtonApplyForceAndTorque callback);
void NewtonBodySetMaterialGroupID(NewtonBody *body, int groupID);
int NewtonBodyGetMaterialGroupID(const NewtonBody *body);
void NewtonBodySetCollision(NewtonBody *body, NewtonCollision *collision);
NewtonCollision *NewtonBodyGetCollision(const NewtonBody *body);
// World axes; meant for the force callback, applied in the coming step.
void NewtonBodyAddForce(NewtonBody *body, const float *force);
void NewtonBodyAddTorque(NewtonBody *body, const float *torque);

// Material groups and pairs (a pair is the same in either order). The default
// pair: collidable, elasticity 0.4, softness 0.1, friction 0.9 / 0.5.
int NewtonMaterialGetDefaultGroupID(NewtonWorld *world);
int NewtonMaterialCreateGroupID(NewtonWorld *world);
void NewtonMaterialSetDefaultSoftness(NewtonWorld *world, int id0, int id1, float value);
void NewtonMaterialSetDefaultElasticity(NewtonWorld *world, int id0, int id1, float value);
void NewtonMaterialSetDefaultCollidable(NewtonWorld *world, int id0, int id1, int state);
void NewtonMaterialSetDefaultFriction(NewtonWorld *world, int id0, int id1, float staticFriction,
                                      float kineticFriction);
void NewtonMaterialSetCollisionCallback(NewtonWorld *world, int id0, int id1, void *userData,
                                        NewtonOnAABBOverlap aabbOverlap,
                                        NewtonContactsProcess process);
// Every pair never set (whatever its groups) reads these handlers and the
// default pair's properties; a pair set once starts from the defaults.
void NewtonMaterialSetUnsetPairCallback(NewtonWorld *world, void *userData,
                                        NewtonOnAABBOverlap aabbOverlap,
                                        NewtonContactsProcess process);
void *NewtonMaterialGetMaterialPairUserData(const NewtonMaterial *material);

// Inside a contacts callback
NewtonBody *NewtonJointGetBody0(const NewtonJoint *joint);
NewtonBody *NewtonJointGetBody1(const NewtonJoint *joint);
NewtonContact *NewtonContactJointGetFirstContact(const NewtonJoint *contactJoint);
NewtonContact *NewtonContactJointGetNextContact(const NewtonJoint *contactJoint,
                                                NewtonContact *contact);
int NewtonContactJointGetContactCount(const NewtonJoint *contactJoint);
NewtonMaterial *NewtonContactGetMaterial(NewtonContact *contact);
// Approach speed along the normal (positive while the bodies close in).
float NewtonMaterialGetContactNormalSpeed(const NewtonMaterial *material);
// The force of the last solve on the given body (zero for a new contact).
void NewtonMaterialGetContactForce(const NewtonMaterial *material, const NewtonBody *body,
                                   float *force);
// The point on the given body and the normal pointing into it.
void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial *material,
                                               const NewtonBody *body, float *position,
                                               float *normal);
int NewtonMaterialGetContactFaceAttribute(const NewtonMaterial *material); // 0 off trees
void NewtonMaterialSetContactElasticity(NewtonMaterial *material, float restitution);
void NewtonMaterialSetContactSoftness(NewtonMaterial *material, float softness);
// index 0 and 1 are the two tangent directions; the solver uses direction 0's.
void NewtonMaterialSetContactFrictionCoef(NewtonMaterial *material, float staticFriction,
                                          float kineticFriction, int index);

// Ball joints. parent null joins the body to the world. The pin (world axes,
// at the time of the call) is the axis of the cone; angles in radians, pi
// or more leaves that limit off.
NewtonJoint *NewtonConstraintCreateBall(NewtonWorld *world, const float *pivotPoint,
                                        NewtonBody *childBody, NewtonBody *parentBody);
void NewtonBallSetConeLimits(NewtonJoint *ball, const float *pin, float maxConeAngle,
                             float maxTwistAngle);
void NewtonDestroyJoint(NewtonWorld *world, NewtonJoint *joint);
