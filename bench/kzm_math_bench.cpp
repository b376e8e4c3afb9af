// The 3D maths beside its peers: matrix products and slerp beside GLM, the
// polygon box tree beside Bullet's dynamic AABB tree (btDbvt) on a
// million-triangle terrain.
#include "kzm/math/aabbtree.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dquaternion.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <algorithm>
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
    const DVector3 &a = verts[tris[3 * t]], &b = verts[tris[3 * t + 1]], &c = verts[tris[3 * t + 2]];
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

void BM_AABBTreeQuery(benchmark::State &state) {
  const Terrain &t = TheTerrain();
  static AABBTree *tree = [&] {
    auto *tr = new AABBTree;
    FillTree(*tr, t);
    tr->Build();
    return tr;
  }();
  std::vector<DBox> boxes = QueryBoxes();
  int64_t hits = 0;
  for (auto _ : state)
    for (const DBox &b : boxes) tree->Query(b, [&](AABBPoly *) { return ++hits, true; });
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
  state.counters["hits/query"] =
      double(hits) / double(state.iterations()) / double(boxes.size());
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
  benchmark::DoNotOptimize(hits.hits);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
  state.counters["hits/query"] =
      double(hits.hits) / double(state.iterations()) / double(boxes.size());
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
BENCHMARK(BM_AABBTreeWorstCaseChain100k)->Unit(benchmark::kMillisecond)->Iterations(1);
