// The physics materials: the contacts pass for one touching pair (a box
// sliding on a triangle floor, so every pass reaches the notification and
// the scratch): the world's update, with the manager's own callback timed
// inside it (ns/pair) and the allocations counted (none expected); and the
// frame's Update with 100 scratches, half of them ending each frame; and
// loading a materials file of many materials.
#include "engine/car/rphysmatmgr.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/rcontext.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/log.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

void Quiet(const char *) {}

struct Engine {
  Engine() {
    qmsg_set_output(Quiet);
    RCTX->Reset();
    world = new PNewtonWorld(2);
    RCTX->newtonWorld = world;
    materials = new RPhysMatMgr;
    RCTX->materials = materials;
    car = materials->AddMaterial("car");
    asphalt = materials->AddMaterial("asphalt");
  }
  ~Engine() {
    delete materials;
    RCTX->Reset();
    delete world;
  }
  PNewtonWorld *world;
  RPhysMatMgr *materials;
  int car, asphalt;
};

// The (car, asphalt) pair, scratching at any normal speed below 2 m/s.
RPhysMatPair *CarOnAsphalt(const Engine &engine) {
  RPhysMatPair *pair = new RPhysMatPair;
  pair->groupA = engine.car;
  pair->groupB = engine.asphalt;
  pair->scratchAngleThreshold = 2;
  return pair;
}

double callbackSeconds = 0;
int callbackPairs = 0;

void TimedContacts(NewtonJoint *joint, float timestep, int thread) {
  const auto start = std::chrono::steady_clock::now();
  RPhysMatMgr::OnContacts(joint, timestep, thread);
  callbackSeconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  callbackPairs++;
}

void ContactsPerPair(benchmark::State &state) {
  Engine engine;
  engine.materials->SetPair(CarOnAsphalt(engine));
  // The floor body stands in the default group, as the track does: the
  // world asks that pair, and the face attribute picks (car, asphalt).
  RPhysMatPair *floorPair = new RPhysMatPair;
  floorPair->groupA = engine.car;
  floorPair->contactsOverride = &TimedContacts;
  engine.materials->SetPair(floorPair);

  NewtonWorld *w = engine.world->GetNewtonWorld();
  NewtonCollision *tree = NewtonCreateTreeCollision(w, 0);
  NewtonTreeCollisionBeginBuild(tree);
  const float quad[2][9] = {{-1e4f, 0, -1e4f, -1e4f, 0, 1e4f, 1e4f, 0, 1e4f},
                            {-1e4f, 0, -1e4f, 1e4f, 0, 1e4f, 1e4f, 0, -1e4f}};
  for (const float *f : quad) NewtonTreeCollisionAddFace(tree, 3, f, 12, engine.asphalt);
  NewtonTreeCollisionEndBuild(tree, 0);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  NewtonBody *floor = NewtonCreateBody(w, tree, identity);
  NewtonReleaseCollision(w, tree);

  PRigidBody box(engine.world, "box");
  box.CreateBox(DVector3(1, 1, 1), nullptr);
  box.SetMass(100, 20, 20, 20);
  box.SetMaterialGroup(engine.car);
  box.SetContactCallback(
      [](int, RPhysMatContact *c, void *) { benchmark::DoNotOptimize(c->forceMagnitude); });
  box.SetPosition(DVector3(0, 0.499f, 0));
  NewtonUpdate(w, 0);

  callbackSeconds = 0;
  callbackPairs = 0;
  const long before = benchAllocations;
  for (auto _ : state) {
    // Sliding along and pressed down, so every step touches and is fast.
    box.SetPosition(DVector3(0, 0.499f, 0));
    box.SetVelocity(DVector3(5, -0.5f, 0));
    engine.world->Update(0.001f);
  }
  state.counters["ns/pair"] = callbackPairs ? callbackSeconds * 1e9 / callbackPairs : 0;
  state.counters["pairs/update"] = double(callbackPairs) / double(state.iterations());
  state.counters["allocs/update"] = double(benchAllocations - before) / double(state.iterations());
  NewtonDestroyBody(w, floor);
}
BENCHMARK(ContactsPerPair);

void UpdateWith100Scratches(benchmark::State &state) {
  Engine engine;
  RPhysMatPair *pair = CarOnAsphalt(engine);
  pair->scratch.producer = new RAudioProducer("bench.wav"); // silent without a sound system
  engine.materials->SetPair(pair);
  std::vector<int> keys(100);
  RPhysMatContact &c = engine.materials->contact;
  int frame = 0;
  const long before = benchAllocations;
  for (auto _ : state) {
    // This frame's contacts: all 100 on even frames, the first half on odd ones.
    const int n = frame % 2 ? 50 : 100;
    for (int i = 0; i < n; i++) {
      c = RPhysMatContact();
      c.pair = pair;
      c.fast = true;
      c.newScratchAllowed = true;
      c.forceMagnitude = 1000;
      c.relativeVelocity.Set(5, 0, 0);
      engine.materials->ProcessFastContact(reinterpret_cast<const NewtonContact *>(&keys[i]));
    }
    const auto start = std::chrono::steady_clock::now();
    engine.materials->Update();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    frame++;
  }
  state.counters["allocs/frame"] = double(benchAllocations - before) / double(state.iterations());
}
BENCHMARK(UpdateWith100Scratches)->UseManualTime();

// A materials file of n one-line materials and one pair block, loaded as a
// track load does; the cost must follow the pairs used, not n squared.
void LoadManyMaterials(benchmark::State &state) {
  const int n = int(state.range(0));
  char tmpl[] = "/tmp/physmat-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(dir + "/data/physics");
  {
    std::ofstream out(dir + "/data/physics/materials.ini");
    out << "materials\n{\n";
    for (int i = 0; i < n; i++) out << "  m" << i << "=1\n";
    out << "}\npair_m0&m1\n{\n  elasticity=0.2\n}\n";
  }
  std::filesystem::current_path(dir);
  {
    Engine engine;
    for (auto _ : state) {
      engine.materials->LoadMaterials();
      if (engine.materials->GetMaterialCount() != n + 1) state.SkipWithError("materials missing");
    }
  }
  std::filesystem::current_path(before);
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(LoadManyMaterials)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
