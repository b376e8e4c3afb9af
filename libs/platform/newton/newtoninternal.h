// The layer's objects behind the opaque handles of newton.h. Only the
// layer's own files include this.
#pragma once

#include "platform/newton/hugepages.h"
#include "platform/newton/newton.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <cstdarg>
#include <memory>
#include <unordered_map>
#include <vector>

// A quantised tree whose nodes can also be filled from a stored tree.
class TreeBvh : public btOptimizedBvh {
public:
  const btVector3 &AabbMin() const { return m_bvhAabbMin; }
  const btVector3 &AabbMax() const { return m_bvhAabbMax; }
  const btVector3 &Quantization() const { return m_bvhQuantization; }
  int NodeCount() const { return m_curNodeIndex; }
  const btQuantizedBvhNode *Nodes() const { return &m_quantizedContiguousNodes[0]; }
  // Nodes must already be checked: every escape stays inside, every leaf
  // names a triangle of the mesh.
  // The nodes as stored: Bullet's own 16-byte layout.
  void Adopt(const btVector3 &aabbMin, const btVector3 &aabbMax, const btVector3 &quantization,
             const uint8_t *nodes, int count);
};

// Triangles of a tree: at most 2^21 a part (the tree's leaf encoding).
constexpr int TREE_PART_BITS = 21;
constexpr int TREE_PART_SIZE = 1 << TREE_PART_BITS;

struct TreeData {
  bool building = false;
  bool finished = false;
  bool optimized = false;
  std::vector<float, HugePagesAllocator<float>> vertices; // x, y, z
  std::vector<int, HugePagesAllocator<int>> indices;      // three a triangle
  std::vector<int, HugePagesAllocator<int>> attributes;   // one a triangle
  btVector3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};
  // The node tree's box and quantisation as read for a tree without
  // triangles (which has no node tree), so that it stores back as it came.
  btVector3 emptyBvh[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<TreeBvh> bvh;
  std::unique_ptr<btTriangleInfoMap> edges;

  int TriangleCount() const { return int(attributes.size()); }
  // The attribute of a triangle as the tree's leaves name it.
  int Attribute(int part, int index) const {
    size_t i = size_t(part) * TREE_PART_SIZE + size_t(index);
    return i < attributes.size() ? attributes[i] : 0;
  }
};

struct NewtonCollision {
  enum Kind { NULL_SHAPE, BOX, SPHERE, HULL, TREE };
  Kind kind = NULL_SHAPE;
  int shapeId = 0;
  int refCount = 1;
  btTransform offset = btTransform::getIdentity();
  bool hasOffset = false;
  float size[3] = {0, 0, 0}; // box edges or radii
  std::unique_ptr<btCollisionShape> shape;
  std::vector<btVector3> hullVertices; // the hull of the given points
  std::vector<int> hullFaces;          // vertex count, then the vertices, per face
  std::unique_ptr<TreeData> tree;
};

struct NewtonMaterial {
  struct Pair *pair = nullptr;
  // Set inside a contacts callback only.
  NewtonJoint *joint = nullptr;
  btManifoldPoint *point = nullptr;
  float elasticity = 0, softness = 0;
  float staticFriction[2] = {0, 0}, kineticFriction[2] = {0, 0};
};

struct Pair {
  float softness = 0.1f;
  float elasticity = 0.4f;
  bool collidable = true;
  float staticFriction = 0.9f;
  float kineticFriction = 0.5f;
  void *userData = nullptr;
  NewtonOnAABBOverlap overlap = nullptr;
  NewtonContactsProcess process = nullptr;
};

struct NewtonBody {
  NewtonWorld *world = nullptr;
  int serial = 0; // creation order, for the fixed order of contact bodies
  std::unique_ptr<btRigidBody> rb;
  NewtonCollision *collision = nullptr;
  std::unique_ptr<btCompoundShape> wrapper; // when the shape is not at the centre of mass
  btVector3 com{0, 0, 0};
  float mass = 0, inertia[3] = {0, 0, 0};
  float linearDamping = 0, angularDamping[3] = {0, 0, 0};
  int autoSleep = 1;
  int group = 0;
  void *userData = nullptr;
  NewtonApplyForceAndTorque forceCallback = nullptr;
  bool inWorld = false;

