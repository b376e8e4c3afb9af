// The whole-physics bridge per 1 ms step: the input block filled, the
// plug-in's Step (the tests' straight-line library, loaded as a car loads
// one), and the output checked and converted; then the same with the
// output written into the car, as the car's step runs it. Allocations are
// counted (none expected).
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rplugin.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

namespace {

void Quiet(const char *) {}

struct Bench {
  Bench() {
    qmsg_set_output(Quiet);
    RCTX->Reset();
    RCTX->flags |= RMF_STARTED;
    world = new PNewtonWorld(2);
    RCTX->newtonWorld = world;
    car = new RCar("bench", 0);
    car->wheelCount = 4;
    for (int i = 0; i < 4; i++) {
      car->susp[i]->position = DVector3(i % 2 ? -0.8f : 0.8f, 0.3f, i < 2 ? 1.2f : -1.3f);
      car->wheel[i]->suspension = car->susp[i];
      if (i < 2) car->wheel[i]->flags |= RWheel::STEERING;
    }
    plugin = new RPhysicsPlugin(VELKOR_BRIDGE_PLUGIN);
    car->physicsPlugin = plugin; // the car deletes it
    car->extPhysics->SetSpare(20, 20);
  }
  ~Bench() {
    delete car;
    RCTX->Reset();
    delete world;
  }
  PNewtonWorld *world;
  RCar *car;
  RPhysicsPlugin *plugin;
};

void FillStepApply(benchmark::State &state) {
  Bench b;
  if (!b.plugin->IsOK()) {
    state.SkipWithError("the bench plug-in did not load");
    return;
  }
  RInternalPhysics &x = *b.car->extPhysics;
  const long before = benchAllocations;
  for (auto _ : state) {
    x.FillInput(&x.input);
    b.plugin->Step(&x.input, &x.output);
    benchmark::DoNotOptimize(x.ApplyOutput(&x.output));
  }
  state.counters["allocs/step"] = double(benchAllocations - before) / double(state.iterations());
}
BENCHMARK(FillStepApply);

void PluginCarStep(benchmark::State &state) {
  Bench b;
  if (!b.plugin->IsOK()) {
    state.SkipWithError("the bench plug-in did not load");
    return;
  }
  const long before = benchAllocations;
  for (auto _ : state) {
    b.car->StepPhysicsPlugin();
    benchmark::DoNotOptimize(b.car->body->position);
  }
  state.counters["allocs/step"] = double(benchAllocations - before) / double(state.iterations());
}
BENCHMARK(PluginCarStep);

} // namespace
