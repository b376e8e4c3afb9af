// The track editor on the sample oval, in this process on the headless
// host's window and data tree: the start-up from its settings to the first
// painted frame (the engine built, the oval loaded, the frame with its HUD
// presented), with the resident memory after it; then the frame's paint
// alone and one whole idle frame (which sleeps its 10 ms first).
#include "editor.h"

#include "engine/testing/rtesthost.h"
#include "platform/gl/pgl.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char *const PANDEL_INI = "settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=oval\n}\n";

double ResidentMegabytes() {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kb = atof(line + 6);
  fclose(f);
  return kb / 1024.0;
}

std::unique_ptr<RTestHost> NewHost() {
  RTestHost::Options o;
  o.shippedSettings = true;
  o.width = EDITOR_DEFAULT_WIDTH;
  o.height = EDITOR_DEFAULT_HEIGHT;
  auto host = std::make_unique<RTestHost>(o);
  host->WriteFile("pandel.ini", PANDEL_INI);
  return host;
}

// The editor started on the oval; false (the benchmark skipped) without a display.
bool Start(benchmark::State &state, RTestHost &host) {
  if (!host.OpenWindow()) {
    state.SkipWithError("no display");
    return false;
  }
  EditorReadSettings();
  EditorInit();
  if (!editor.trackReady) {
    state.SkipWithError("the oval did not load");
    exitFunc();
    return false;
  }
  return true;
}

void BM_StartToFirstFrame(benchmark::State &state) {
  double rss = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<RTestHost> host = NewHost();
    state.ResumeTiming();
    if (!Start(state, *host)) return;
    idleFunc();
    glFinish();
    state.PauseTiming();
    rss = ResidentMegabytes();
    exitFunc();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Frames(benchmark::State &state, bool paintOnly) {
  std::unique_ptr<RTestHost> host = NewHost();
  if (!Start(state, *host)) return;
  idleFunc();
  for (auto _ : state) {
    if (paintOnly)
      PaintFrame();
    else
      idleFunc();
    glFinish();
  }
  exitFunc();
}
BENCHMARK_CAPTURE(BM_Frames, paint, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, idle_frame, false)->Unit(benchmark::kMillisecond);

} // namespace
