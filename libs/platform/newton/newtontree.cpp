// Static triangle trees: building, storing and reading back, ray casts.
//
// Stored form (little-endian), everything the tree needs so that reading it
// back costs no build:
//   "VKCT", version, counts (vertices, triangles, nodes, edge entries),
//   mesh box, tree box and quantisation, vertices (3 floats), triangles
//   (3 indices and the attribute), tree nodes (6 u16 bounds, escape or leaf),
//   edge entries (key, flags, 3 angles), then a 64-bit check sum of it all.
#include "platform/newton/newtoninternal.h"
#include "platform/newton/treechecksum.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

constexpr char TREE_MAGIC[4] = {'V', 'K', 'C', 'T'};
constexpr uint32_t TREE_VERSION = 1;
constexpr size_t TREE_HEADER_BYTES = 4 + 4 + 16 + 24 + 36;
constexpr uint32_t TREE_MAX_TRIANGLES = 1u << 28;
constexpr uint32_t TREE_MAX_VERTICES = 3u << 28;
// Coordinates beyond this would overflow the face normals.
constexpr float TREE_MAX_COORDINATE = 1e7f;

bool TriangleHasArea(const float *a, const float *b, const float *c) {
  btVector3 p(a[0], a[1], a[2]), q(b[0], b[1], b[2]), r(c[0], c[1], c[2]);
  return (q - p).cross(r - p).length2() > 0;
}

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

