// The car shell: SetControls per call, as the controls hand it a record every
// step (race running, ABS on and acting, four wheels in use, a body moving),
// with the allocations it makes counted (none expected); and a car's
// construction and teardown, with whether it meets its goal (under 20 us of
// the thread's processor time) printed beside it.
#include "engine/car/rcar.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vaska/params/psystem.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include "countingnew.h"
#include "threadclock.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void Quiet(const char *) {}

// A started engine as a car meets it: the parameter root its nodes hang
// under and the main settings' force-feedback damping the shipped settings
// carry (without it every car warns of a zero damping).
struct Engine {
  Engine() {
    qmsg_set_output(Quiet);
    RCTX->Reset();
    RCTX->flags |= RMF_STARTED;
    RCTX->race.state = RRACE_RUNNING;
    world = new PNewtonWorld(2);
    RCTX->newtonWorld = world;
    RCTX->parameterRoot = &root;
    settings.SetFloat("ini.ff_damping", 0.1f);
    settings.SetFlags(settings.GetFlags() & ~QInfo::MODIFIED); // never written
    RCTX->info = &settings;
  }
  ~Engine() {
    RCTX->Reset();
    delete world;
  }
  PNewtonWorld *world;
  PSystem root{"root", nullptr};
  QInfo settings{"bench-settings.ini", QInfo::NO_WARN_MISSING};
};

void SetControls(benchmark::State &state) {
  Engine engine;
  RCar car("bench", RCAR_ABS);
  car.wheelCount = 4;
  for (int i = 0; i < 4; i++) {
    car.susp[i]->position = DVector3(i % 2 ? -0.8f : 0.8f, 0.3f, i < 2 ? 1.2f : -1.3f);
    car.wheel[i]->suspension = car.susp[i];
    car.wheel[i]->rotV = i < 2 ? 40.0f : 44.0f + float(i);
  }
  car.absMaxVelocityRatio = 1.1f;
  car.absMinVelocityRatio = 1.0f;
  car.SetVelocity(DVector3(0, 0, 20));
  RCarControls c;
  c.Clear();
  int i = 0;
  const long before = benchAllocations;
  for (auto _ : state) {
    c.throttle = float(i & 15) / 15;
    c.brakes = float((i >> 4) & 15) / 15;
    car.SetControls(c);
    benchmark::DoNotOptimize(car.controls.brakes);
    i++;
  }
  state.counters["allocs/call"] = double(benchAllocations - before) / double(state.iterations());
}
BENCHMARK(SetControls);

void ConstructAndDestroy(benchmark::State &state) {
  Engine engine;
  const long before = benchAllocations;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    RCar *car = new RCar("bench", 0);
    benchmark::DoNotOptimize(car->telemetry);
    delete car;
  }
  const double n = double(state.iterations());
  const double us = (ThreadSeconds() - start) * 1e6 / n;
  state.counters["allocs/car"] = double(benchAllocations - before) / n;
  state.counters["cpu_us/car"] = us;
  char label[48];
  snprintf(label, sizeof label, "goal < 20 us: %s", us < 20 ? "met" : "MISSED");
  state.SetLabel(label);
}
BENCHMARK(ConstructAndDestroy)->Unit(benchmark::kMicrosecond);

} // namespace
