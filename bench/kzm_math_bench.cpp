// The 3D maths beside its peers: matrix products and slerp beside GLM, the
// polygon box tree beside Bullet's dynamic AABB tree (btDbvt) and its
// quantized static mesh tree (btOptimizedBvh, the one the rigid-body layer
// keeps a track in) on a million-triangle terrain: box queries, and wheel
// contact rays. Our tree answers a ray as a thin box around it; its like-for-
// like peer is the same box through Bullet's tree (with the ratio printed in
// one run); Bullet's ray traversal and whole raycast are shown beside them.
#include "kzm/math/aabbtree.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dquaternion.h"

#include "threadclock.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int N_MATRICES = 1024;

std::vector<DMatrix4> RandomMatrices() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> a(-3, 3);
  std::vector<DMatrix4> v(N_MATRICES);
  for (DMatrix4 &m : v) {
    m.FromEuler(a(rng), a(rng), a(rng));
    m.AddTranslation({a(rng), a(rng), a(rng)});
  }
  return v;
}

void BM_DMatrix4Multiply(benchmark::State &state) {
  std::vector<DMatrix4> in = RandomMatrices(), out(N_MATRICES);
  for (auto _ : state) {
    for (int i = 0; i < N_MATRICES; i++) in[i].Multiply(out[i], in[(i + 1) % N_MATRICES]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * N_MATRICES);
}

void BM_GlmMat4Multiply(benchmark::State &state) {
  std::vector<DMatrix4> src = RandomMatrices();
  std::vector<glm::mat4> in(N_MATRICES), out(N_MATRICES);
  for (int i = 0; i < N_MATRICES; i++)
    for (int k = 0; k < 16; k++) (&in[i][0][0])[k] = src[i].m[k];
  for (auto _ : state) {
    for (int i = 0; i < N_MATRICES; i++) out[i] = in[i] * in[(i + 1) % N_MATRICES];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * N_MATRICES);
}

std::vector<DQuaternion> RandomQuats() {
  std::mt19937 rng(2);
  std::normal_distribution<float> n(0, 1);
  std::vector<DQuaternion> v(N_MATRICES);
  for (DQuaternion &q : v) {
    glm::quat g = glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
    q = DQuaternion(g.w, g.x, g.y, g.z);
  }
  return v;
}

void BM_DQuaternionSlerp(benchmark::State &state) {
  std::vector<DQuaternion> in = RandomQuats(), out(N_MATRICES);
  for (auto _ : state) {
    for (int i = 0; i < N_MATRICES; i++)
      in[i].Slerp(in[(i + 1) % N_MATRICES], float(i & 15) / 16, out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * N_MATRICES);
}

void BM_GlmSlerp(benchmark::State &state) {
  std::vector<DQuaternion> src = RandomQuats();
  std::vector<glm::quat> in(N_MATRICES), out(N_MATRICES);
  for (int i = 0; i < N_MATRICES; i++) in[i] = glm::quat(src[i].w, src[i].x, src[i].y, src[i].z);
  for (auto _ : state) {
    for (int i = 0; i < N_MATRICES; i++)
      out[i] = glm::slerp(in[i], in[(i + 1) % N_MATRICES], float(i & 15) / 16);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * N_MATRICES);
}

// A rolling terrain of 1000 x 500 quads: 1,000,000 triangles, one metre
// apart, like a track's collision mesh.
struct Terrain {
  static constexpr int W = 1000, H = 500;
  std::vector<DVector3> verts;
  std::vector<int> tris; // three vertex indices each

  Terrain() {
    for (int z = 0; z <= H; z++)
      for (int x = 0; x <= W; x++)
        verts.emplace_back(float(x), 3 * std::sin(x * 0.05f) * std::cos(z * 0.07f), float(z));
    for (int z = 0; z < H; z++)
      for (int x = 0; x < W; x++) {
        int a = z * (W + 1) + x, b = a + 1, c = a + W + 1, d = c + 1;
        tris.insert(tris.end(), {a, b, c, b, d, c});
      }
  }
  int Count() const { return int(tris.size() / 3); }
  DBox TriBox(int t) const {
    const DVector3 &a = verts[tris[3 * t]], &b = verts[tris[3 * t + 1]],
                   &c = verts[tris[3 * t + 2]];
    return DBox({std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
                {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})});
  }
};

const Terrain &TheTerrain() {
  static Terrain t;
  return t;
}

// Surface queries as the track makes them: a short segment down through a
// point on the terrain.
std::vector<DBox> QueryBoxes() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> x(0, Terrain::W), z(0, Terrain::H);
  std::vector<DBox> boxes(4096);
  for (DBox &b : boxes) b.SetFromSegment({x(rng), 5, z(rng)}, {0.3f, -1, 0.2f}, 10);
  return boxes;
}

