// Compiled scripts in the engine, through the headless host (needs a
// display: xvfb-run):
//   - ScriptGroup2Step: 10 and 50 small scripts in the physics group, run
//     as the 1 ms step runs them (RScriptManager::Run(2)); us per step and
//     heap allocations per step (none expected);
//   - ScriptCallIntoEngine: one call from a script into an engine function
//     ("simtime"), as the difference of a script loop with and without the
//     call, beside a plain C++ call of the same function (the callback).
//   - ScriptCarGetter: one car getter ("get $c rpm") the same way, beside
//     the engine's own C++ call underneath (REngine::GetRPM).
//   - ScriptTextPaint: one text painted from a paint script ("paint $s at
//     $at"), beside the texture font's own C++ call (DTexFont::Paint).
// Run it on the cores kept for measuring (taskset -c 0-1).
#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/core/rtime.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rphysics.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/scripting/rscriptpaint.h"
#include "engine/testing/rtesthost.h"
#include "kzm/gl/dtexfont.h"
#include "vendax/app/qfont.h"
#include "vendax/core/log.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_vm.h"

#include "countingnew.h"

#include "platform/gl/pgl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

void Quiet(const char *) {}

std::unique_ptr<RTestHost> StartHost(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  auto host = std::make_unique<RTestHost>();
  host->WriteSettings("limits.max_sim_time_per_frame=200\n");
  if (!host->Start(0) || !host->GetManager()->LoadTrack("oval", nullptr)) {
    state.SkipWithError("no engine (a display is needed)");
    return nullptr;
  }
  return host;
}

// A small physics script: reads the clock and its interval, a little
// arithmetic, a branch, and ends; the next step starts it again.
const char *const SMALL = "int $t = simtime\nint $d = interval\nfloat $v = $t * 0.001 + $d\n"
                          "if $t % 100 == 0 { $v = $v * 2 }\n";

void ScriptGroup2Step(benchmark::State &state) {
  auto host = StartHost(state);
  if (!host) return;
  RManager *m = host->GetManager();
  RScriptManager *scripts = m->scriptManager;
  host->WriteFile("small.rsx", SMALL);
  if (!scripts->Compile("small.rsx", "small.rcx")) {
    state.SkipWithError("the script does not compile");
    return;
  }
  const int n = int(state.range(0));
  for (int i = 0; i < n; i++) scripts->AddScript(2, "small.rcx");
  constexpr int STEPS = 1000;
  long allocations = 0;
  for (auto _ : state) {
    for (int s = 0; s < STEPS; s++) {
      m->time->AddSimTime(1);
      const long before = benchAllocations;
      scripts->Run(2);
      allocations += benchAllocations - before;
    }
  }
  const double steps = double(state.iterations()) * STEPS;
  state.counters["us/step"] =
      benchmark::Counter(steps / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/step"] = double(allocations) / steps;
  state.counters["scripts"] = double(scripts->GetScriptCount(2));
  host.reset();
}
BENCHMARK(ScriptGroup2Step)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

constexpr int CALLS = 100000;

// ns per turn of a script loop, with the call or with a plain assignment,
// the loop run in the group given (2 the physics group, 1 the paint group).
// A paint loop ends with the frame drawn (glFinish), as a C++ loop does.
double LoopNs(benchmark::State &state, RTestHost &host, const std::string &body,
              const std::string &prelude = "", int group = 2, int calls = CALLS) {
  RScriptManager *scripts = host.GetManager()->scriptManager;
  std::string source = prelude + "int $i = 0\nint $s = 0\nwhile $i < " + std::to_string(calls) +
                       " do $i++ { " + body + " }\n";
  host.WriteFile("loop.rsx", source);
  scripts->RemoveAllScripts();
  if (!scripts->Compile("loop.rsx", "loop.rcx")) return 0;
  RScriptRecord *r = scripts->AddScript(group, "loop.rcx");
  if (!r) return 0;
  double ns = 0;
  int runs = 0;
  for (int k = 0; k < 20; k++) {
    auto start = std::chrono::steady_clock::now();
    scripts->Run(group);
    if (group == RScriptManager::PAINT_GROUP) glFinish();
    ns += double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count());
    runs++;
  }
  (void)state;
  return ns / runs / calls;
}

