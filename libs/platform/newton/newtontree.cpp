// Static triangle trees: building, storing and reading back, ray casts.
//
// Stored form (little-endian), everything the tree needs so that reading it
// back costs no build:
//   "VKCT", version, counts (vertices, triangles, nodes, edge entries),
//   mesh box, tree box and quantisation, vertices (3 floats), triangles
//   (3 indices and the attribute), tree nodes (6 u16 bounds, escape or leaf),
//   edge entries (key, flags, 3 angles), then a 64-bit check sum of it all.
#include "platform/newton/hugepages.h"
#include "platform/newton/newtoninternal.h"
#include "platform/newton/treechecksum.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

constexpr char TREE_MAGIC[4] = {'V', 'K', 'C', 'T'};
constexpr uint32_t TREE_VERSION = 1;
// Magic, version, four counts, the mesh box as two vectors of 12 bytes, then the tree box and
// quantisation as three: 84 bytes in all.
constexpr size_t TREE_HEADER_BYTES = 4 + 4 + 16 + 24 + 36;
// At three indices a triangle this stays near 805 million, which still fits an int.
constexpr uint32_t TREE_MAX_TRIANGLES = 1u << 28;
// Three vertices for each triangle, the most a build without shared vertices makes.
constexpr uint32_t TREE_MAX_VERTICES = 3u << 28;
// About 13 million triangles.
constexpr uint64_t TREE_MAX_BYTES = uint64_t(1) << 30;
// What a read takes before the data has shown that it is there.
constexpr uint64_t TREE_FIRST_READ = uint64_t(64) << 20;
// Coordinates beyond this would overflow the face normals.
constexpr float TREE_MAX_COORDINATE = 1e7f;

// The cross product vanishes when corners coincide or lie on one line. A NaN fails the comparison
// too and counts as no area.
bool TriangleHasArea(const float *a, const float *b, const float *c) {
  btVector3 p(a[0], a[1], a[2]), q(b[0], b[1], b[2]), r(c[0], c[1], c[2]);
  return (q - p).cross(r - p).length2() > 0;
}

