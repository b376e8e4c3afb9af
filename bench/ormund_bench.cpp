// Optimising one 60,000-vertex object whose triangles each have their own
// three vertices (a 100 x 100 quad grid), beside meshoptimizer's vertex
// remap plus vertex-fetch ordering of the same interleaved mesh.
#include "kzm/dof/dgeodeoptimize.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"

#include "threadclock.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int GRID = 100;
constexpr int VERTICES = GRID * GRID * 6;

struct Vertex {
  float p[3], t[2], n[3];
};

// The corners of every triangle, each its own vertex.
std::vector<Vertex> Soup() {
  std::vector<Vertex> v;
  v.reserve(VERTICES);
  int corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (int y = 0; y < GRID; y++)
    for (int x = 0; x < GRID; x++)
      for (auto &c : corners) {
        float px = float(x + c[0]), pz = float(y + c[1]);
        v.push_back({{px, std::sin(px * 0.1f) * std::cos(pz * 0.1f), pz},
                     {px / GRID, pz / GRID},
                     {0, 1, 0}});
      }
  return v;
}

std::unique_ptr<DGeode> Model(const std::vector<Vertex> &soup) {
  auto g = std::make_unique<DGeode>("bench.dof");
  auto *m = new DMaterial();
  m->SetName("grass");
  g->AddMaterial(m);
  auto *b = new DGeob(g.get());
  b->SetVertexCount(VERTICES);
  b->positions.resize(size_t(VERTICES) * 3);
  b->texCoords.resize(size_t(VERTICES) * 2);
  b->normals.resize(size_t(VERTICES) * 3);
  for (int i = 0; i < VERTICES; i++) {
    for (int c = 0; c < 3; c++)
      b->positions[3 * i + c] = soup[i].p[c], b->normals[3 * i + c] = soup[i].n[c];
    for (int c = 0; c < 2; c++) b->texCoords[2 * i + c] = soup[i].t[c];
    b->indices.push_back(uint16_t(i));
  }
  b->burstCount[0] = 3 * VERTICES;
  b->burstVperP[0] = 3;
  b->bursts = 1;
  g->AddGeob(b);
  return g;
}

void quiet(const char *) {}

// Warnings and messages off while it lives; the optimiser's trace lines go
// to the log file and standard error.
struct Quiet {
  int dbgFlags = qdbg_get_flags();
  Quiet() {
    qwarn_set_output(&quiet);
    qmsg_set_output(&quiet);
    qdbg_set_flags(dbgFlags & ~QDBG_ON);
  }
  ~Quiet() { qdbg_set_flags(dbgFlags); }
};

void BM_DGeodeOptimize(benchmark::State &state) {
  Quiet quietHere;
  std::vector<Vertex> soup = Soup();
  int left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = Model(soup);
    state.ResumeTiming();
    DGeodeOptimize(model.get());
    left = model->GetGeob(0)->GetVertexCount();
  }
  state.counters["vertices_left"] = left;
}
BENCHMARK(BM_DGeodeOptimize)->Unit(benchmark::kMillisecond);

// The vertices meshoptimizer leaves.
size_t Meshoptimize(const std::vector<Vertex> &soup, const std::vector<unsigned> &indices) {
  std::vector<unsigned> remap(VERTICES), ind(VERTICES);
  size_t left = meshopt_generateVertexRemap(remap.data(), indices.data(), VERTICES, soup.data(),
                                            VERTICES, sizeof(Vertex));
  std::vector<Vertex> verts(left);
  meshopt_remapIndexBuffer(ind.data(), indices.data(), VERTICES, remap.data());
  meshopt_remapVertexBuffer(verts.data(), soup.data(), VERTICES, sizeof(Vertex), remap.data());
  meshopt_optimizeVertexFetch(verts.data(), ind.data(), VERTICES, verts.data(), left,
                              sizeof(Vertex));
  benchmark::DoNotOptimize(verts.data());
  return left;
}

std::vector<unsigned> SoupIndices() {
  std::vector<unsigned> indices(VERTICES);
  for (int i = 0; i < VERTICES; i++) indices[i] = unsigned(i);
  return indices;
}

void BM_Meshoptimizer(benchmark::State &state) {
  std::vector<Vertex> soup = Soup();
  std::vector<unsigned> indices = SoupIndices();
  size_t left = 0;
  for (auto _ : state) left = Meshoptimize(soup, indices);
  state.counters["vertices_left"] = double(left);
}
BENCHMARK(BM_Meshoptimizer)->Unit(benchmark::kMillisecond);

// Both in one run, each optimisation timed on its own in the thread's
// processor time (the model is made outside it): the time is ours,
// "ours/meshopt" the ratio of the sums.
void BM_OursVsMeshoptimizer(benchmark::State &state) {
  Quiet quietHere;
  std::vector<Vertex> soup = Soup();
  std::vector<unsigned> indices = SoupIndices();
  double ours = 0, peer = 0;
  int left = 0;
  size_t peerLeft = 0;
  for (auto _ : state) {
    auto model = Model(soup);
    const double t0 = ThreadSeconds();
    DGeodeOptimize(model.get());
    const double t1 = ThreadSeconds();
    peerLeft = Meshoptimize(soup, indices);
    const double t2 = ThreadSeconds();
    left = model->GetGeob(0)->GetVertexCount();
    ours += t1 - t0;
    peer += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  if (size_t(left) != peerLeft) state.SkipWithError("the two left different vertex counts");
  state.counters["meshopt_ms"] = peer * 1e3 / double(state.iterations());
  state.counters["ours/meshopt"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_OursVsMeshoptimizer)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
