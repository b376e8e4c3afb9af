// The data analyser with 30-minute runs logged at 100 Hz (180000 samples a
// signal, a lap every 90 s):
//   - opening one run file of 12 signals: the load and the laps found from
//     its lap signal (no display needed);
//   - one frame of the whole analyser (needs a display: xvfb-run) with 10
//     such runs, 10 signals in 10 bands, every lap shown in the by-lap view
//     (100, the list's capacity) over one lap's span, in the thread's
//     processor time (llvmpipe rasterizes on it with LP_NUM_THREADS=0), with
//     whether it meets its goal (under 50 ms a frame) beside it: frames of
//     an unchanged view (Arg 0), which show the charts' kept picture, and
//     frames after the cursor moved (Arg 1), which draw the charts again
//     only where the curves' read-outs changed (the cursor's columns and
//     the label values).
#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pgraphview.h"
#include "engine/analyser/plap.h"
#include "engine/analyser/prun.h"
#include "engine/testing/rtesthost.h"
#include "platform/gl/pgl.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include "threadclock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int SAMPLES = 30 * 60 * 100;
constexpr int LAP_SAMPLES = 90 * 100;
const char *const SIGNALS[] = {"velocity", "throttle", "brakes", "rpm",   "gear",
                               "steering", "acc_x",    "acc_y",  "pos_x", "pos_z"};

void Quiet(const char *) {}

void Silence() {
  qerr_set_output(Quiet);
  qwarn_set_output(Quiet);
  qmsg_set_output(Quiet);
  qdbg_set_flags(0);
}

void WriteDefinitions() {
  std::ofstream out("telemetry_signals.ini");
  out << "signals\n{\n";
  for (const char *key : SIGNALS) out << "  " << key << "\n  {\n    min=-1\n    max=1\n  }\n";
  out << "  lap\n  {\n  }\n  distance\n  {\n  }\n}\n";
}

void WriteRun(const std::string &path) {
  PSignals run;
  auto add = [&](const char *key, auto value) {
    PSignal *s = run.AddSignal(key, SAMPLES);
    for (int i = 0; i < SAMPLES; i++) s->Sample(value(i), (i + 1) * 10);
  };
  add("lap", [](int i) { return float(i / LAP_SAMPLES); });
  add("distance", [](int i) { return float(i) * 0.4f; }); // 40 m/s
  for (int k = 0; k < 10; k++)
    add(SIGNALS[k], [k](int i) { return std::sin(float(i) * 0.001f * float(k + 1)); });
  for (int lap = 0; lap <= SAMPLES / LAP_SAMPLES; lap++)
    run.AddMetaProperty(("lap_start_" + std::to_string(lap)).c_str(),
                        std::to_string(lap * 90000).c_str());
  run.Save(path.c_str());
}

void BM_OpenThirtyMinuteRun(benchmark::State &state) {
  Silence();
  RTestHost host; // a private data root only
  WriteDefinitions();
  WriteRun("run.kvx");
  for (auto _ : state) {
    PRunList runs;
    PLapList laps;
    PRun *run = runs.AddRun("run.kvx");
    laps.AddLapsOfRun(run, nullptr);
    benchmark::DoNotOptimize(laps.GetCount());
  }
}
BENCHMARK(BM_OpenThirtyMinuteRun)->Unit(benchmark::kMillisecond);

void BM_PaintTenRunsTenSignals(benchmark::State &state) {
  Silence();
  RTestHost::Options o;
  o.width = 1400, o.height = 900;
  RTestHost host(o);
  host.WriteSettings("statsclient.enable=0\n");
  if (!host.Start()) {
    state.SkipWithError("no display");
    return;
  }
  WriteDefinitions();
  WriteRun("run.kvx");
  std::string signals;
  for (const char *key : SIGNALS) signals += std::string(key) + " ";
  host.WriteFile("analyser.ini", "view\n{\n  default_signals=" + signals + "\n}\n");
  QInfo info("analyser.ini");
  PAnalyzer a(false);
  a.SetInfo(&info);
  a.LoadSettings();
  a.SetRect(QRect(0, 0, 1400, 900));
  for (int i = 0; i < 10; i++) a.AddRun("run.kvx");
  a.AddDefaultSignals();
  a.ShowAllLaps();
  a.ZoomToDefault();
  QCanvas *c = host.GetApp()->GetShell()->GetCanvas();
  const bool moving = state.range(0) != 0;
  c->Select();
  a.Paint(); // the first frame makes the minimap
  glFinish();
  int frame = 0;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    if (moving) a.SetCursor(float(frame++ % 2));
    c->Select();
    a.Paint();
    glFinish();
  }
  const double ms = (ThreadSeconds() - start) * 1e3 / double(state.iterations());
  state.counters["cpu_ms/paint"] = ms;
  char label[64];
  snprintf(label, sizeof label, "%s, goal < 50 ms: %s", moving ? "cursor moved" : "unchanged",
           ms < 50 ? "met" : "MISSED");
  state.SetLabel(label);
  state.counters["bands"] = a.GetView()->CountBands();
  state.counters["laps_shown"] = a.GetLaps().CountShown();
}
BENCHMARK(BM_PaintTenRunsTenSignals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
