// The console's "track load oval" on the sample oval with a coupe on its
// grid, as an operator types it: the old track deleted and the oval read
// afresh under the step lock, the coupe's wheels reset. Cold (the collision
// tree built and written to the track's "cache/") and with the cache warm
// (the tree read back). Through the headless host (needs a display:
// xvfb-run).
#include "benchoval.h"
#include "engine/scripting/vkexeccommand.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

void Quiet(const char *) {}

struct Oval {
  Oval() {
    qmsg_set_output(&Quiet);
    host = std::make_unique<RTestHost>();
    if (!host->OpenWindow()) return;
    host->WriteSettings("");
    if (!host->Start()) return;
    RManager *m = host->GetManager();
    if (!m->LoadTrack("oval", nullptr)) return;
    RCar *car = new RCar("coupe", 0);
    if (!car->Load() || !m->scene->AddCar(car)) {
      delete car;
      return;
    }
    car->WarpToGridOrPit(0, 0);
    ready = true;
  }
  std::unique_ptr<RTestHost> host;
  bool ready = false;
};

Oval &Data() {
  static Oval oval;
  return oval;
}

void Load(benchmark::State &state, bool cold) {
  Oval &oval = Data();
  if (!oval.ready) {
    state.SkipWithError("no display");
    return;
  }
  RManager *m = oval.host->GetManager();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      std::filesystem::remove_all("data/tracks/oval/cache");
      state.ResumeTiming();
    }
    vkExecCommand("track load oval");
    if (!m->GetTrack()) state.SkipWithError("the oval did not load");
  }
  state.counters["cars"] = m->scene->GetCarCount();
}

void BM_TrackLoadCommand_Cold(benchmark::State &state) { Load(state, true); }
BENCHMARK(BM_TrackLoadCommand_Cold)->Unit(benchmark::kMillisecond);

void BM_TrackLoadCommand_WarmCache(benchmark::State &state) { Load(state, false); }
BENCHMARK(BM_TrackLoadCommand_WarmCache)->Unit(benchmark::kMillisecond);

} // namespace