void FillTree(AABBTree &tree, const Terrain &t) {
  for (int i = 0; i < t.Count(); i++)
    tree.AddPoly(new AABBPoly(&t.verts[t.tris[3 * i]], &t.verts[t.tris[3 * i + 1]],
                              &t.verts[t.tris[3 * i + 2]]));
}

// In random order: inserted in grid order btDbvt degenerates (tens of
// seconds for the million).
void FillDbvt(btDbvt &dbvt, const Terrain &t) {
  std::vector<int> order(size_t(t.Count()));
  for (int i = 0; i < t.Count(); i++) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(4));
  for (int i : order) {
    DBox b = t.TriBox(i);
    btDbvtVolume v = btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z),
                                          btVector3(b.max.x, b.max.y, b.max.z));
    dbvt.insert(v, reinterpret_cast<void *>(intptr_t(i)));
  }
}

void BM_AABBTreeBuild1M(benchmark::State &state) {
  const Terrain &t = TheTerrain();
  for (auto _ : state) {
    AABBTree tree;
    FillTree(tree, t);
    tree.Build();
    benchmark::DoNotOptimize(tree.GetRoot());
    state.PauseTiming();
    tree.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * t.Count());
}

// Arg 1: rebuilt top-down after the inserts, as the query benchmark uses it.
void BM_BtDbvtBuild1M(benchmark::State &state) {
  const Terrain &t = TheTerrain();
  for (auto _ : state) {
    btDbvt dbvt;
    FillDbvt(dbvt, t);
    if (state.range(0)) dbvt.optimizeTopDown();
    benchmark::DoNotOptimize(dbvt.m_root);
    state.PauseTiming();
    dbvt.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * t.Count());
}

AABBTree *TheTree() {
  static AABBTree *tree = [] {
    auto *t = new AABBTree;
    FillTree(*t, TheTerrain());
    t->Build();
    return t;
  }();
  return tree;
}

void BM_AABBTreeQuery(benchmark::State &state) {
  AABBTree *tree = TheTree();
  std::vector<DBox> boxes = QueryBoxes();
  int64_t hits = 0;
  for (auto _ : state)
    for (const DBox &b : boxes) tree->Query(b, [&](AABBPoly *) { return ++hits, true; });
  // The counters are not handed to DoNotOptimize: with g++ 12 at -O3 its
  // two-way "+m,r" operand on a counter kept in a register reads back the
  // stack slot the loop never wrote (hundreds of millions of hits a query).
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
  state.counters["hits/query"] = double(hits) / double(state.iterations()) / double(boxes.size());
}

struct CountHits : btDbvt::ICollide {
  int64_t hits = 0;
  void Process(const btDbvtNode *) override { hits++; }
};

void BM_BtDbvtQuery(benchmark::State &state) {
  const Terrain &t = TheTerrain();
  static btDbvt *dbvt = [&] {
    auto *d = new btDbvt;
    FillDbvt(*d, t);
    d->optimizeTopDown();
    return d;
  }();
  std::vector<DBox> boxes = QueryBoxes();
  CountHits hits;
  for (auto _ : state)
    for (const DBox &b : boxes)
      dbvt->collideTV(dbvt->m_root,
                      btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z),
                                           btVector3(b.max.x, b.max.y, b.max.z)),
                      hits);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
  state.counters["hits/query"] =
      double(hits.hits) / double(state.iterations()) / double(boxes.size());
}

