// How long the engine takes from construction to ready (Init) and to tear
// down again, with the shipped data and settings and no track, through the
// headless host (needs a display: xvfb-run). The goal is printed beside the
// figure: ready in under 200 ms.
#include "engine/manager/rmanager.h"
#include "engine/testing/rtesthost.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

RTestHost &Host() {
  static std::unique_ptr<RTestHost> host;
  if (!host) {
    RTestHost::Options o;
    o.shippedSettings = true;
    o.width = 800;
    o.height = 600;
    host = std::make_unique<RTestHost>(o);
  }
  return *host;
}

// The host with its window, or null (and the benchmark skipped) without a display.
RTestHost *Ready(benchmark::State &state) {
  if (Host().OpenWindow()) return &Host();
  state.SkipWithError("no display");
  return nullptr;
}

void BM_InitToReady(benchmark::State &state) {
  RTestHost *h = Ready(state);
  if (!h) return;
  RTestHost &host = *h;
  for (auto _ : state) {
    host.Construct();
    host.Init();
    state.PauseTiming();
    host.DeleteManager();
    state.ResumeTiming();
  }
  state.SetLabel("goal < 200 ms");
}
BENCHMARK(BM_InitToReady)->Unit(benchmark::kMillisecond);

void BM_Teardown(benchmark::State &state) {
  RTestHost *h = Ready(state);
  if (!h) return;
  RTestHost &host = *h;
  for (auto _ : state) {
    state.PauseTiming();
    host.Construct();
    host.Init();
    state.ResumeTiming();
    host.DeleteManager();
  }
}
BENCHMARK(BM_Teardown)->Unit(benchmark::kMillisecond);

} // namespace
