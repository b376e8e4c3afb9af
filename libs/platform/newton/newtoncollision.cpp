// Convex shapes: null, box, ellipsoid and hull, their unit-mass inertia and
// their faces.
#include "platform/newton/newtoninternal.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>

namespace {

// Surfaces of boxes and hulls keep to their size: Bullet's margin is taken
// inside the shape, at most this much.
constexpr float HULL_MARGIN = 0.01f;

// The new collision starts with one reference, the caller's. A null matrix means identity;
// hasOffset records only that a matrix was given, so even an identity one makes the body use a
// wrapper.
NewtonCollision *MakeConvex(NewtonCollision::Kind kind, int shapeId, const float *offsetMatrix) {
  auto *c = new NewtonCollision;
  c->kind = kind;
  c->shapeId = shapeId;
  c->hasOffset = offsetMatrix != nullptr;
  c->offset = NewtonToTransform(offsetMatrix);
  return c;
}

// Unit-mass inertia tensor of a solid given by its diagonal in shape axes,
// turned into body axes by the offset's rotation; the diagonal is returned.
void RotatedDiagonal(const btMatrix3x3 &tensor, const btTransform &offset, float *inertia) {
  btMatrix3x3 r = offset.getBasis();
  // The full tensor is turned as R * T * R^T, then its off-diagonal products are dropped. A
  // quarter turn about z swaps the x and y entries.
  btMatrix3x3 body = r * tensor * r.transpose();
  for (int i = 0; i < 3; i++) inertia[i] = float(body[i][i]);
}

// Volume, centre and unit-mass inertia tensor about the centre of a closed
// triangle surface, summed over the tetrahedra from a point inside.
struct MassProperties {
  double volume = 0;
  double centre[3] = {0, 0, 0};
  double tensor[3][3] = {};
};

// A hull rounded by its margin around shrunk points, whose contact polygons
// come from the points themselves.
class MarginHull : public btConvexHullShape {
public:
  // Swapping keeps each polyhedron with one owner, as the base class deletes its own in the
  // destructor. The other hull leaves with whatever this one had.
  void TakePolyhedronOf(MarginHull &other) { std::swap(m_polyhedron, other.m_polyhedron); }
};

// The face list is packed as a count followed by that many vertex indices. A quad and then a
// triangle read 4, a, b, c, d, 3, e, f, g, so the second face starts at index 5. An empty hull
// gives all zeros.
MassProperties HullMass(const std::vector<btVector3> &v, const std::vector<int> &faces) {
  MassProperties mp;
  if (v.empty()) return mp;
  double ref[3] = {0, 0, 0};
  // The mean of the vertices is the common apex of all tetrahedra. For a closed surface any point
  // gives the same sums, but a near one keeps rounding errors small.
  for (const btVector3 &p : v)
    for (int k = 0; k < 3; k++) ref[k] += p[k] / double(v.size());
  double covariance[3][3] = {}, moment[3] = {0, 0, 0}, volume = 0;
  for (size_t f = 0; f < faces.size(); f += size_t(faces[f]) + 1) {
    int n = faces[f];
    const int *idx = &faces[f + 1];
    // Splits the face into a fan around its first vertex: n vertices give n - 2 triangles, so a
    // quad runs t = 1 and 2.
    for (int t = 1; t + 1 < n; t++) {
      double p[4][3];
      for (int k = 0; k < 3; k++) {
        p[0][k] = ref[k];
        p[1][k] = v[size_t(idx[0])][k];
        p[2][k] = v[size_t(idx[t])][k];
        p[3][k] = v[size_t(idx[t + 1])][k];
      }
      double a[3], b[3], c[3];
      for (int k = 0; k < 3; k++) {
        a[k] = p[1][k] - p[0][k];
        b[k] = p[2][k] - p[0][k];
        c[k] = p[3][k] - p[0][k];
      }
      // Six times the signed volume, whose sign follows the winding. Edges (1,0,0), (0,1,0),
      // (0,0,1) from the apex give det 1 and volume 1/6.
      double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0]);
      volume += det / 6;
      double sum[3];
      for (int k = 0; k < 3; k++) {
        sum[k] = p[0][k] + p[1][k] + p[2][k] + p[3][k];
        // A tetrahedron's centroid is sum / 4 and its volume det / 6, hence the factor det / 24.
        moment[k] += det / 24 * sum[k];
      }
      // Second moments of a tetrahedron: det/120 * (sum of v v^T + s s^T).
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
          double s = sum[i] * sum[j];
          for (int q = 0; q < 4; q++) s += p[q][i] * p[q][j];
          covariance[i][j] += det / 120 * s;
        }
    }
  }
  if (volume < 0) { // faces wound the other way
    volume = -volume;
    for (int i = 0; i < 3; i++) {
      moment[i] = -moment[i];
      for (int j = 0; j < 3; j++) covariance[i][j] = -covariance[i][j];
    }
  }
  mp.volume = volume;
  // Returns before the divisions below; centre and tensor stay zero.
  if (volume <= 0) return mp;
  for (int k = 0; k < 3; k++) mp.centre[k] = moment[k] / volume;
  double c[3][3];
  // Moves the second moments from the origin of the coordinates to the centre of mass (parallel
  // axes) and scales them to unit mass.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) c[i][j] = covariance[i][j] / volume - mp.centre[i] * mp.centre[j];
  double trace = c[0][0] + c[1][1] + c[2][2];
  // Turns second moments into inertia: the x entry becomes c[1][1] + c[2][2]. For a unit cube each
  // c[i][i] is 1/12, so each diagonal entry is 3/12 - 1/12 = 1/6.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) mp.tensor[i][j] = (i == j ? trace : 0) - c[i][j];
  return mp;
}

} // namespace

