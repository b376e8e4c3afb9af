// The race status's reset at a session start, after a session of 20 laps
// for every slot (the rows written are cleared; the rest of the 30 MB was
// never touched), with the allocations counted (none expected); against
// clearing the whole tables with one memset call; and a new status made
// and freed, as the race does once.
#include "engine/track/race/rracestatus.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every slot taken and a row of each table written, as after a session.
void Fill(RRaceStatus &status) {
  for (int i = 0; i < RRaceStatus::MAX_CARS; i++) {
    RRaceStatusCar *sc = status.AddCar(i + 1);
    sc->lap = 20;
    for (int lap = 0; lap < 20; lap++)
      sc->StoreCrossing(lap, 0, 1000 + lap * 60000, 40, float(lap) * 2000);
  }
}

void Reset(benchmark::State &state) {
  auto status = std::make_unique<RRaceStatus>();
  const long before = benchAllocations;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(*status);
    state.ResumeTiming();
    status->Reset();
    benchmark::DoNotOptimize(status->cars[49].times[999][49]);
  }
  state.counters["allocs/call"] = double(benchAllocations - before) / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(RRaceStatus)));
}
BENCHMARK(Reset)->Unit(benchmark::kMillisecond);

void OneMemset(benchmark::State &state) {
  std::vector<char> bytes(sizeof(RRaceStatus), 1);
  for (auto _ : state) {
    std::memset(bytes.data(), 0, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(OneMemset)->Unit(benchmark::kMillisecond);

void NewAndDelete(benchmark::State &state) {
  for (auto _ : state) {
    auto status = std::make_unique<RRaceStatus>();
    status->Reset();
    benchmark::DoNotOptimize(status.get());
  }
}
BENCHMARK(NewAndDelete)->Unit(benchmark::kMicrosecond);

} // namespace
