// Frustum box tests, and the world's sort by shader beside std::sort.
#include "kzm/render/dfrustum.h"
#include "kzm/render/dworld.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// The fixed seed gives both box tests the same 4096 boxes, so their times compare. Each corner
// lies within -200 to 200 in x and z but -20 to 20 in y, and the sizes are positive, so the second
// corner is above the first on every axis.
std::vector<DBox> RandomBoxes(int n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-200, 200), size(0.5f, 20);
  std::vector<DBox> boxes;
  for (int i = 0; i < n; i++) {
    DVector3 lo(pos(rng), pos(rng) / 10, pos(rng));
    boxes.emplace_back(lo, lo + DVector3(size(rng), size(rng), size(rng)));
  }
  return boxes;
}

DFrustum ViewFrustum() {
  DMatrix4 proj, view;
  proj.SetPerspective(60, 1.6f, 0.5f, 300);
  view.SetRotationY(0.7f);
  DFrustum f;
  DMatrix4 c;
  // The planes come from projection and view combined, which lets the benchmark pass its boxes to
  // the tests without transforming them first.
  c.SetProduct(proj, view);
  f.ExtractPlanes(c);
  return f;
}

// QUICK is fixed at compile time, so choosing the test costs nothing inside the loop. BoxTest
// counts a box as visible from 0 up; summing the answers keeps the calls from being optimized
// away.
template <bool QUICK> void BM_FrustumBox(benchmark::State &state) {
  const std::vector<DBox> boxes = RandomBoxes(4096);
  const DFrustum f = ViewFrustum();
  for (auto _ : state) {
    int visible = 0;
    for (const DBox &b : boxes) visible += QUICK ? f.BoxVisible(b) : f.BoxTest(b) >= 0;
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_FrustumBox<false>)->Name("DFrustum::BoxTest");
BENCHMARK(BM_FrustumBox<true>)->Name("DFrustum::BoxVisible");

// 10,000 entries over 300 shaders of varied sort keys, groups and blending,
// in random order.
struct SortFixture {
  SortFixture() {
    std::mt19937 rng(9);
    for (int i = 0; i < 300; i++) {
      auto s = std::make_unique<DShader>();
      // Eight keys, four groups and two blend modes make at most 64 combinations, so among 300
      // shaders many agree in all three.
      s->sortKey = int(rng() % 8) * 100;
      s->group = int(rng() % 4);
      s->layers[0].blendSrc = rng() % 3 ? GL_ONE : GL_SRC_ALPHA;
      shaders.push_back(std::move(s));
    }
    world = std::make_unique<DWorld>();
    for (int i = 0; i < 10000; i++) {
      auto *e = new DWorldEntry;
      // The entry only borrows the shader. The unique_ptrs in shaders keep it alive, and its
      // address holds when that vector grows.
      e->shader = shaders[rng() % shaders.size()].get();
      world->entries[size_t(i)] = e;
    }
    world->entryCount = 10000;
    start.assign(world->entries.begin(), world->entries.begin() + 10000);
  }
  // Sorting reorders world->entries in place, so without this copy a second pass would be timed on
  // sorted input.
  void Restart() { std::copy(start.begin(), start.end(), world->entries.begin()); }
  std::vector<std::unique_ptr<DShader>> shaders;
  std::unique_ptr<DWorld> world;
  std::vector<DWorldEntry *> start;
};

// Built on the first call and then shared by both sort benchmarks, so whoever sorts the world must
// call Restart first.
SortFixture &Fixture() {
  static SortFixture f;
  return f;
}

void BM_SortByShader(benchmark::State &state) {
  SortFixture &f = Fixture();
  for (auto _ : state) {
    f.Restart();
    f.world->SortByShader();
    benchmark::DoNotOptimize(f.world->entries[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_SortByShader)->Name("DWorld::SortByShader");

void BM_StdSort(benchmark::State &state) {
  SortFixture &f = Fixture();
  std::vector<DWorldEntry *> v;
  for (auto _ : state) {
    // Copying the 10,000 pointers is timed here just as Restart is in BM_SortByShader, which keeps
    // the two figures comparable.
    v = f.start;
    std::sort(v.begin(), v.end(), [](const DWorldEntry *a, const DWorldEntry *b) {
      // A positive Compare puts a first. Equal shaders give false both ways, as std::sort
      // requires.
      return a->shader->Compare(b->shader) > 0;
    });
    benchmark::DoNotOptimize(v[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 10000);

  // Both give the shaders' draw order: equal shaders at every position.
  f.Restart();
  f.world->SortByShader();
  // Compare is used instead of pointer equality because std::sort isn't stable: entries with equal
  // shaders may land in a different order.
  for (size_t i = 0; i < v.size(); i++)
    if (v[i]->shader->Compare(f.world->entries[i]->shader) != 0) {
      state.SkipWithError("SortByShader and std::sort differ");
      return;
    }
}
BENCHMARK(BM_StdSort)->Name("std::sort");

} // namespace
