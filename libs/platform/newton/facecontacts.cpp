// Contacts of boxes and hulls with the faces of a tree: the separating axis
// is found with normalised axes (Bullet's own test crosses unnormalised
// edges, and a box edge parallel to a long face edge then looks like a gap),
// then the face is clipped against the shape for a whole contact polygon.
#include "platform/newton/facecontacts.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>

#include <cfloat>

namespace {

// Reports the clipper's contacts (normal from the face to the shape, points
// on the face) to a result whose first body may be either.
struct Orient : btDiscreteCollisionDetectorInterface::Result {
  Orient(btManifoldResult *out, bool shapeFirst) : out_(out), shapeFirst_(shapeFirst) {}
  void setShapeIdentifiersA(int partId, int index) override {
    out_->setShapeIdentifiersA(partId, index);
  }
  void setShapeIdentifiersB(int partId, int index) override {
    out_->setShapeIdentifiersB(partId, index);
  }
  void addContactPoint(const btVector3 &normal, const btVector3 &point, btScalar depth) override {
    if (shapeFirst_)
      out_->addContactPoint(normal, point, depth);
    else
      out_->addContactPoint(-normal, point + normal * depth, depth);
  }
  btManifoldResult *out_;
  bool shapeFirst_;
};

class FaceContactAlgorithm : public btCollisionAlgorithm {
public:
  explicit FaceContactAlgorithm(const btCollisionAlgorithmConstructionInfo &ci)
      : btCollisionAlgorithm(ci) {}

  void processCollision(const btCollisionObjectWrapper *w0, const btCollisionObjectWrapper *w1,
                        const btDispatcherInfo &, btManifoldResult *out) override;
  btScalar calculateTimeOfImpact(btCollisionObject *, btCollisionObject *, const btDispatcherInfo &,
                                 btManifoldResult *) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray &) override {}
};