// Gathers the whole stored form in one buffer, because the check sum at the end is taken over all
// of it in one call.
class Writer {
public:
  void Bytes(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  // The host is little-endian (checked below), so values go out as they are.
  void U32(uint32_t v) { Bytes(&v, 4); }
  void I32(int32_t v) { Bytes(&v, 4); }
  void F32(float v) { Bytes(&v, 4); }
  void U16(uint16_t v) { Bytes(&v, 2); }
  void Vec(const btVector3 &v) {
    F32(v.x());
    F32(v.y());
    F32(v.z());
  }
  std::vector<uint8_t> &Buffer() { return buf_; }

private:
  std::vector<uint8_t> buf_;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored trees are little-endian");

bool Finite(const btVector3 &v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

} // namespace

static_assert(sizeof(btQuantizedBvhNode) == 16, "stored nodes are Bullet's own layout");

// Takes over a finished node tree instead of building one. The nodes are copied, so the source
// buffer may go afterwards. Nothing is checked here: the caller must have made sure that leaves
// and escape offsets stay inside the tree.
void TreeBvh::Adopt(const btVector3 &aabbMin, const btVector3 &aabbMax,
                    const btVector3 &quantization, const uint8_t *nodes, int count) {
  m_useQuantization = true;
  m_bvhAabbMin = aabbMin;
  m_bvhAabbMax = aabbMax;
  m_bvhQuantization = quantization;
  m_quantizedContiguousNodes.resize(count);
  if (count > 0) memcpy(&m_quantizedContiguousNodes[0], nodes, size_t(count) * 16);
  // Stackless traversal runs from the first node up to this count, following the escape offsets,
  // and needs no subtree headers.
  m_curNodeIndex = count;
  m_subtreeHeaderCount = 0;
  m_traversalMode = TRAVERSAL_STACKLESS;
}

// Mesh parts over the shared arrays, the tree's box, and (when asked) the
// node tree and the internal-edge table; the shape over them.
void TreeBuildStructures(TreeData &t, bool buildBvh) {
  // The mesh parts point into t.indices and t.vertices, so neither array may grow, shrink or be
  // replaced while the mesh is in use.
  t.mesh = std::make_unique<btTriangleIndexVertexArray>();
  int triangles = t.TriangleCount();
  // A tree leaf packs part number and index within the part into one int, so a part may hold no
  // more than TREE_PART_SIZE triangles. Triangle TREE_PART_SIZE + 5 becomes index 5 of part 1; the
  // last part takes what is left.
  for (int start = 0; start < triangles; start += TREE_PART_SIZE) {
    btIndexedMesh part;
    part.m_numTriangles = std::min(TREE_PART_SIZE, triangles - start);
    part.m_triangleIndexBase =
        reinterpret_cast<const unsigned char *>(&t.indices[3 * size_t(start)]);
    part.m_triangleIndexStride = 3 * sizeof(int);
    // Indices count from the start of the whole vertex array, so each part is given all the
    // vertices.
    part.m_numVertices = int(t.vertices.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char *>(t.vertices.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_vertexType = PHY_FLOAT;
    t.mesh->addIndexedMesh(part, PHY_INTEGER);
  }
  if (buildBvh && triangles > 0) {
    // The box starts inside out, so the first vertex sets both corners. Going through the indices
    // leaves out vertices that no triangle uses.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (size_t i = 0; i < t.indices.size(); i++) {
      const float *v = &t.vertices[3 * size_t(t.indices[i])];
      btVector3 p(v[0], v[1], v[2]);
      lo.setMin(p);
      hi.setMax(p);
    }
    t.aabbMin = lo;
    t.aabbMax = hi;
  }
  // A box set beforehand spares Bullet's mesh shape a pass over all triangles. When a tree is read
  // back, the box is the stored one.
  t.mesh->setPremadeAabb(t.aabbMin, t.aabbMax);
  if (buildBvh && triangles > 0) {
    t.bvh = std::make_unique<TreeBvh>();
    t.bvh->build(t.mesh.get(), true, t.aabbMin, t.aabbMax);
  }
}

namespace {

// The shape borrows mesh, node tree and edge table from t, so t must outlive it. An empty tree
// gets an empty shape, as it has no node tree to hand over.
std::unique_ptr<btCollisionShape> TreeShape(TreeData &t, bool buildEdges) {
  if (t.TriangleCount() == 0) return std::make_unique<btEmptyShape>();
  // The last argument keeps Bullet from building a node tree of its own; the one in t is set right
  // after.
  auto shape =
      std::make_unique<btBvhTriangleMeshShape>(t.mesh.get(), true, t.aabbMin, t.aabbMax, false);
  shape->setOptimizedBvh(t.bvh.get());
  // Working out the edge angles means looking up the neighbours of each triangle. A tree read back
  // skips this, since its table was filled from the data.
  if (buildEdges) {
    t.edges = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(shape.get(), t.edges.get());
  }
  shape->setTriangleInfoMap(t.edges.get());
  return shape;
}

} // namespace

NewtonCollision *NewtonCreateTreeCollision(NewtonWorld *, int shapeID) {
  auto *c = new NewtonCollision;
  c->kind = NewtonCollision::TREE;
  c->shapeId = shapeID;
  c->tree = std::make_unique<TreeData>();
  // An empty shape stands in until the build ends, so the collision has a shape from the start.
  c->shape = std::make_unique<btEmptyShape>();
  return c;
}

void NewtonTreeCollisionBeginBuild(NewtonCollision *c) {
  if (!c || c->kind != NewtonCollision::TREE) return;
  // The old shape points into the old tree, so it is replaced first. Faces from an earlier build
  // are dropped with that tree.
  c->shape = std::make_unique<btEmptyShape>();
  c->tree = std::make_unique<TreeData>();
  c->tree->building = true;
}

// Stores a polygon as a fan of triangles around its first vertex, each with its own three vertices
// and the face's attribute. Sharing vertices is left to NewtonTreeCollisionEndBuild. The stride
// may exceed 12 bytes when other data sits between the positions.
void NewtonTreeCollisionAddFace(NewtonCollision *c, int vertexCount, const float *vertexPtr,
                                int strideInBytes, int faceAttribute) {
  if (!c || c->kind != NewtonCollision::TREE || !c->tree->building || vertexCount < 3 ||
      !vertexPtr || strideInBytes < int(3 * sizeof(float)))
    return;
  TreeData &t = *c->tree;
  auto vertex = [&](int i) {
    return reinterpret_cast<const float *>(reinterpret_cast<const char *>(vertexPtr) +
                                           size_t(i) * size_t(strideInBytes));
  };
  // Checked for the whole face before anything is stored, so a refused face leaves no triangles
  // behind. The negated comparison also refuses NaN.
  for (int i = 0; i < vertexCount; i++)
    for (int k = 0; k < 3; k++)
      if (!(std::fabs(vertex(i)[k]) <= TREE_MAX_COORDINATE)) return;
  // Four vertices give the triangles (0, 1, 2) and (0, 2, 3); n vertices give at most n - 2.
  for (int i = 1; i + 1 < vertexCount; i++) {
    if (t.TriangleCount() >= int(TREE_MAX_TRIANGLES)) return;
    const float *p[3] = {vertex(0), vertex(i), vertex(i + 1)};
    // A triangle without area has no normal, and the reader refuses a stored tree that contains
    // one.
    if (!TriangleHasArea(p[0], p[1], p[2])) continue;
    for (const float *v : p) {
      t.indices.push_back(int(t.vertices.size() / 3));
      t.vertices.insert(t.vertices.end(), v, v + 3);
    }
    t.attributes.push_back(faceAttribute);
  }
}

// Turns the collected faces into the mesh, node tree, edge table and shape. Without a matching
// NewtonTreeCollisionBeginBuild it does nothing, and a second call is ignored because building is
// already off.
void NewtonTreeCollisionEndBuild(NewtonCollision *c, int optimize) {
  if (!c || c->kind != NewtonCollision::TREE || !c->tree->building) return;
  TreeData &t = *c->tree;
  t.building = false;
  if (optimize) {
    // Equal vertices become one, in the order they first appear.
    struct Key {
      float v[3];
      // Compares bits, as the hash does, so equal keys always hash alike. 0 and -0 therefore stay
      // two vertices.
      bool operator==(const Key &o) const { return memcmp(v, o.v, sizeof v) == 0; }
    };
    struct Hash {
      size_t operator()(const Key &k) const {
        uint32_t b[3];
        memcpy(b, k.v, sizeof b);
        return (size_t(b[0]) * 73856093u) ^ (size_t(b[1]) * 19349663u) ^ (size_t(b[2]) * 83492791u);
      }
    };
    std::unordered_map<Key, int, Hash> seen;
    seen.reserve(t.indices.size());
    std::vector<float, HugePagesAllocator<float>> vertices;
    for (int &index : t.indices) {
      Key k;
      memcpy(k.v, &t.vertices[3 * size_t(index)], sizeof k.v);
      // The next free number is offered and kept only if the vertex is new. Two triangles A B C
      // and A C D turn six vertices into four, with indices 0 1 2 and 0 2 3.
      auto [it, added] = seen.emplace(k, int(vertices.size() / 3));
      if (added) vertices.insert(vertices.end(), k.v, k.v + 3);
      index = it->second;
    }
    // Swapped in only after the loop, which still reads the old array through the old indices.
    t.vertices.swap(vertices);
    t.optimized = true;
  }
  TreeBuildStructures(t, true);
  c->shape = TreeShape(t, true);
  // Set last, since ray casts and storing take this flag to mean that shape and tables are ready.
  t.finished = true;
}

int NewtonTreeCollisionGetFaceCount(const NewtonCollision *c) {
  return c && c->tree ? c->tree->TriangleCount() : 0;
}

// Returns how far along the way from p0 to p1 the nearest hit lies, 0 to 1, or 1.2 for none. The
// points are in the tree's own coordinates. normal and faceAttribute may be null, and without a
// hit they are left untouched.
float NewtonTreeCollisionRayCast(const NewtonCollision *c, const float *p0, const float *p1,
                                 float *normal, int *faceAttribute) {
  if (!c || c->kind != NewtonCollision::TREE || !c->tree->finished || c->tree->TriangleCount() == 0)
    return 1.2f;
  struct Nearest : btTriangleRaycastCallback {
    Nearest(const btVector3 &from, const btVector3 &to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3 &n, btScalar fraction, int part, int index) override {
      if (fraction < best) {
        best = fraction;
        normal = n;
        partId = part;
        triangle = index;
      }
      // Bullet takes the returned fraction as the new end of the ray, so triangles farther away
      // drop out.
      return fraction;
    }
    btScalar best = 1.2f;
    btVector3 normal{0, 0, 0};
    int partId = 0, triangle = -1;
  };
  btVector3 from(p0[0], p0[1], p0[2]), to(p1[0], p1[1], p1[2]);
  Nearest hit(from, to);
  static_cast<btBvhTriangleMeshShape *>(c->shape.get())->performRaycast(&hit, from, to);
  if (hit.triangle < 0) return 1.2f;
  btVector3 n = hit.normal.normalized();
  if (normal)
    for (int k = 0; k < 3; k++) normal[k] = n[k];
  // The index counts within its part only, so both numbers are needed to find the attribute.
  if (faceAttribute) *faceAttribute = c->tree->Attribute(hit.partId, hit.triangle);
  return hit.best;
}

// Builds the stored form in memory, adds the check sum, then hands it out in pieces. Trees that
// aren't finished, and shapes of other kinds, write nothing.
void NewtonCollisionSerialize(NewtonWorld *, const NewtonCollision *c,
                              NewtonSerializeCallback callback, void *userData) {
  if (!c || !callback || c->kind != NewtonCollision::TREE || !c->tree->finished) return;
  const TreeData &t = *c->tree;
  Writer w;
  w.Bytes(TREE_MAGIC, 4);
  w.U32(TREE_VERSION);
  int nodes = t.bvh ? t.bvh->NodeCount() : 0;
  std::vector<std::pair<int, const btTriangleInfo *>> edges;
  if (t.edges)
    for (int i = 0; i < t.edges->size(); i++)
      edges.emplace_back(t.edges->getKeyAtIndex(i).getUid1(), t.edges->getAtIndex(i));
  // The order in the hash map depends on how it was filled. Sorting by key gives the ascending
  // order that the reader insists on.
  std::sort(edges.begin(), edges.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  w.U32(uint32_t(t.vertices.size() / 3));
  w.U32(uint32_t(t.TriangleCount()));
  w.U32(uint32_t(nodes));
  w.U32(uint32_t(edges.size()));
  w.Vec(t.aabbMin);
  w.Vec(t.aabbMax);
  // An empty tree has no node tree, so the values it was read with are written again.
  w.Vec(t.bvh ? t.bvh->AabbMin() : t.emptyBvh[0]);
  w.Vec(t.bvh ? t.bvh->AabbMax() : t.emptyBvh[1]);
  w.Vec(t.bvh ? t.bvh->Quantization() : t.emptyBvh[2]);
  for (float v : t.vertices) w.F32(v);
  for (int i = 0; i < t.TriangleCount(); i++) {
    for (int k = 0; k < 3; k++) w.U32(uint32_t(t.indices[3 * size_t(i) + k]));
    w.I32(t.attributes[size_t(i)]);
  }
  // Six bounds of 2 bytes and one int make 16 bytes, the same layout as Bullet's node, which lets
  // Adopt copy them back in one go.
  for (int i = 0; i < nodes; i++) {
    const btQuantizedBvhNode &n = t.bvh->Nodes()[i];
    for (int k = 0; k < 3; k++) w.U16(n.m_quantizedAabbMin[k]);
    for (int k = 0; k < 3; k++) w.U16(n.m_quantizedAabbMax[k]);
    w.I32(n.m_escapeIndexOrTriangleIndex);
  }
  for (auto &[key, info] : edges) {
    w.I32(key);
    w.I32(info->m_flags);
    w.F32(info->m_edgeV0V1Angle);
    w.F32(info->m_edgeV1V2Angle);
    w.F32(info->m_edgeV2V0Angle);
  }
  std::vector<uint8_t> &buf = w.Buffer();
  // Taken before the sum itself is appended, so it covers all bytes but the last eight.
  uint64_t sum = NewtonTreeChecksum(buf.data(), buf.size());
  w.Bytes(&sum, 8);
  constexpr size_t BLOCK = 1 << 20;
  // Pieces hold at most 1 MiB: a buffer of 2.5 MiB goes out as 1, 1 and 0.5.
  for (size_t at = 0; at < buf.size(); at += BLOCK)
    callback(userData, buf.data() + at, int(std::min(BLOCK, buf.size() - at)));
}

// Pulls the stored form through the callback, checks it and builds a finished tree collision. Any
// failed read or check gives null, and the buffers and the half-made tree free themselves.
NewtonCollision *NewtonCreateCollisionFromSerialization(NewtonWorld *world,
                                                        NewtonDeserializeCallback callback,
                                                        void *userData) {
  if (!callback) return nullptr;
  uint8_t header[TREE_HEADER_BYTES];
  if (!callback(userData, header, int(sizeof header))) return nullptr;
  if (memcmp(header, TREE_MAGIC, 4) != 0) return nullptr;
  uint32_t version, vertexCount, triangleCount, nodeCount, edgeCount;
  memcpy(&version, header + 4, 4);
  memcpy(&vertexCount, header + 8, 4);
  memcpy(&triangleCount, header + 12, 4);
  memcpy(&nodeCount, header + 16, 4);
  memcpy(&edgeCount, header + 20, 4);
  // A binary tree over n triangles has 2n - 1 nodes, hence the bound on nodes, and a triangle has
  // at most one edge entry. Triangles and nodes must both be present or both be absent.
  if (version != TREE_VERSION || vertexCount > TREE_MAX_VERTICES ||
      triangleCount > TREE_MAX_TRIANGLES || nodeCount > 2 * uint64_t(triangleCount) ||
      edgeCount > triangleCount || (triangleCount == 0) != (nodeCount == 0) ||
      (triangleCount > 0 && vertexCount < 3))
    return nullptr;
  // Read the rest as it comes, so that a count that promises more than the
  // data holds fails at its end instead of reserving the promise.
  const uint64_t total = TREE_HEADER_BYTES + uint64_t(vertexCount) * 12 +
                         uint64_t(triangleCount) * 16 + uint64_t(nodeCount) * 16 +
                         uint64_t(edgeCount) * 20 + 8;
  // The total is summed in 64 bits, so large counts can't wrap around. Four vertices, two
  // triangles, three nodes and no edges give 84 + 48 + 32 + 48 + 8 = 220 bytes.
  if (total > TREE_MAX_BYTES) return nullptr;
  using Buffer = std::unique_ptr<uint8_t, decltype(&free)>;
  size_t capacity = size_t(std::min<uint64_t>(total, TREE_FIRST_READ));
  Buffer buf(static_cast<uint8_t *>(HugePagesAlloc(capacity)), &free);
  if (!buf) return nullptr;
  memcpy(buf.get(), header, sizeof header);
  for (size_t have = sizeof header; have < total;) {
    if (have == capacity) {
      // Doubling stops at the total: data of 200 MiB goes through buffers of 64, 128 and 200 MiB.
      capacity = size_t(std::min<uint64_t>(total, uint64_t(capacity) * 2));
      Buffer bigger(static_cast<uint8_t *>(HugePagesAlloc(capacity)), &free);
      if (!bigger) return nullptr;
      memcpy(bigger.get(), buf.get(), have);
      buf.swap(bigger);
    }
    // Each read asks for at most 16 MiB and never for more than the buffer has room for, so
    // nothing past the total is taken from the source.
    size_t n = std::min(capacity - have, size_t(1) << 24);
    if (!callback(userData, buf.get() + have, int(n))) return nullptr;
    have += n;
  }
  uint64_t stored;
  memcpy(&stored, buf.get() + total - 8, 8);
  // A matching sum shows only that the bytes arrived as written; whether the values fit together
  // is checked below.
  if (NewtonTreeChecksum(buf.get(), size_t(total - 8)) != stored) return nullptr;

  const uint8_t *p = buf.get() + 24;
  auto tree = std::make_unique<TreeData>();
  TreeData &t = *tree;
  btVector3 boxes[5];
  for (btVector3 &v : boxes) {
    float f[3];
    memcpy(f, p, 12);
    p += 12;
    v = btVector3(f[0], f[1], f[2]);
    if (!Finite(v)) return nullptr;
  }
  t.aabbMin = boxes[0];
  t.aabbMax = boxes[1];
  const btVector3 &bvhMin = boxes[2], &bvhMax = boxes[3], &quantization = boxes[4];
  // Lower corners may not exceed upper ones. The quantisation must be positive only when there are
  // nodes to quantise, so an empty tree may carry zeros.
  for (int k = 0; k < 3; k++)
    if (t.aabbMin[k] > t.aabbMax[k] || bvhMin[k] > bvhMax[k] ||
        (triangleCount > 0 && !(quantization[k] > 0)))
      return nullptr;
  t.vertices.assign(reinterpret_cast<const float *>(p),
                    reinterpret_cast<const float *>(p) + size_t(vertexCount) * 3);
  p += t.vertices.size() * 4;
  for (float v : t.vertices)
    if (!(std::fabs(v) <= TREE_MAX_COORDINATE)) return nullptr;
  t.indices.resize(size_t(triangleCount) * 3);
  t.attributes.resize(triangleCount);
  for (uint32_t i = 0; i < triangleCount; i++, p += 16) {
    uint32_t tri[4];
    memcpy(tri, p, 16);
    // Bullet later follows these indices without checking them, so each must name a stored vertex.
    if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) return nullptr;
    for (int k = 0; k < 3; k++) t.indices[3 * size_t(i) + k] = int(tri[k]);
    t.attributes[i] = int32_t(tri[3]);
    if (!TriangleHasArea(&t.vertices[3 * size_t(tri[0])], &t.vertices[3 * size_t(tri[1])],
                         &t.vertices[3 * size_t(tri[2])]))
      return nullptr;
  }
  // Splits a packed number back into part and index: the high bits name the part, the low ones the
  // triangle in it. The product is taken in 64 bits so that a large part number can't wrap into
  // range.
  auto inTree = [&](int32_t leaf) {
    uint32_t part = uint32_t(leaf) >> TREE_PART_BITS, index = uint32_t(leaf) & (TREE_PART_SIZE - 1);
    return uint64_t(part) * TREE_PART_SIZE + index < triangleCount;
  };
  // A leaf names a triangle; an inner node skips forward inside the tree.
  const uint8_t *nodes = p;
  for (uint32_t i = 0; i < nodeCount; i++, p += 16) {
    int32_t v;
    memcpy(&v, p + 12, 4);
    // A negative value is the distance to the next node to visit, so traversal always moves
    // forward and ends. Node 3 of 7 may hold -4, which leads just past the end, but not -5.
    // INT32_MIN is refused because it can't be negated in 32 bits.
    if (v >= 0 ? !inTree(v) : (v == INT32_MIN || uint64_t(i) + uint64_t(-int64_t(v)) > nodeCount))
      return nullptr;
  }
  t.edges = std::make_unique<btTriangleInfoMap>();
  // The writer stores each triangle's entry once, in ascending order: any
  // other order or a repeated key would not store back the same.
  int32_t lastKey = -1;
  for (uint32_t i = 0; i < edgeCount; i++, p += 20) {
    int32_t key;
    btTriangleInfo info;
    memcpy(&key, p, 4);
    memcpy(&info.m_flags, p + 4, 4);
    float angles[3];
    memcpy(angles, p + 8, 12);
    info.m_edgeV0V1Angle = angles[0];
    info.m_edgeV1V2Angle = angles[1];
    info.m_edgeV2V0Angle = angles[2];
    // lastKey starts at -1, so this also refuses negative keys.
    if (key <= lastKey || !inTree(key) || !std::isfinite(angles[0]) || !std::isfinite(angles[1]) ||
        !std::isfinite(angles[2]))
      return nullptr;
    lastKey = key;
    t.edges->insert(key, info);
  }
  // Only the mesh is made here, as box and nodes come from the data. It has to wait until the
  // arrays have their final size, since it points into them.
  TreeBuildStructures(t, false);
  if (triangleCount > 0) {
    t.bvh = std::make_unique<TreeBvh>();
    t.bvh->Adopt(bvhMin, bvhMax, quantization, nodes, int(nodeCount));
  } else {
    t.emptyBvh[0] = bvhMin;
    t.emptyBvh[1] = bvhMax;
    t.emptyBvh[2] = quantization;
  }
  t.finished = true;
  auto *c = NewtonCreateTreeCollision(world, 0);
  c->tree = std::move(tree);
  // Moving the pointer leaves the tree data where it was, so the mesh's pointers into it still
  // hold.
  c->shape = TreeShape(*c->tree, false);
  return c;
}