// The terrain in Bullet's static mesh tree, quantized, as the rigid-body
// layer builds a track's.
struct StaticMesh {
  btTriangleIndexVertexArray mesh;
  btOptimizedBvh bvh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  explicit StaticMesh(const Terrain &t)
      : mesh(t.Count(), const_cast<int *>(t.tris.data()), 3 * sizeof(int), int(t.verts.size()),
             const_cast<float *>(&t.verts[0].x), sizeof(DVector3)) {
    btVector3 lo(1e30f, 1e30f, 1e30f), hi = -lo;
    for (const DVector3 &v : t.verts) {
      lo.setMin(btVector3(v.x, v.y, v.z));
      hi.setMax(btVector3(v.x, v.y, v.z));
    }
    bvh.build(&mesh, true, lo, hi);
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true, lo, hi, false);
    shape->setOptimizedBvh(&bvh);
  }
};

const StaticMesh &TheStaticMesh() {
  static StaticMesh *m = new StaticMesh(TheTerrain());
  return *m;
}

struct CountNodes : btNodeOverlapCallback {
  int64_t hits = 0;
  void processNode(int, int) override { hits++; }
};

void BM_BtOptimizedBvhQuery(benchmark::State &state) {
  const StaticMesh &m = TheStaticMesh();
  std::vector<DBox> boxes = QueryBoxes();
  CountNodes hits;
  for (auto _ : state)
    for (const DBox &b : boxes)
      m.bvh.reportAabbOverlappingNodex(&hits, btVector3(b.min.x, b.min.y, b.min.z),
                                       btVector3(b.max.x, b.max.y, b.max.z));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
  state.counters["hits/query"] =
      double(hits.hits) / double(state.iterations()) / double(boxes.size());
}

// Both box queries in one run, each pass over all the boxes timed on its
// own in the thread's processor time: the time is ours. Two ratios of the
// sums, "ours/bullet" where each side reads a corner of every triangle it
// finds, as a caller of either does (ours fetches a found polygon's vertices
// before handing it over; Bullet hands over a number), and
// "count_ours/bullet" where each side only counts what it finds.
struct CornerHeights : btNodeOverlapCallback {
  const Terrain &terrain;
  double sum = 0;
  int64_t hits = 0;
  explicit CornerHeights(const Terrain &t) : terrain(t) {}
  void processNode(int, int tri) override {
    sum += terrain.verts[size_t(terrain.tris[3 * size_t(tri)])].y;
    hits++;
  }
};

void BM_BoxQueryOursVsBullet(benchmark::State &state) {
  AABBTree *tree = TheTree();
  const StaticMesh &m = TheStaticMesh();
  std::vector<DBox> boxes = QueryBoxes();
  CornerHeights bulletFound(TheTerrain());
  CountNodes bulletCounted;
  double oursSum = 0;
  int64_t oursHits = 0, oursCounted = 0;
  double ours = 0, bullet = 0, oursCount = 0, bulletCount = 0;
  auto bulletPass = [&](btNodeOverlapCallback *found) {
    for (const DBox &b : boxes)
      m.bvh.reportAabbOverlappingNodex(found, btVector3(b.min.x, b.min.y, b.min.z),
                                       btVector3(b.max.x, b.max.y, b.max.z));
  };
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (const DBox &b : boxes)
      tree->Query(b, [&](AABBPoly *p) { return oursSum += p->v[0]->y, ++oursHits, true; });
    const double t1 = ThreadSeconds();
    bulletPass(&bulletFound);
    const double t2 = ThreadSeconds();
    for (const DBox &b : boxes) tree->Query(b, [&](AABBPoly *) { return ++oursCounted, true; });
    const double t3 = ThreadSeconds();
    bulletPass(&bulletCounted);
    const double t4 = ThreadSeconds();
    ours += t1 - t0;
    bullet += t2 - t1;
    oursCount += t3 - t2;
    bulletCount += t4 - t3;
    state.SetIterationTime(t1 - t0);
  }
  benchmark::DoNotOptimize(oursSum);
  benchmark::DoNotOptimize(bulletFound.sum);
  const double queries = double(state.iterations()) * double(boxes.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
  state.counters["hits/query"] = double(oursHits) / queries;
  state.counters["bullet_hits/query"] = double(bulletFound.hits) / queries;
  state.counters["count_hits/query"] = double(oursCounted) / queries;
  state.counters["count_bullet_hits/query"] = double(bulletCounted.hits) / queries;
  state.counters["bullet_ms"] = bullet * 1e3 / double(state.iterations());
  state.counters["ours/bullet"] = bullet > 0 ? ours / bullet : 0;
  state.counters["count_ours/bullet"] = bulletCount > 0 ? oursCount / bulletCount : 0;
}

