// The driver's debugging overlays of one frame on an 800 x 600 window through
// the headless host (needs a display: xvfb-run; under llvmpipe the figures
// are the software rasteriser's, informational only):
//   - the info text painted;
//   - the four signal graphs painted, full (1000 samples each);
//   - a statistics page of the sample car painted (header, title, lines);
//   - one sample of the four graphs, the cost the 1 ms step pays.
// Every painted round ends with glFinish, so the GPU's share is in it.
#include "engine/car/rcar.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "platform/gl/pgl.h"

#include "benchoval.h"
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Engine {
  std::unique_ptr<RTestHost> host;
  RManager *m = nullptr;
  float value = 3;
};

// A fresh engine with the sample car on the sample oval; null without a
// display.
std::unique_ptr<Engine> Start(benchmark::State &state) {
  RTestHost::Options o;
  o.width = 800, o.height = 600;
  auto e = std::make_unique<Engine>();
  e->host = std::make_unique<RTestHost>(o);
  if (!StartOvalWithCoupes(state, *e->host,
                           "limits.max_sim_time_per_frame=200\nstats.scale=1\nstats.fps=1\n", 1))
    return nullptr;
  e->m = e->host->GetManager();
  e->m->scene->GetCar(0)->WarpToGridOrPit(0, 0);
  for (RSignalGraph *g : e->m->signalGraphs) {
    g->SetSource(&e->value, "bench", "-", 1);
    for (int i = 0; i < RSignalGraph::MAX_SAMPLES; i++) g->Sample();
  }
  return e;
}

void BM_InfoTextPaint(benchmark::State &state) {
  auto e = Start(state);
  if (!e) return;
  e->m->infoText->SetText("warm-up");
  e->m->infoText->Paint(); // the font's first use builds its textures
  for (auto _ : state) {
    e->m->infoText->SetText("Physics error occurred - resetting");
    e->m->infoText->Paint();
    glFinish();
  }
}
BENCHMARK(BM_InfoTextPaint)->Unit(benchmark::kMicrosecond);

void BM_SignalGraphsPaint(benchmark::State &state) {
  auto e = Start(state);
  if (!e) return;
  for (RSignalGraph *g : e->m->signalGraphs) g->Paint(); // warm-up
  for (auto _ : state) {
    for (RSignalGraph *g : e->m->signalGraphs) g->Paint();
    glFinish();
  }
}
BENCHMARK(BM_SignalGraphsPaint)->Unit(benchmark::kMicrosecond);

// Page 1 (tyres), 7 (suspension), 9 (telemetry).
void BM_StatsPagePaint(benchmark::State &state) {
  auto e = Start(state);
  if (!e) return;
  RDebugSetStatsPage(int(state.range(0)), 0);
  RDebugPaintStats(); // loads the font
  for (auto _ : state) {
    RDebugPaintStats();
    glFinish();
  }
  state.counters["lines"] = RDebugGetStatsLineCount();
  RDebugSetStatsPage(0, 0);
}
BENCHMARK(BM_StatsPagePaint)->Arg(1)->Arg(7)->Arg(9)->Unit(benchmark::kMicrosecond);

void BM_SignalGraphsSample(benchmark::State &state) {
  auto e = Start(state);
  if (!e) return;
  for (auto _ : state) {
    for (RSignalGraph *g : e->m->signalGraphs) g->Sample();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SignalGraphsSample);

} // namespace