  bool IsDynamic() const { return rb->getInvMass() > 0; }
  bool IsTree() const { return collision && collision->kind == NewtonCollision::TREE; }
};

struct NewtonJoint {
  enum Kind { BALL, CONTACT };
  Kind kind = BALL;
  NewtonBody *body0 = nullptr; // ball: the child
  NewtonBody *body1 = nullptr; // ball: the parent, null for the world
  // Ball
  std::unique_ptr<btTypedConstraint> constraint;
  btVector3 pivot{0, 0, 0}; // world, at creation
  // Contact: the points of one manifold, in the layer's body order.
  btPersistentManifold *manifold = nullptr;
  bool flipped = false; // body0 is the manifold's second body
  int count = 0;
  NewtonMaterial materials[4];
};

struct NewtonWorld {
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> dynamics; // the layer's own subclass
  std::vector<NewtonBody *> bodies;                  // creation order
  std::vector<NewtonJoint *> joints;
  int nextSerial = 1;
  int groupCount = 1;
  // Pairs of the first groups sit in a table the step reads directly; the
  // rest only once set, so a thousand groups cost what their pairs use.
  static constexpr int DENSE_GROUPS = 64;
  std::vector<Pair> densePairs;                   // DENSE_GROUPS^2, symmetric
  std::vector<bool> denseSet;                     // which of them were set
  std::unordered_map<uint64_t, Pair> sparsePairs; // set pairs with a later group
  Pair unsetPair;                                 // what every pair never set reads
  float timestep = 0;                             // of the running or the last step
  uintptr_t nextContactId = 1;
  float worldMin[3] = {-1e5f, -1e5f, -1e5f}, worldMax[3] = {1e5f, 1e5f, 1e5f};
  int platform = 0, solverModel = 0, frictionModel = 0;
  NewtonJoint contactJoint; // reused for every contact callback
  NewtonMaterial overlapMaterial;

  // The pair as the step reads it.
  Pair &PairOf(int a, int b) {
    if (a < DENSE_GROUPS && b < DENSE_GROUPS) {
      const size_t i = size_t(a) * DENSE_GROUPS + size_t(b);
      return denseSet[i] ? densePairs[i] : unsetPair;
    }
    auto it = sparsePairs.find(PairKey(a, b));
    return it == sparsePairs.end() ? unsetPair : it->second;
  }
  // The pair to change; a pair set for the first time starts from the
  // layer's defaults, whatever the unset pairs read.
  Pair &SetPairOf(int a, int b) {
    if (a < DENSE_GROUPS && b < DENSE_GROUPS) {
      const size_t i = size_t(a) * DENSE_GROUPS + size_t(b),
                   j = size_t(b) * DENSE_GROUPS + size_t(a);
      if (!denseSet[i]) {
        denseSet[i] = denseSet[j] = true;
        densePairs[i] = densePairs[j] = Pair();
      }
      return densePairs[i];
    }
    return sparsePairs[PairKey(a, b)];
  }
  static uint64_t PairKey(int a, int b) {
    return a < b ? uint64_t(uint32_t(a)) << 32 | uint32_t(b)
                 : uint64_t(uint32_t(b)) << 32 | uint32_t(a);
  }
};

// Internal helpers shared by the layer's files.
void NewtonReport(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
btTransform NewtonToTransform(const float *matrix); // identity for null
void NewtonFromTransform(const btTransform &t, float *matrix);
void NewtonBodyRebuildShape(NewtonBody *body);
void NewtonJointsOfBodyDestroy(NewtonWorld *world, NewtonBody *body);
void TreeBuildStructures(TreeData &tree, bool buildBvh);