class Reader {
public:
  Reader(const std::vector<uint8_t> &buf) : p_(buf.data()) {}
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t I32() { return Get<int32_t>(); }
  float F32() { return Get<float>(); }
  uint16_t U16() { return Get<uint16_t>(); }
  btVector3 Vec() {
    float x = F32(), y = F32();
    return btVector3(x, y, F32());
  }

private:
  template <typename T> T Get() {
    T v;
    memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return v;
  }
  const uint8_t *p_;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored trees are little-endian");

bool Finite(const btVector3 &v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

} // namespace

void TreeBvh::Adopt(const btVector3 &aabbMin, const btVector3 &aabbMax,
                    const btVector3 &quantization, const std::vector<btQuantizedBvhNode> &nodes) {
  m_useQuantization = true;
  m_bvhAabbMin = aabbMin;
  m_bvhAabbMax = aabbMax;
  m_bvhQuantization = quantization;
  m_quantizedContiguousNodes.resize(int(nodes.size()));
  for (size_t i = 0; i < nodes.size(); i++) m_quantizedContiguousNodes[int(i)] = nodes[i];
  m_curNodeIndex = int(nodes.size());
  m_subtreeHeaderCount = 0;
  m_traversalMode = TRAVERSAL_STACKLESS;
}

// Mesh parts over the shared arrays, the tree's box, and (when asked) the
// node tree and the internal-edge table; the shape over them.
void TreeBuildStructures(TreeData &t, bool buildBvh) {
  t.mesh = std::make_unique<btTriangleIndexVertexArray>();
  int triangles = t.TriangleCount();
  for (int start = 0; start < triangles; start += TREE_PART_SIZE) {
    btIndexedMesh part;
    part.m_numTriangles = std::min(TREE_PART_SIZE, triangles - start);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char *>(&t.indices[3 * size_t(start)]);
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = int(t.vertices.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char *>(t.vertices.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_vertexType = PHY_FLOAT;
    t.mesh->addIndexedMesh(part, PHY_INTEGER);
  }
  if (buildBvh && triangles > 0) {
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
  t.mesh->setPremadeAabb(t.aabbMin, t.aabbMax);
  if (buildBvh && triangles > 0) {
    t.bvh = std::make_unique<TreeBvh>();
    t.bvh->build(t.mesh.get(), true, t.aabbMin, t.aabbMax);
  }
}

namespace {

std::unique_ptr<btCollisionShape> TreeShape(TreeData &t, bool buildEdges) {
  if (t.TriangleCount() == 0) return std::make_unique<btEmptyShape>();
  auto shape =
      std::make_unique<btBvhTriangleMeshShape>(t.mesh.get(), true, t.aabbMin, t.aabbMax, false);
  shape->setOptimizedBvh(t.bvh.get());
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
  c->shape = std::make_unique<btEmptyShape>();
  return c;
}

void NewtonTreeCollisionBeginBuild(NewtonCollision *c) {
  if (!c || c->kind != NewtonCollision::TREE) return;
  c->shape = std::make_unique<btEmptyShape>();
  c->tree = std::make_unique<TreeData>();
  c->tree->building = true;
}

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
  for (int i = 0; i < vertexCount; i++)
    for (int k = 0; k < 3; k++)
      if (!(std::fabs(vertex(i)[k]) <= TREE_MAX_COORDINATE)) return;
  for (int i = 1; i + 1 < vertexCount; i++) {
    if (t.TriangleCount() >= int(TREE_MAX_TRIANGLES)) return;
    const float *p[3] = {vertex(0), vertex(i), vertex(i + 1)};
    if (!TriangleHasArea(p[0], p[1], p[2])) continue;
    for (const float *v : p) {
      t.indices.push_back(int(t.vertices.size() / 3));
      t.vertices.insert(t.vertices.end(), v, v + 3);
    }
    t.attributes.push_back(faceAttribute);
  }
}

void NewtonTreeCollisionEndBuild(NewtonCollision *c, int optimize) {
  if (!c || c->kind != NewtonCollision::TREE || !c->tree->building) return;
  TreeData &t = *c->tree;
  t.building = false;
  if (optimize) {
    // Equal vertices become one, in the order they first appear.
    struct Key {
      float v[3];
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
    std::vector<float> vertices;
    for (int &index : t.indices) {
      Key k;
      memcpy(k.v, &t.vertices[3 * size_t(index)], sizeof k.v);
      auto [it, added] = seen.emplace(k, int(vertices.size() / 3));
      if (added) vertices.insert(vertices.end(), k.v, k.v + 3);
      index = it->second;
    }
    t.vertices.swap(vertices);
    t.optimized = true;
  }
  TreeBuildStructures(t, true);
  c->shape = TreeShape(t, true);
  t.finished = true;
}

int NewtonTreeCollisionGetFaceCount(const NewtonCollision *c) {
  return c && c->tree ? c->tree->TriangleCount() : 0;
}

float NewtonTreeCollisionRayCast(const NewtonCollision *c, const float *p0, const float *p1,
                                 float *normal, int *faceAttribute) {
  if (!c || c->kind != NewtonCollision::TREE || !c->tree->finished ||
      c->tree->TriangleCount() == 0)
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
  if (faceAttribute) *faceAttribute = c->tree->Attribute(hit.partId, hit.triangle);
  return hit.best;
}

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
  std::sort(edges.begin(), edges.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  w.U32(uint32_t(t.vertices.size() / 3));
  w.U32(uint32_t(t.TriangleCount()));
  w.U32(uint32_t(nodes));
  w.U32(uint32_t(edges.size()));
  w.Vec(t.aabbMin);
  w.Vec(t.aabbMax);
  w.Vec(t.bvh ? t.bvh->AabbMin() : btVector3(0, 0, 0));
  w.Vec(t.bvh ? t.bvh->AabbMax() : btVector3(0, 0, 0));
  w.Vec(t.bvh ? t.bvh->Quantization() : btVector3(0, 0, 0));
  for (float v : t.vertices) w.F32(v);
  for (int i = 0; i < t.TriangleCount(); i++) {
    for (int k = 0; k < 3; k++) w.U32(uint32_t(t.indices[3 * size_t(i) + k]));
    w.I32(t.attributes[size_t(i)]);
  }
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
  uint64_t sum = NewtonTreeChecksum(buf.data(), buf.size());
  w.Bytes(&sum, 8);
  constexpr size_t BLOCK = 1 << 20;
  for (size_t at = 0; at < buf.size(); at += BLOCK)
    callback(userData, buf.data() + at, int(std::min(BLOCK, buf.size() - at)));
}

NewtonCollision *NewtonCreateCollisionFromSerialization(NewtonWorld *world,
                                                        NewtonDeserializeCallback callback,
                                                        void *userData) {
  if (!callback) return nullptr;
  std::vector<uint8_t> buf(TREE_HEADER_BYTES);
  if (!callback(userData, buf.data(), int(buf.size()))) return nullptr;
  if (memcmp(buf.data(), TREE_MAGIC, 4) != 0) return nullptr;
  Reader head(buf);
  head.U32();
  if (head.U32() != TREE_VERSION) return nullptr;
  uint32_t vertexCount = head.U32(), triangleCount = head.U32(), nodeCount = head.U32(),
           edgeCount = head.U32();
  if (vertexCount > TREE_MAX_VERTICES || triangleCount > TREE_MAX_TRIANGLES ||
      nodeCount > 2 * uint64_t(triangleCount) || edgeCount > triangleCount ||
      (triangleCount == 0) != (nodeCount == 0) || (triangleCount > 0 && vertexCount < 3))
    return nullptr;
  // Read the rest as it comes, so that a count that promises more than the
  // data holds fails at its end instead of reserving the promise.
  uint64_t total = TREE_HEADER_BYTES + uint64_t(vertexCount) * 12 + uint64_t(triangleCount) * 16 +
                   uint64_t(nodeCount) * 16 + uint64_t(edgeCount) * 20 + 8;
  constexpr size_t BLOCK = 1 << 20;
  while (buf.size() < total) {
    size_t n = size_t(std::min<uint64_t>(BLOCK, total - buf.size()));
    size_t at = buf.size();
    buf.resize(at + n);
    if (!callback(userData, buf.data() + at, int(n))) return nullptr;
  }
  uint64_t stored;
  memcpy(&stored, buf.data() + total - 8, 8);
  if (NewtonTreeChecksum(buf.data(), size_t(total - 8)) != stored) return nullptr;

  Reader r(buf);
  for (int i = 0; i < 6; i++) r.U32(); // magic, version and counts, read above
  auto tree = std::make_unique<TreeData>();
  TreeData &t = *tree;
  t.aabbMin = r.Vec();
  t.aabbMax = r.Vec();
  btVector3 bvhMin = r.Vec(), bvhMax = r.Vec(), quantization = r.Vec();
  if (!Finite(t.aabbMin) || !Finite(t.aabbMax) || !Finite(bvhMin) || !Finite(bvhMax) ||
      !Finite(quantization))
    return nullptr;
  for (int k = 0; k < 3; k++)
    if (t.aabbMin[k] > t.aabbMax[k] || bvhMin[k] > bvhMax[k] ||
        (triangleCount > 0 && !(quantization[k] > 0)))
      return nullptr;
  t.vertices.resize(size_t(vertexCount) * 3);
  for (float &v : t.vertices) {
    v = r.F32();
    if (!(std::fabs(v) <= TREE_MAX_COORDINATE)) return nullptr;
  }
  t.indices.resize(size_t(triangleCount) * 3);
  t.attributes.resize(triangleCount);
  for (uint32_t i = 0; i < triangleCount; i++) {
    for (int k = 0; k < 3; k++) {
      uint32_t index = r.U32();
      if (index >= vertexCount) return nullptr;
      t.indices[3 * size_t(i) + k] = int(index);
    }
    t.attributes[i] = r.I32();
    const int *tri = &t.indices[3 * size_t(i)];
    if (!TriangleHasArea(&t.vertices[3 * size_t(tri[0])], &t.vertices[3 * size_t(tri[1])],
                         &t.vertices[3 * size_t(tri[2])]))
      return nullptr;
  }
  auto inTree = [&](int32_t leaf) {
    uint32_t part = uint32_t(leaf) >> TREE_PART_BITS, index = uint32_t(leaf) & (TREE_PART_SIZE - 1);
    return uint64_t(part) * TREE_PART_SIZE + index < triangleCount;
  };
  std::vector<btQuantizedBvhNode> nodes(nodeCount);
  for (uint32_t i = 0; i < nodeCount; i++) {
    btQuantizedBvhNode &n = nodes[i];
    for (int k = 0; k < 3; k++) n.m_quantizedAabbMin[k] = r.U16();
    for (int k = 0; k < 3; k++) n.m_quantizedAabbMax[k] = r.U16();
    int32_t v = r.I32();
    // A leaf names a triangle; an inner node skips forward inside the tree.
    if (v >= 0 ? !inTree(v) : (v == INT32_MIN || uint64_t(i) + uint64_t(-int64_t(v)) > nodeCount))
      return nullptr;
    n.m_escapeIndexOrTriangleIndex = v;
  }
  t.edges = std::make_unique<btTriangleInfoMap>();
  for (uint32_t i = 0; i < edgeCount; i++) {
    int32_t key = r.I32();
    btTriangleInfo info;
    info.m_flags = r.I32();
    info.m_edgeV0V1Angle = r.F32();
    info.m_edgeV1V2Angle = r.F32();
    info.m_edgeV2V0Angle = r.F32();
    if (key < 0 || !inTree(key) || !std::isfinite(info.m_edgeV0V1Angle) ||
        !std::isfinite(info.m_edgeV1V2Angle) || !std::isfinite(info.m_edgeV2V0Angle))
      return nullptr;
    t.edges->insert(key, info);
  }
  TreeBuildStructures(t, false);
  if (triangleCount > 0) {
    t.bvh = std::make_unique<TreeBvh>();
    t.bvh->Adopt(bvhMin, bvhMax, quantization, nodes);
  }
  t.finished = true;
  auto *c = NewtonCreateTreeCollision(world, 0);
  c->tree = std::move(tree);
  c->shape = TreeShape(*c->tree, false);
  return c;
}