NewtonCollision *NewtonCreateNull(NewtonWorld *) {
  auto *c = MakeConvex(NewtonCollision::NULL_SHAPE, 0, nullptr);
  c->shape = std::make_unique<btEmptyShape>();
  return c;
}

NewtonCollision *NewtonCreateBox(NewtonWorld *, float dx, float dy, float dz, int shapeID,
                                 const float *offsetMatrix) {
  auto *c = MakeConvex(NewtonCollision::BOX, shapeID, offsetMatrix);
  c->size[0] = std::fabs(dx);
  c->size[1] = std::fabs(dy);
  c->size[2] = std::fabs(dz);
  btVector3 half(c->size[0] / 2, c->size[1] / 2, c->size[2] / 2);
  auto box = std::make_unique<btBoxShape>(half);
  // A box with edges of 1 has half 0.5, and 0.2 * 0.5 = 0.1 is cut to 0.01. A plate 0.02 thick has
  // half 0.01 and gets 0.002, so the margin never fills a thin box.
  box->setMargin(std::min(HULL_MARGIN, 0.2f * half[half.minAxis()]));
  // Builds the face data Bullet uses to clip contact polygons between polyhedral shapes.
  box->initializePolyhedralFeatures();
  c->shape = std::move(box);
  return c;
}

NewtonCollision *NewtonCreateSphere(NewtonWorld *, float radiusX, float radiusY, float radiusZ,
                                    int shapeID, const float *offsetMatrix) {
  auto *c = MakeConvex(NewtonCollision::SPHERE, shapeID, offsetMatrix);
  c->size[0] = std::fabs(radiusX);
  c->size[1] = std::fabs(radiusY);
  c->size[2] = std::fabs(radiusZ);
  // An exact sphere is used only for equal radii, since btSphereShape has a single radius.
  // Otherwise a unit sphere is stretched along each axis by local scaling.
  if (c->size[0] == c->size[1] && c->size[1] == c->size[2]) {
    c->shape = std::make_unique<btSphereShape>(c->size[0]);
  } else {
    btVector3 centre(0, 0, 0);
    btScalar unit = 1;
    auto ellipsoid = std::make_unique<btMultiSphereShape>(&centre, &unit, 1);
    ellipsoid->setLocalScaling(btVector3(c->size[0], c->size[1], c->size[2]));
    c->shape = std::move(ellipsoid);
  }
  return c;
}

