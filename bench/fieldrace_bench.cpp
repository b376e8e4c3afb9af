// Fifty AI coupes race one lap of the shipped oval as a user starts a race
// (the shipped settings, the race entering its own cars, the shipped start,
// frames of 10 ms, no paint), from the start sequence until every car is
// in. "x real time" is simulated seconds per second of the machine (goal: 4
// or more on one core); "finished" counts the cars that finished.
// Run it on one core kept for measuring: taskset -c 0 bench/fieldrace_bench
#include "engine/testing/rfieldrace.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rrace.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void Quiet(const char *) {}

void FiftyCoupesOneLap(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  double simulated = 0;
  int finished = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RTestHost::Options options;
    options.shippedSettings = true;
    auto host = std::make_unique<RTestHost>(options);
    auto field = std::make_unique<RFieldRace>(*host);
    if (!host->OpenWindow() || !field->Start(50, 1)) {
      state.SkipWithError("no display or no race");
      return;
    }
    state.ResumeTiming();
    simulated += field->RunUntil(RRACE_ALL_FINISHED, 300000) * 0.001;
    state.PauseTiming();
    finished = field->CountFinished();
    field.reset();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["x real time"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["finished"] = finished;
}
BENCHMARK(FiftyCoupesOneLap)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
