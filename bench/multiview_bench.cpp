// Multiview on the engine's headless host with the sample coupe, over
// 127.0.0.1 in one process:
//   BM_StateBytes        the state stream's bytes and messages per frame
//                        against the number of cars (1 .. 50), packing only;
//   BM_SlaveUpdateRate   state messages a slave applies per second of a
//                        master sending 10 cars every frame;
//   BM_MasterFrame       the master's frame (receive step, state, car list,
//                        batches) with 50 cars and 4 slaves connected.
#include "engine/network/tests/mvtest.h"
#include "engine/testing/rtesthost.h"
#include "ulmo/qnmessage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using mvtest::Viewer;

void Quiet(const char *) {}

void BM_StateBytes(benchmark::State &state) {
  const int cars = int(state.range(0));
  RMultiviewState s;
  s.carCount = cars;
  s.hasGhost = true;
  for (int i = 0; i < cars; i++) s.cars[i].objectID = 500 + i, s.cars[i].wheelCount = 4;
  QNMessage m;
  int bytes = 0, messages = 0;
  for (auto _ : state) {
    bytes = messages = 0;
    int next = 0;
    do {
      RMultiviewPackState(s, next, &m);
      bytes += m.GetLength();
      messages++;
    } while (next < s.carCount);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes/frame"] = bytes;
  state.counters["messages/frame"] = messages;
}
BENCHMARK(BM_StateBytes)->Arg(1)->Arg(2)->Arg(10)->Arg(19)->Arg(20)->Arg(38)->Arg(50);

// A master with the given cars and slaves, every slave connected and
// holding the master's cars.
struct SetUp {
  bool Make(int cars, int slaves) {
    qmsg_set_output(&Quiet);
    qwarn_set_output(&Quiet);
    if (!host.Start()) return false;
    hooks = std::make_unique<nettest::Hooks>();
    mvHost = std::make_unique<mvtest::Host>();
    master = std::make_unique<Viewer>(std::map<std::string, std::string>{{"multiview.port", "0"}});
    master->Make();
    for (int i = 0; i < cars; i++) mvtest::Place(*master, 500 + i, i, float(i));
    std::vector<Viewer *> all{master.get()};
    for (int i = 0; i < slaves; i++) {
      views.push_back(std::make_unique<Viewer>(std::map<std::string, std::string>{
          {"multiview.slave", "1"},
          {"multiview.master", "127.0.0.1"},
          {"multiview.port", std::to_string(master->mv->GetPort())}}));
      views.back()->Make();
      views.back()->mv->Connect();
      all.push_back(views.back().get());
    }
    return mvtest::Pump(
        all,
        [&] {
          for (auto &v : views)
            if (v->machine.cars.size() != size_t(cars)) return false;
          return true;
        },
        120000);
  }
  std::vector<Viewer *> All() {
    std::vector<Viewer *> all{master.get()};
    for (auto &v : views) all.push_back(v.get());
    return all;
  }
  RTestHost host;
  std::unique_ptr<nettest::Hooks> hooks;
  std::unique_ptr<mvtest::Host> mvHost;
  std::unique_ptr<Viewer> master;
  std::vector<std::unique_ptr<Viewer>> views;
};

void BM_SlaveUpdateRate(benchmark::State &state) {
  SetUp set;
  if (!set.Make(10, 1)) {
    state.SkipWithError("the slave did not get its cars");
    return;
  }
  Viewer *slave = set.views[0].get();
  for (auto _ : state) {
    const int before = slave->mv->GetStateCount();
    const auto start = Clock::now();
    // One second of frames every millisecond.
    mvtest::Pump(
        set.All(), [&] { return Clock::now() - start >= std::chrono::seconds(1); }, 2000);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["states/s"] = double(slave->mv->GetStateCount() - before) / s;
  }
}
BENCHMARK(BM_SlaveUpdateRate)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MasterFrame(benchmark::State &state) {
  SetUp set;
  if (!set.Make(50, 4)) {
    state.SkipWithError("the slaves did not get their cars");
    return;
  }
  RMultiview *mv = set.master->mv.get();
  mvtest::Current() = set.master.get();
  nettest::Current() = &set.master->machine;
  for (auto _ : state) mv->Update();
  mvtest::Current() = nullptr;
  nettest::Current() = nullptr;
  state.counters["slaves"] = mv->GetSlaveCount();
}
BENCHMARK(BM_MasterFrame)->Unit(benchmark::kMicrosecond);

} // namespace
