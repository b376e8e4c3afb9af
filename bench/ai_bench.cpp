// The AI drivers on the shipped oval with 20 shipped coupes driven by the AI
// in a running session, through the headless host (needs a display:
// xvfb-run).
//   - AIPass: one driver's pass (Update and its control output), us/pass;
//   - AIRealTime: whole engine frames of 10 ms; "x real time" is simulated
//     seconds per second of the machine (goal: 10 or more on one core).
// Run it on the cores kept for measuring (taskset -c 0).
#include "engine/testing/rpassingviews.h"
#include "engine/car/rcar.h"
#include "engine/car/rrobotbase.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/race/rrace.h"
#include "vendax/core/log.h"

#include "benchoval.h"
#include "countingnew.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int CARS = 20;

void Quiet(const char *) {}

// The engine with the oval and CARS AI coupes on the grid, racing.
std::unique_ptr<RTestHost> StartAI(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  auto host = std::make_unique<RTestHost>();
  if (!StartOvalWithCoupes(
          state, *host,
          "ai.pid_accelerate.proportional=-0.5\nai.pid_steering.proportional=15\n"
          "assist.auto_shift=1\nassist.auto_clutch=1\nlimits.max_sim_time_per_frame=1000\n",
          CARS, 1, RMF_NO_CONTROLLERS))
    return nullptr;
  RManager *m = host->GetManager();
  PutCoupesOnTheGrid(m);
  for (int i = 0; i < CARS; i++) m->scene->GetCar(i)->EnableAI();
  m->StartRaceEvent();
  m->race->OnRaceStarted();
  static RConsoleTo quiet(&Quiet); // over the manager's, which stay
  RCTX->Install(&quiet);
  m->Pause(false);
  host->RunFor(2000, 10); // off the grid
  return host;
}

void AIPass(benchmark::State &state) {
  auto host = StartAI(state);
  if (!host) return;
  long passes = 0, allocations = 0;
  for (auto _ : state) {
    for (int i = 0; i < CARS; i++) {
      RRobotBase *robot = RCTX->GetCar(i)->robot;
      const long before = benchAllocations;
      robot->Update();
      robot->Output();
      allocations += benchAllocations - before;
      passes++;
    }
  }
  state.counters["us/pass"] = benchmark::Counter(
      double(passes) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/pass"] = passes ? double(allocations) / double(passes) : 0;
  host.reset();
}
BENCHMARK(AIPass)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void AIRealTime(benchmark::State &state) {
  auto host = StartAI(state);
  if (!host) return;
  double simulated = 0;
  for (auto _ : state) {
    host->RunFor(1000, 10);
    simulated += 1.0;
  }
  state.counters["x real time"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  host.reset();
}
BENCHMARK(AIRealTime)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace
