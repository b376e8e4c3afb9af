// The race's work of one frame (RRace::Update: the places by race distance,
// the assists of the focus car, the state machine's step, the return to the
// start) with 1, 10 and 50 shipped coupes in a running session on the
// shipped oval, through the headless host (needs a display: xvfb-run). The
// cars' race distances change every frame, so the order changes too.
//   - us/frame: the race's time of one frame;
//   - allocs/frame: heap allocations in it (none expected).
// Run it on the cores kept for measuring (taskset -c 0-1).
#include "engine/testing/rpassingviews.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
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

constexpr int FRAMES_PER_ROUND = 1000;

void Quiet(const char *) {}

void RaceUpdate(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  const int n = int(state.range(0));
  auto host = std::make_unique<RTestHost>();
  if (!StartOvalWithCoupes(
          state, *host, "assist.time_allowed_offroad=10000\nassist.time_allowed_novelocity=20000\n",
          n, 1, RMF_NO_CONTROLLERS))
    return;
  RManager *m = host->GetManager();
  PutCoupesOnTheGrid(m);
  RRace *race = m->race;
  m->StartRaceEvent();
  race->OnRaceStarted();
  static RConsoleTo quiet(&Quiet); // over the manager's, which stay
  RCTX->Install(&quiet);
  int frame = 0;
  long allocations = 0;
  for (auto _ : state) {
    for (int f = 0; f < FRAMES_PER_ROUND; f++, frame++) {
      // Every car 20 m/s, some faster, so they overtake each other.
      for (int i = 0; i < n; i++)
        RCTX->GetCar(i)->telemetry->longDistance = float((frame * (20 + i % 7)) % 5000) * 0.01f;
      const long before = benchAllocations;
      race->Update();
      allocations += benchAllocations - before;
    }
    benchmark::DoNotOptimize(race->GetDistanceOrder()[0]);
  }
  const double frames = double(state.iterations()) * FRAMES_PER_ROUND;
  state.counters["us/frame"] =
      benchmark::Counter(frames / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/frame"] = double(allocations) / frames;
  host.reset();
}
BENCHMARK(RaceUpdate)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