// Wheel contact rays: 10 m straight down from above the terrain, each
// wanting its nearest triangle. Both trees hand their candidates to the
// same triangle test (Moeller-Trumbore); "hit" counts the rays that found one.
constexpr float RAY_LENGTH = 10;
std::vector<DVector3> RayStarts() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> x(0, Terrain::W), z(0, Terrain::H);
  std::vector<DVector3> starts(4096);
  for (DVector3 &p : starts) p = DVector3(x(rng), 5, z(rng));
  return starts;
}

struct NearestDown {
  const DVector3 &from;
  float t = RAY_LENGTH;
  void Triangle(const DVector3 &a, const DVector3 &b, const DVector3 &c) {
    const DVector3 d(0, -1, 0), e1 = b - a, e2 = c - a;
    DVector3 p;
    p.Cross(d, e2);
    float det = e1.Dot(p);
    if (std::fabs(det) < 1e-12f) return;
    float inv = 1 / det;
    DVector3 s = from - a, q;
    float u = s.Dot(p) * inv;
    if (u < 0 || u > 1) return;
    q.Cross(s, e1);
    float v = d.Dot(q) * inv;
    if (v < 0 || u + v > 1) return;
    float h = e2.Dot(q) * inv;
    if (h >= 0 && h < t) t = h;
  }
};

// castOne(start) is true when the ray from start found a triangle.
template <class F> void Rays(benchmark::State &state, F castOne) {
  std::vector<DVector3> starts = RayStarts();
  int64_t hit = 0;
  for (auto _ : state)
    for (const DVector3 &p : starts) hit += castOne(p);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(starts.size()));
  state.counters["hit"] = double(hit) / double(state.iterations()) / double(starts.size());
}

// A millimetre around the ray, as the track's query takes it: a box without
// width overlaps nothing it only touches.
DBox ThinBox(const DVector3 &p) {
  const float m = 0.001f;
  return DBox({p.x - m, p.y - RAY_LENGTH - m, p.z - m}, {p.x + m, p.y + m, p.z + m});
}

bool OurThinBoxRay(AABBTree *tree, const DVector3 &p) {
  NearestDown ray{p};
  tree->Query(ThinBox(p), [&](AABBPoly *poly) {
    return ray.Triangle(*poly->v[0], *poly->v[1], *poly->v[2]), true;
  });
  return ray.t < RAY_LENGTH;
}

void BM_AABBTreeRay(benchmark::State &state) {
  AABBTree *tree = TheTree();
  Rays(state, [&](const DVector3 &p) { return OurThinBoxRay(tree, p); });
}

struct NearestDownNodes : btNodeOverlapCallback {
  const Terrain &terrain;
  NearestDown ray;
  NearestDownNodes(const Terrain &t, const DVector3 &from) : terrain(t), ray{from} {}
  void processNode(int, int tri) override {
    const int *i = &terrain.tris[3 * size_t(tri)];
    ray.Triangle(terrain.verts[size_t(i[0])], terrain.verts[size_t(i[1])],
                 terrain.verts[size_t(i[2])]);
  }
};

// The same thin box through Bullet's quantized tree: the like-for-like
// peer of ours (the ray traversal below is a different query).
bool BulletThinBoxRay(const StaticMesh &m, const DVector3 &p) {
  NearestDownNodes nodes(TheTerrain(), p);
  const DBox b = ThinBox(p);
  m.bvh.reportAabbOverlappingNodex(&nodes, btVector3(b.min.x, b.min.y, b.min.z),
                                   btVector3(b.max.x, b.max.y, b.max.z));
  return nodes.ray.t < RAY_LENGTH;
}

void BM_BtOptimizedBvhThinBoxRay(benchmark::State &state) {
  const StaticMesh &m = TheStaticMesh();
  Rays(state, [&](const DVector3 &p) { return BulletThinBoxRay(m, p); });
}