void ScriptCallIntoEngine(benchmark::State &state) {
  auto host = StartHost(state);
  if (!host) return;
  int count = 0;
  const RScriptCallbackRow *rows = vkSystemScriptCallbacks(&count);
  QScriptCallback simtime = nullptr;
  for (int i = 0; i < count; i++)
    if (rows[i].id == RSCRIPT_FN_SIMTIME) simtime = rows[i].callback;
  QScriptStack stack;
  double withCall = 0, without = 0;
  for (auto _ : state) {
    withCall = LoopNs(state, *host, "$s = simtime");
    without = LoopNs(state, *host, "$s = $i");
    // The same function from C++: the callback pushes, the caller pops.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < CALLS; i++) {
      simtime(&stack, nullptr);
      int32_t v = 0;
      stack.Pop(QSCRIPT_TYPE_INT, v);
      benchmark::DoNotOptimize(v);
    }
    const double plain = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count()) /
                         CALLS;
    state.counters["ns/call from script"] = withCall - without;
    state.counters["ns/call from C++"] = plain;
    state.counters["ratio"] = plain > 0 ? (withCall - without) / plain : 0;
  }
  host.reset();
}
BENCHMARK(ScriptCallIntoEngine)->Iterations(3)->Unit(benchmark::kMillisecond);

template <class CALL> double PlainNs(CALL call) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < CALLS; i++) call();
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count()) /
         CALLS;
}

void Report(benchmark::State &state, double withCall, double without, double plain) {
  state.counters["ns/call from script"] = withCall - without;
  state.counters["ns/call from C++"] = plain;
  state.counters["ratio"] = plain > 0 ? (withCall - without) / plain : 0;
}

void ScriptCarGetter(benchmark::State &state) {
  auto host = StartHost(state);
  if (!host) return;
  RManager *m = host->GetManager();
  RCar *car = new RCar("coupe", 0);
  if (!car->Load() || !m->scene->AddCar(car)) {
    state.SkipWithError("the coupe does not load");
    return;
  }
  car->engine->SetRPM(2500);
  const std::string prelude = "rcar $c = get car 0\nfloat $f = 0\n";
  for (auto _ : state) {
    const double withCall = LoopNs(state, *host, "$f = get $c rpm", prelude);
    const double without = LoopNs(state, *host, "$f = $i", prelude);
    const double plain = PlainNs([car] { benchmark::DoNotOptimize(car->engine->GetRPM()); });
    Report(state, withCall, without, plain);
  }
  host.reset();
}
BENCHMARK(ScriptCarGetter)->Iterations(3)->Unit(benchmark::kMillisecond);

void ScriptTextPaint(benchmark::State &state) {
  auto host = StartHost(state);
  if (!host) return;
  RScriptManager *scripts = host->GetManager()->scriptManager;
  DTexFont *font =
      scripts->GetPaint()->GetFont() ? scripts->GetPaint()->GetFont()->GetTexFont() : nullptr;
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  const std::string prelude = "int $at[2] = int[2] {20, 40}\nstring $t = \"Lap 3/10\"\n";
  // The software renderer draws slowly: fewer calls.
  constexpr int TEXTS = 500;
  for (auto _ : state) {
    const double withCall =
        LoopNs(state, *host, "paint $t at $at", prelude, RScriptManager::PAINT_GROUP, TEXTS);
    const double without =
        LoopNs(state, *host, "$s = $i", prelude, RScriptManager::PAINT_GROUP, TEXTS);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < TEXTS; i++) font->Paint("Lap 3/10", 20, 40, -1);
    glFinish();
    const double plain = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count()) /
                         TEXTS;
    Report(state, withCall, without, plain);
  }
  host.reset();
}
BENCHMARK(ScriptTextPaint)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