// Returns null for fewer than four points, a stride shorter than three floats, a coordinate that
// isn't finite, or points that enclose next to no volume. Callers must check for it.
NewtonCollision *NewtonCreateConvexHull(NewtonWorld *, int count, const float *vertexCloud,
                                        int strideInBytes, float, int shapeID,
                                        const float *offsetMatrix) {
  if (count < 4 || !vertexCloud || strideInBytes < int(3 * sizeof(float))) return nullptr;
  for (int i = 0; i < count; i++) {
    const float *p = reinterpret_cast<const float *>(reinterpret_cast<const char *>(vertexCloud) +
                                                     size_t(i) * size_t(strideInBytes));
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return nullptr;
  }
  btConvexHullComputer hull;
  // With no shrink asked for, this is the hull of the points as given; it serves mass, polygons
  // and contact faces.
  if (hull.compute(vertexCloud, strideInBytes, count, 0, 0) < 0 || hull.vertices.size() < 4)
    return nullptr;
  std::vector<btVector3> vertices(hull.vertices.size());
  for (int i = 0; i < hull.vertices.size(); i++) vertices[size_t(i)] = hull.vertices[i];
  std::vector<int> faces;
  for (int f = 0; f < hull.faces.size(); f++) {
    size_t start = faces.size();
    // Reserves the count slot, filled while walking the edges. It is reached by index because
    // push_back may move the storage.
    faces.push_back(0);
    const btConvexHullComputer::Edge *first = &hull.edges[hull.faces[f]], *e = first;
    // Walks the edge ring of one face back to its first edge. The test on the count bounds the
    // walk should the ring fail to close.
    do {
      faces.push_back(e->getTargetVertex());
      faces[start]++;
      e = e->getNextEdgeOfFace();
    } while (e != first && faces[start] <= hull.vertices.size());
  }
  // Points in one plane (or nearly) enclose nothing.
  btVector3 lo = vertices[0], hi = vertices[0];
  for (const btVector3 &v : vertices) {
    lo.setMin(v);
    hi.setMax(v);
  }
  // The limit scales with the hull's size. A unit cube has a diagonal of 1.73, so the limit is
  // about 5.2e-6 against a volume of 1; a 1 by 1 sheet is refused below a thickness of about
  // 2.8e-6.
  double extent = (hi - lo).length();
  if (HullMass(vertices, faces).volume <= 1e-6 * extent * extent * extent) return nullptr;

  // Bullet rounds a hull by its margin outside the points; shrink the hull
  // by the margin first so the surface stays where the points are.
  btConvexHullComputer inner;
  // The last argument limits the shrink to a fraction of the distance from the centre to the
  // nearest face, so small hulls don't collapse. The amount really used is returned and becomes
  // the margin.
  btScalar shrink = inner.compute(vertexCloud, strideInBytes, count, HULL_MARGIN, 0.2f);
  auto shape = std::make_unique<MarginHull>();
  if (shrink > 0 && inner.vertices.size() >= 4) {
    for (int i = 0; i < inner.vertices.size(); i++) shape->addPoint(inner.vertices[i], false);
    shape->setMargin(shrink);
  } else {
    // Shrinking failed, so the full-size points are used with a tiny margin that hardly moves the
    // surface.
    for (const btVector3 &v : vertices) shape->addPoint(v, false);
    shape->setMargin(0.0001f);
  }
  // The points were added without updating the box, so it is computed once here. This must follow
  // setMargin, as the cached box includes the margin.
  shape->recalcLocalAabb();
  // A temporary hull of the unshrunk points supplies the contact faces, which would otherwise lie
  // inside the real surface by the margin.
  MarginHull exact;
  for (const btVector3 &v : vertices) exact.addPoint(v, false);
  exact.initializePolyhedralFeatures();
  shape->TakePolyhedronOf(exact);
  auto *c = MakeConvex(NewtonCollision::HULL, shapeID, offsetMatrix);
  c->shape = std::move(shape);
  c->hullVertices = std::move(vertices);
  c->hullFaces = std::move(faces);
  return c;
}

void NewtonAddCollisionReference(NewtonCollision *collision) {
  if (collision) collision->refCount++;
}

void NewtonReleaseCollision(NewtonWorld *, NewtonCollision *collision) {
  // The last release deletes the Bullet shape too, so a body must stop using it before giving up
  // its reference.
  if (collision && --collision->refCount == 0) delete collision;
}

int NewtonCollisionGetShapeID(const NewtonCollision *collision) {
  return collision ? collision->shapeId : 0;
}

