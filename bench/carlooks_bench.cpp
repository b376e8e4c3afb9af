// A car's per-frame work: PostStep with its sounds, graphics and wheels, for
// 1 and 10 shipped coupes driving on a flat road (a step between frames, not
// timed); reported per car-frame, with the allocations it makes (none
// expected).
#include "engine/car/rbody.h"
#include "engine/car/tests/drive.h"
#include "vendax/core/log.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

namespace {

void Quiet(const char *) {}

void CarFrames(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  Drive::Options options;
  options.cars = int(state.range(0));
  Drive drive(options);
  int t = 0;
  long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < options.cars; i++) {
      const int phase = (t * 16 + 700 * i) % 4000;
      drive.driver[i].throttle = phase < 2500 ? 1.0f : 0.0f;
    }
    drive.Step();
    state.ResumeTiming();
    const long before = benchAllocations;
    drive.PostStep();
    allocations += benchAllocations - before;
    benchmark::DoNotOptimize(drive.car[0]->body->position);
    t++;
  }
  const double frames = double(state.iterations()) * options.cars;
  state.counters["us/car-frame"] =
      benchmark::Counter(frames / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(CarFrames)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

} // namespace
