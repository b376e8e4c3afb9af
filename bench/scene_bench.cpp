// The scene's 1 ms step with 1, 10 and 50 shipped coupes on the shipped oval,
// through the headless host (needs a display: xvfb-run): each step the
// drivers' inputs (a throttle, brake and steering pattern, so no branch is
// always taken), then RPhysics::Step (the cars around each car, every car's
// step, the world's update, every car's post-integration with the trigger
// lines, the sub-rates), and the frame's post-step every 16 steps.
//   - real time: simulated seconds per CPU second (goal: 50 cars at 4x);
//   - allocs/step: heap allocations inside the steps (none expected).
// Run it on the cores kept for measuring (taskset -c 0-1).
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rtime.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rtrack.h"
#include "vendax/core/log.h"

#include "benchoval.h"
#include "countingnew.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int STEPS_PER_ROUND = 1000; // one simulated second
constexpr int FRAME_STEPS = 16;

void Quiet(const char *) {}

void Pattern(RCarControls &d, int t, int i) {
  const int phase = (t + 700 * i) % 8000;
  d.throttle = phase < 5000 ? 0.4f + float(phase) / 20000 : 0;
  d.brakes = phase >= 6000 ? 0.7f : 0;
  d.steer = phase >= 3000 && phase < 5000 ? 30.0f : 0;
}

void SceneSteps(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  const int n = int(state.range(0));
  auto host = std::make_unique<RTestHost>();
  if (!StartOvalWithCoupes(state, *host, "dbg_car.max_force=20000\n", n)) return;
  RManager *m = host->GetManager();
  PutCoupesTwoAbreast(m);
  RScene *scene = m->scene;
  RCarControls controls;
  controls.Clear();
  int t = 0;
  long allocations = 0;
  for (auto _ : state) {
    for (int s = 0; s < STEPS_PER_ROUND; s++, t++) {
      for (int i = 0; i < n; i++) {
        Pattern(controls, t, i);
        scene->GetCar(i)->SetControls(controls);
      }
      const long before = benchAllocations;
      m->physics->Step();
      allocations += benchAllocations - before;
      if (t % FRAME_STEPS == 0) m->physics->PostStep();
    }
    benchmark::DoNotOptimize(scene->GetCar(0)->body->position);
  }
  const double steps = double(state.iterations()) * STEPS_PER_ROUND;
  state.counters["real time"] = benchmark::Counter(steps / 1000, benchmark::Counter::kIsRate);
  state.counters["us/car-step"] = benchmark::Counter(
      steps * n / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/step"] = double(allocations) / steps;
  host.reset();
}
BENCHMARK(SceneSteps)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
