// The wheels' share of a car step on the car tests' wheel rig: for each of
// four wheels the contact and load, slips, tyre forces, brake and rolling
// torques, jacking, spin and the implicit vertical step, with the
// suspensions' forces between. The rig's flat ground answers the surface
// query in a few nanoseconds; SurfaceQueryOnly measures that share so it can
// be taken off. Driven through a speed, slide and brake pattern so no branch
// is always taken; allocations are counted (none expected).
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/car/tests/wheelrig.h"
#include "engine/core/rcontext.h"
#include "vendax/core/log.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

namespace {

void Quiet(const char *) {}

void Drive(WheelRig &rig, int t) {
  const int phase = t % 4000;
  const float speed = phase < 2000 ? 0.02f * float(phase) : 40 - 0.01f * float(phase - 2000);
  const float slide = phase % 1000 < 500 ? 0.5f : -1.5f;
  rig.SetVelocity(DVector3(slide, 0, speed));
  rig.car->controls.brakes = phase > 3000 ? 1.0f : 0.0f;
  rig.car->wheel[0]->SetSteer(phase % 1500 < 700 ? 0.05f : -0.1f);
}

void WheelStep(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  WheelRig rig;
  rig.GroundAt(0, 0.02f);
  int t = 0;
  const long before = benchAllocations;
  for (auto _ : state) {
    if (t % 16 == 0) Drive(rig, t);
    rig.Step();
    benchmark::DoNotOptimize(rig.car->wheel[0]->force);
    t++;
  }
  const int wheels = rig.car->wheelCount;
  state.counters["allocs/step"] = double(benchAllocations - before) / double(state.iterations());
  state.counters["per wheel"] = benchmark::Counter(
      double(wheels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(WheelStep);

// The four surface queries of a step alone, through the same hook.
void SurfaceQueryOnly(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  WheelRig rig;
  rig.GroundAt(0, 0.02f);
  RSurfaceInfo info;
  const DVector3 down(0, -2, 0);
  for (auto _ : state) {
    for (int i = 0; i < rig.car->wheelCount; i++) {
      RWheel *w = rig.car->wheel[i];
      RCTX->QuerySurface(w->contactPointWorld + DVector3(0, 1, 0), down, &info);
      benchmark::DoNotOptimize(info.position);
    }
  }
  state.counters["per wheel"] = benchmark::Counter(double(rig.car->wheelCount),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(SurfaceQueryOnly);

} // namespace