void NewtonConvexCollisionCalculateInertialMatrix(const NewtonCollision *c, float *inertia,
                                                  float *origin) {
  // Zeros are the answer for a null collision, and for null shapes and trees, which leave through
  // the default case.
  for (int i = 0; i < 3; i++) inertia[i] = origin[i] = 0;
  if (!c) return;
  btVector3 centre(0, 0, 0);
  btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
  float x2 = c->size[0] * c->size[0], y2 = c->size[1] * c->size[1], z2 = c->size[2] * c->size[2];
  switch (c->kind) {
    case NewtonCollision::BOX:
      // Solid box of unit mass with full edges: edges 1, 2, 3 give 13/12, 10/12 and 5/12. Callers
      // multiply by the real mass.
      tensor = btMatrix3x3((y2 + z2) / 12, 0, 0, 0, (x2 + z2) / 12, 0, 0, 0, (x2 + y2) / 12);
      break;
    case NewtonCollision::SPHERE:
      // Here size holds radii, hence the divisor 5: a unit sphere gives 2/5 on each axis.
      tensor = btMatrix3x3((y2 + z2) / 5, 0, 0, 0, (x2 + z2) / 5, 0, 0, 0, (x2 + y2) / 5);
      break;
    case NewtonCollision::HULL: {
      MassProperties mp = HullMass(c->hullVertices, c->hullFaces);
      centre = btVector3(btScalar(mp.centre[0]), btScalar(mp.centre[1]), btScalar(mp.centre[2]));
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) tensor[i][j] = btScalar(mp.tensor[i][j]);
      break;
    }
    default:
      return;
  }
  RotatedDiagonal(tensor, c->offset, inertia);
  // The centre in body axes. For boxes and ellipsoids the local centre is zero, so this is the
  // offset's translation.
  btVector3 o = c->offset * centre;
  for (int i = 0; i < 3; i++) origin[i] = o[i];
}

void NewtonCollisionForEachPolygonDo(const NewtonCollision *c, const float *matrix,
                                     NewtonCollisionIterator callback, void *userData) {
  if (!c || !callback) return;
  // Points go from shape axes through the offset into body axes, then through the caller's matrix.
  btTransform place = NewtonToTransform(matrix) * c->offset;
  float face[3 * 64];
  auto emit = [&](const btVector3 *points, int n, int id) {
    for (int i = 0; i < n; i++) {
      btVector3 p = place * points[i];
      for (int k = 0; k < 3; k++) face[3 * i + k] = p[k];
    }
    // All polygons share the one buffer, so its contents are valid only during the call; a
    // callback must copy what it wants to keep.
    callback(userData, n, face, id);
  };
  if (c->kind == NewtonCollision::BOX) {
    btVector3 h(c->size[0] / 2, c->size[1] / 2, c->size[2] / 2);
    // The bits of a corner number choose the signs: 1 for +x, 2 for +y, 4 for +z, so corner 5 is
    // (+x, -y, +z). The first quad, 1 3 7 5, has bit 1 set throughout and is the +x face. Each
    // quad runs counter-clockwise seen from outside; reordering its corners would turn the normal.
    static const int quads[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                    {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (const auto &q : quads) {
      btVector3 pts[4];
      for (int i = 0; i < 4; i++)
        pts[i] = btVector3(q[i] & 1 ? h.x() : -h.x(), q[i] & 2 ? h.y() : -h.y(),
                           q[i] & 4 ? h.z() : -h.z());
      emit(pts, 4, c->shapeId);
    }
  } else if (c->kind == NewtonCollision::HULL) {
    btVector3 pts[64];
    for (size_t f = 0; f < c->hullFaces.size(); f += size_t(c->hullFaces[f]) + 1) {
      int n = std::min(c->hullFaces[f], 64);
      for (int i = 0; i < n; i++) pts[i] = c->hullVertices[size_t(c->hullFaces[f + 1 + i])];
      emit(pts, n, c->shapeId);
    }
  } else if (c->kind == NewtonCollision::TREE && c->tree) {
    const TreeData &t = *c->tree;
    for (int i = 0; i < t.TriangleCount(); i++) {
      btVector3 pts[3];
      for (int k = 0; k < 3; k++) {
        // Indices count vertices, not floats. Corner 1 of triangle 2 reads indices[7]; if that is
        // 5, the position starts at vertices[15].
        const float *v = &t.vertices[3 * size_t(t.indices[3 * size_t(i) + k])];
        pts[k] = btVector3(v[0], v[1], v[2]);
      }
      // A tree passes the attribute of each triangle where the convex shapes pass their shape id.
      emit(pts, 3, t.attributes[size_t(i)]);
    }
  }
}
