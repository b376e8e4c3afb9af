// The 1 ms step of an empty scene (no track, no cars: the clock, the phase
// and the scene graph's update), through the headless host with the shipped
// data (needs a display: xvfb-run):
//   - steps per second run by the frame driver on the main thread, with the
//     heap allocations per step;
//   - steps per second run by the "Physics" thread, the frame waiting;
//   - the main thread's wait for the runner's lock in the post-step while
//     the thread keeps up with the system clock (p50, p99 in microseconds).
// Only the steps the engine ran count (its own step counter), and a round
// in which it ran none stops the benchmark with an error.
// Run it on the cores kept for measuring (taskset -c 0-1).
#include "engine/core/rtime.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rphysics.h"
#include "engine/testing/rtesthost.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qtimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<long> allocations{0};

} // namespace

// Out of line, so that the compiler never pairs a new it sees with this free.
__attribute__((noinline)) void *operator new(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept { std::free(p); }

namespace {

constexpr int STEPS_PER_ROUND = 1000;
// The thread sleeps 1 ms whenever it has caught up and the frame polls in
// 1 ms sleeps: long rounds keep those out of the rate.
constexpr int THREAD_STEPS_PER_ROUND = 100000;

// A fresh engine for each benchmark; null (and the benchmark skipped)
// without a display.
std::unique_ptr<RTestHost> Start(benchmark::State &state, const char *settings) {
  RTestHost::Options o;
  o.width = 800;
  o.height = 600;
  auto host = std::make_unique<RTestHost>(o);
  host->WriteSettings(settings);
  if (!host->Start()) {
    state.SkipWithError("no display");
    return nullptr;
  }
  return host;
}

// Adds the steps a round ran; none means the engine stopped stepping, and
// the rate would count time that simulated nothing.
bool CountSteps(benchmark::State &state, int ran, long *steps) {
  if (ran <= 0) {
    state.SkipWithError("the engine ran no step in a round");
    return false;
  }
  *steps += ran;
  return true;
}

void BM_EmptySceneStepsInTheFrame(benchmark::State &state) {
  auto host = Start(state, "limits.max_sim_time_per_frame=100000\n");
  if (!host) return;
  RManager *m = host->GetManager();
  long steps = 0, allocated = 0;
  for (auto _ : state) {
    const int ran = m->physics->GetStepCount();
    RTestHost::Advance(STEPS_PER_ROUND);
    long before = allocations.load();
    m->Update();
    allocated += allocations.load() - before;
    if (!CountSteps(state, m->physics->GetStepCount() - ran, &steps)) return;
  }
  state.SetItemsProcessed(steps);
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  // The frame's own work (post-step, graphs) is counted in with the steps.
  state.counters["allocs/step"] = double(allocated) / double(steps);
}
BENCHMARK(BM_EmptySceneStepsInTheFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EmptySceneStepsOnThePhysicsThread(benchmark::State &state) {
  auto host = Start(state, "physics.async=1\nlimits.max_sim_time_per_frame=100000\n");
  if (!host) return;
  RManager *m = host->GetManager();
  m->physics->Start();
  long steps = 0;
  for (auto _ : state) {
    const int ran = m->physics->GetStepCount(); // before the thread sees the new time
    RTestHost::Advance(THREAD_STEPS_PER_ROUND);
    m->Update(); // waits until the thread has stepped up to real time
    if (!CountSteps(state, m->physics->GetStepCount() - ran, &steps)) break;
  }
  state.SetItemsProcessed(steps);
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  m->physics->Stop();
}
BENCHMARK(BM_EmptySceneStepsOnThePhysicsThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostStepWaitForTheRunnersLock(benchmark::State &state) {
  auto host = Start(state, "physics.async=1\nlimits.max_sim_time_per_frame=200\n");
  if (!host) return;
  RManager *m = host->GetManager();
  // Real time from here on, from 0: the thread keeps up with the system clock.
  QTickFunc manual = QSetTickSource(nullptr);
  m->time->Reset();
  m->time->Start();
  m->physics->Start();
  std::vector<double> waits;
  for (auto _ : state) {
    QSleep(1); // a frame's own work
    auto start = std::chrono::steady_clock::now();
    m->physics->PostStep();
    auto took = std::chrono::steady_clock::now() - start;
    waits.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  m->physics->Stop();
  QSetTickSource(manual);
  if (waits.empty()) return;
  std::sort(waits.begin(), waits.end());
  state.counters["p50_us"] = waits[waits.size() / 2];
  state.counters["p99_us"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
  state.counters["max_us"] = waits.back();
  state.counters["steps"] = double(m->physics->GetStepCount());
}
BENCHMARK(BM_PostStepWaitForTheRunnersLock)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
