// AI coupes racing on the shipped oval as a user starts a race (the shipped
// settings, the race entering its own cars, the shipped start, frames of
// 10 ms, no paint), on one core: the benchmark keeps itself to the first
// core it may run on (taskset -c N picks which).
//
// FieldAfterTheStart/N: N cars (1, 10, 50) from two seconds after the green
// light, twenty simulated seconds of whole engine frames. "x real time" is
// simulated seconds per second of the machine (goal: 4 or more with 50
// cars), "x real time cpu" the same per second of the process's processor
// time (every thread's); "us/car/step" and "cpu us/car/step" are one 1 ms
// step's wall and processor time shared out over the cars (flat from 10 to
// 50 cars when nothing grows with the field and the cars' state stays in
// the cache); "cpu 50/10" (on the 50) is the processor time a car at 50
// over that at 10 of the same run (goal: 1.1 or less); "allocs/step"
// counts heap allocations in the frames (goal 0).
//
// FiftyCoupesOneLap: fifty cars from the start sequence until every car
// is in; "finished" counts the cars that finished.
//
// Run it on a core kept for measuring: taskset -c 3 bench/fieldrace_bench
//
// Under callgrind (where the machine's load doesn't count) the measured
// span is one simulated second and only it is instrumented: run it with
// valgrind --tool=callgrind --instr-atstart=no and divide the instructions
// by the 1000 steps. FIELDRACE_MEASURED_MS sets another span; cachegrind,
// which can't leave the start out, takes the difference of two spans
// (bench/field-cache-misses.sh).
#include "countingnew.h"
#include "threadclock.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/manager/rmanager.h"
#include "engine/testing/rfieldrace.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/race/rrace.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

void Quiet(const char *) {}

// One core, so that the engine's own threads and the frames share it as
// they would in a quarter of a four-core machine.
bool KeepToOneCore() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

constexpr int FRAME_MS = 10;
constexpr int SETTLE_MS = 2000;
constexpr int MEASURED_MS = 20000;
constexpr int MEASURED_UNDER_VALGRIND_MS = 1000;

int MeasuredMs() {
  if (const char *ms = getenv("FIELDRACE_MEASURED_MS"); ms && atoi(ms) > 0) return atoi(ms);
  return RUNNING_ON_VALGRIND ? MEASURED_UNDER_VALGRIND_MS : MEASURED_MS;
}

// A car's processor time in a step by field size, for the 50/10 ratio of
// the same run.
std::map<int, double> cpuPerCar;

void FieldAfterTheStart(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  if (!KeepToOneCore()) {
    state.SkipWithError("can't keep to one core");
    return;
  }
  const int cars = int(state.range(0));
  RTestHost::Options options;
  options.shippedSettings = true;
  RTestHost host(options);
  // Laps enough that nobody finishes while measured.
  host.SetSettings("race.laps=20\nrace.car=coupe\nrace.ai_car=coupe\nrace.ai_cars=" +
                   std::to_string(cars - 1) + "\n");
  if (!host.OpenWindow() || !host.Start(1, RMF_NO_CONTROLLERS)) {
    state.SkipWithError("no display");
    return;
  }
  RManager *m = host.GetManager();
  if (!m->LoadTrack("oval", nullptr) || !m->race->RequestAllCarsToEnter() ||
      RCTX->GetCarCount() != cars) {
    state.SkipWithError("no race");
    return;
  }
  for (int i = 0; i < cars; i++) RCTX->GetCar(i)->EnableAI();
  m->StartRaceEvent();
  m->Pause(false);
  for (int t = 0; t < 120000 && m->race->GetState() != RRACE_RUNNING; t += FRAME_MS)
    host.RunFor(FRAME_MS, FRAME_MS);
  host.RunFor(SETTLE_MS, FRAME_MS);

  const int measured = MeasuredMs();
  long steps = 0, allocations = 0;
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    const long before = benchAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessSeconds();
    CALLGRIND_START_INSTRUMENTATION;
    host.RunFor(measured, FRAME_MS);
    CALLGRIND_STOP_INSTRUMENTATION;
    cpuSeconds += ProcessSeconds() - cpuStart;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocations += benchAllocations.load() - before;
    steps += measured;
  }
  state.counters["x real time"] = steps * 0.001 / seconds;
  state.counters["x real time cpu"] = steps * 0.001 / cpuSeconds;
  state.counters["us/car/step"] = seconds * 1e6 / double(steps) / cars;
  const double cpuCar = cpuSeconds * 1e6 / double(steps) / cars;
  state.counters["cpu us/car/step"] = cpuCar;
  cpuPerCar[cars] = cpuCar;
  if (cars == 50 && cpuPerCar.count(10)) state.counters["cpu 50/10"] = cpuCar / cpuPerCar[10];
  state.counters["allocs/step"] = double(allocations) / double(steps);
}
BENCHMARK(FieldAfterTheStart)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void FiftyCoupesOneLap(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  if (!KeepToOneCore()) {
    state.SkipWithError("can't keep to one core");
    return;
  }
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