void FaceContactAlgorithm::processCollision(const btCollisionObjectWrapper *w0,
                                            const btCollisionObjectWrapper *w1,
                                            const btDispatcherInfo &, btManifoldResult *out) {
  bool shapeFirst = w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
  const btCollisionObjectWrapper *shapeWrap = shapeFirst ? w0 : w1;
  const btCollisionObjectWrapper *faceWrap = shapeFirst ? w1 : w0;
  auto *shape = static_cast<const btPolyhedralConvexShape *>(shapeWrap->getCollisionShape());
  const btConvexPolyhedron *hull = shape->getConvexPolyhedron();
  auto *tri = static_cast<const btTriangleShape *>(faceWrap->getCollisionShape());
  btPersistentManifold *manifold = out->getPersistentManifold();
  if (!hull || !manifold) return;
  btScalar threshold = manifold->getContactBreakingThreshold();

  const btTransform &ts = shapeWrap->getWorldTransform(), &tf = faceWrap->getWorldTransform();
  btVector3 face[3];
  for (int i = 0; i < 3; i++) face[i] = tf * tri->m_vertices1[i];
  btVector3 faceNormal = (face[1] - face[0]).cross(face[2] - face[0]);
  if (faceNormal.length2() < SIMD_EPSILON) return;

  // A box is projected by its half sizes; other shapes by their corners in
  // world space, found once.
  const bool box = shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
  const btVector3 half =
      box ? static_cast<const btBoxShape *>(shape)->getHalfExtentsWithMargin() : btVector3(0, 0, 0);
  constexpr int MAX_CORNERS = 64;
  int corners = box ? 0 : hull->m_vertices.size();
  if (corners > MAX_CORNERS) corners = 0;
  btVector3 world[MAX_CORNERS];
  for (int i = 0; i < corners; i++) world[i] = ts * hull->m_vertices[i];

  btScalar best = BT_LARGE_FLOAT;
  btVector3 bestAxis(0, 0, 0);
  // False when the axis separates the two by more than the threshold.
  auto test = [&](btVector3 axis, btScalar bias) {
    axis.normalize();
    btScalar shapeLo = BT_LARGE_FLOAT, shapeHi = -BT_LARGE_FLOAT;
    if (box) {
      const btMatrix3x3 &b = ts.getBasis();
      btScalar centre = axis.dot(ts.getOrigin());
      btScalar reach = btFabs(axis.dot(b.getColumn(0))) * half.x() +
                       btFabs(axis.dot(b.getColumn(1))) * half.y() +
                       btFabs(axis.dot(b.getColumn(2))) * half.z();
      shapeLo = centre - reach;
      shapeHi = centre + reach;
    } else if (corners == 0) {
      // Large hulls: their support along the axis.
      shapeHi = axis.dot(
          ts * shape->localGetSupportingVertexWithoutMargin(ts.getBasis().transpose() * axis));
      shapeLo = axis.dot(
          ts * shape->localGetSupportingVertexWithoutMargin(ts.getBasis().transpose() * -axis));
    }
    for (int i = 0; i < corners; i++) {
      btScalar d = axis.dot(world[i]);
      shapeLo = btMin(shapeLo, d);
      shapeHi = btMax(shapeHi, d);
    }
    btScalar faceLo = BT_LARGE_FLOAT, faceHi = -BT_LARGE_FLOAT;
    for (const btVector3 &v : face) {
      btScalar d = axis.dot(v);
      faceLo = btMin(faceLo, d);
      faceHi = btMax(faceHi, d);
    }
    btScalar below = shapeHi - faceLo, above = faceHi - shapeLo;
    btScalar depth = btMin(below, above);
    if (depth < -threshold) return false;
    if (depth + bias < best) {
      best = depth + bias;
      // From the face towards the shape.
      bestAxis = below < above ? -axis : axis;
    }
    return true;
  };
  if (!test(faceNormal, 0)) return;
  const btMatrix3x3 &basis = ts.getBasis();
  for (int i = 0; i < hull->m_faces.size(); i++) {
    const btScalar *p = hull->m_faces[i].m_plane;
    if (!test(basis * btVector3(p[0], p[1], p[2]), 0)) return;
  }
  // Edge pairs win only by a clear margin: faces give steadier contacts.
  btVector3 faceEdges[3];
  for (int k = 0; k < 3; k++) faceEdges[k] = (face[(k + 1) % 3] - face[k]).normalized();
  for (int i = 0; i < hull->m_uniqueEdges.size(); i++) {
    btVector3 edge = (basis * hull->m_uniqueEdges[i]).normalized();
    for (const btVector3 &faceEdge : faceEdges) {
      btVector3 axis = edge.cross(faceEdge);
      if (axis.length2() < 1e-8f) continue;
      if (!test(axis, 0.001f)) return;
    }
  }
  btVertexArray faceVerts, clipped;
  for (const btVector3 &v : face) faceVerts.push_back(v);
  Orient orient(out, shapeFirst);
  btPolyhedralContactClipping::clipFaceAgainstHull(bestAxis, *hull, ts, faceVerts, clipped,
                                                   -BT_LARGE_FLOAT, threshold, orient);
}

struct CreateFaceContacts : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm *CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo &ci,
                                                 const btCollisionObjectWrapper *,
                                                 const btCollisionObjectWrapper *) override {
    void *mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(FaceContactAlgorithm));
    return new (mem) FaceContactAlgorithm(ci);
  }
};

CreateFaceContacts createFaceContacts;

} // namespace

void FaceContactsRegister(btCollisionDispatcher *dispatcher) {
  for (int type : {int(BOX_SHAPE_PROXYTYPE), int(CONVEX_HULL_SHAPE_PROXYTYPE)}) {
    dispatcher->registerCollisionCreateFunc(type, TRIANGLE_SHAPE_PROXYTYPE, &createFaceContacts);
    dispatcher->registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, type, &createFaceContacts);
  }
}
