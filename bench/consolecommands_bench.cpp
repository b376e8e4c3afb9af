// The console's heavier commands on the sample oval with one coupe: "reload
// shaders" (every GPU program, the track's and the car's shader files) and
// "reload car" (the coupe's parts made and loaded again); and the command
// table's lookup of a line in the largest group of one stage and first
// character, matching its last row and matching none.
#include "benchoval.h"
#include "engine/scripting/rcommandtable.h"
#include "engine/scripting/vkexeccommand.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void Quiet(const char *) {}

void Command(benchmark::State &state, const char *line) {
  qmsg_set_output(&Quiet);
  qlogmsg_set_output(&Quiet);
  RTestHost host;
  if (!StartOvalWithCoupes(state, host, "", 1)) return;
  host.GetManager()->scene->SetFocusCar(host.GetManager()->scene->GetCar(0));
  for (auto _ : state) vkExecCommand(line);
}

void ReloadShaders(benchmark::State &state) { Command(state, "reload shaders"); }
void ReloadCar(benchmark::State &state) { Command(state, "reload car"); }

// The stage and first character with the most rows, and its last row.
struct Group {
  RCommandStage stage = RCOMMAND_CONSOLE;
  char first = 0;
  int rows = 0;
  std::string last;
};

Group LargestGroup() {
  int counts[RCOMMAND_STAGES][256] = {};
  Group g;
  for (int i = 0; i < RCommandCount(); i++) {
    const RCommand &c = RCommandAt(i);
    const int n = ++counts[c.stage][uint8_t(c.keyword[0])];
    if (n > g.rows) {
      g.stage = c.stage;
      g.first = c.keyword[0];
      g.rows = n;
    }
  }
  for (int i = 0; i < RCommandCount(); i++) {
    const RCommand &c = RCommandAt(i);
    if (c.stage == g.stage && c.keyword[0] == g.first) g.last = c.keyword;
  }
  return g;
}

void Dispatch(benchmark::State &state) {
  const Group g = LargestGroup();
  // The last row's own line (an exact row's whole keyword, a prefix row
  // with an argument), or a line of that first character matching nothing.
  const std::string line =
      state.range(0) ? g.last + "1" : std::string(1, g.first) + "zzzzzzzzzzzzzzzz";
  for (auto _ : state) benchmark::DoNotOptimize(RCommandFind(g.stage, line.c_str()));
  state.SetLabel(std::string("'") + g.first + "' stage " + std::to_string(g.stage) + ", " +
                 std::to_string(g.rows) + " rows");
}

} // namespace

BENCHMARK(ReloadShaders)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReloadCar)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Dispatch)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);