// Both thin-box rays in one run, each pass over all the starts timed on its
// own: the time is ours, "ours/bullet" the ratio of the sums.
void BM_ThinBoxRayOursVsBullet(benchmark::State &state) {
  AABBTree *tree = TheTree();
  const StaticMesh &m = TheStaticMesh();
  std::vector<DVector3> starts = RayStarts();
  double ours = 0, bullet = 0;
  int64_t oursHit = 0, bulletHit = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const DVector3 &p : starts) oursHit += OurThinBoxRay(tree, p);
    auto t1 = Clock::now();
    for (const DVector3 &p : starts) bulletHit += BulletThinBoxRay(m, p);
    auto t2 = Clock::now();
    const double o = std::chrono::duration<double>(t1 - t0).count();
    ours += o;
    bullet += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(o);
  }
  if (oursHit != bulletHit) state.SkipWithError("the two trees found different triangles");
  state.counters["bullet_ms"] = bullet * 1e3 / double(state.iterations());
  state.counters["ours/bullet"] = bullet > 0 ? ours / bullet : 0;
}

void BM_BtOptimizedBvhRay(benchmark::State &state) {
  const StaticMesh &m = TheStaticMesh();
  Rays(state, [&](const DVector3 &p) {
    NearestDownNodes nodes(TheTerrain(), p);
    m.bvh.reportRayOverlappingNodex(&nodes, btVector3(p.x, p.y, p.z),
                                    btVector3(p.x, p.y - RAY_LENGTH, p.z));
    return nodes.ray.t < RAY_LENGTH;
  });
}

// The whole of Bullet's own ray test on the shape, with its triangle test.
struct NearestBullet : btTriangleRaycastCallback {
  using btTriangleRaycastCallback::btTriangleRaycastCallback;
  btScalar reportHit(const btVector3 &, btScalar fraction, int, int) override { return fraction; }
};

void BM_BtBvhShapeRaycast(benchmark::State &state) {
  const StaticMesh &m = TheStaticMesh();
  Rays(state, [&](const DVector3 &p) {
    btVector3 from(p.x, p.y, p.z), to(p.x, p.y - RAY_LENGTH, p.z);
    NearestBullet cb(from, to);
    m.shape->performRaycast(&cb, from, to);
    return cb.m_hitFraction < 1;
  });
}

// Every split peels off one triangle: the build is quadratic in the chain,
// and must get through 100,000 levels without recursion.
void BM_AABBTreeWorstCaseChain100k(benchmark::State &state) {
  const int n = 100000;
  std::vector<DVector3> verts;
  for (int k = 0; k < n; k++) {
    float c = float(-k), e = float(n - k + 1);
    verts.insert(verts.end(), {{c - e, 0, 0}, {c + e, 0.1f, 0}, {c + 1.5f, 0, 0}});
  }
  for (auto _ : state) {
    AABBTree tree;
    for (int k = 0; k < n; k++)
      tree.AddPoly(new AABBPoly(&verts[3 * k], &verts[3 * k + 1], &verts[3 * k + 2]));
    tree.Build();
    int calls = 0;
    tree.Query(DBox({-1e7f, -1, -1}, {1e7f, 1, 1}), [&](AABBPoly *) { return ++calls, true; });
    state.counters["visited"] = calls;
  }
}

} // namespace

BENCHMARK(BM_DMatrix4Multiply);
BENCHMARK(BM_GlmMat4Multiply);
BENCHMARK(BM_DQuaternionSlerp);
BENCHMARK(BM_GlmSlerp);
BENCHMARK(BM_AABBTreeBuild1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BtDbvtBuild1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AABBTreeQuery);
BENCHMARK(BM_BtDbvtQuery);
BENCHMARK(BM_BtOptimizedBvhQuery);
BENCHMARK(BM_BoxQueryOursVsBullet)->UseManualTime();
BENCHMARK(BM_AABBTreeRay);
BENCHMARK(BM_BtOptimizedBvhThinBoxRay);
BENCHMARK(BM_ThinBoxRayOursVsBullet)->UseManualTime();
BENCHMARK(BM_BtOptimizedBvhRay);
BENCHMARK(BM_BtBvhShapeRaycast);
BENCHMARK(BM_AABBTreeWorstCaseChain100k)->Unit(benchmark::kMillisecond)->Iterations(1);
