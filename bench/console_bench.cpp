// The console's remote command round trip on loopback (a "ping" datagram in,
// run on Poll, its "ping\n" back at the sender: p50 and p99), and the time
// the interpreter takes per line for lines that stop at each stage.
// Both ends run in this thread and poll without waiting.
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/vkexeccommand.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

void Quiet(const char *) {}

RConsole *theConsole = nullptr;
bool paused = false;

// A manager with a console and a track that pauses.
class BenchHooks final : public RNoScriptingHooks {
public:
  RConsole *Console() override { return theConsole; }
  bool HasTrack() override { return true; }
  bool Pause(bool on) override {
    bool was = !paused;
    paused = on;
    return was;
  }
  bool IsPaused() override { return paused; }
};

BenchHooks hooks;

struct Rig {
  RConsole console{
      QRect(0, 600, 480, 200), 10, 0, "", 0, 0, "", RConsole::ENABLED | RConsole::PAINTED};
  QNSocket client;
  QNAddress to;

  Rig() {
    theConsole = &console;
    vkSetScriptingHooks(&hooks);
    client.Open(0, QNSocket::UDP, QNSocket::NO_BIND, nullptr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    client.Bind(&a);
    client.SetNonBlocking(true);
    to.Set(AF_INET, INADDR_LOOPBACK, console.GetSocketPort());
  }
};

Rig &TheRig() {
  static Rig rig;
  return rig;
}

double Percentile(std::vector<double> &v, double p) {
  if (v.empty()) return 0;
  size_t i = std::min(v.size() - 1, size_t(p * double(v.size())));
  std::nth_element(v.begin(), v.begin() + long(i), v.end());
  return v[i];
}

void BM_RemoteRoundTrip(benchmark::State &state) {
  Rig &r = TheRig();
  std::vector<double> us;
  char reply[64];
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    r.client.Write("ping", 4, &r.to);
    while (!r.console.Poll()) {}
    while (r.client.Read(reply, sizeof reply) <= 0) {}
    auto end = std::chrono::steady_clock::now();
    double t = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(t);
    us.push_back(t * 1e6);
  }
  state.counters["p50_us"] = Percentile(us, 0.50);
  state.counters["p99_us"] = Percentile(us, 0.99);
}
BENCHMARK(BM_RemoteRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// 0 a comment, 1 a console-stage command, 2 a track-stage command after
// both earlier stages, 3 a line nothing understands (the console is off:
// only the warning, which goes nowhere here).
const char *const LINES[] = {"; a comment line", "ping", "pause", "no such command here"};

void BM_DispatchLine(benchmark::State &state) {
  // A console without a remote host: "ping" formats and sends nothing.
  static RConsole quiet(QRect(0, 600, 480, 200), 10, 0, "", 0, 0, "", RConsole::PAINTED);
  theConsole = &quiet;
  vkSetScriptingHooks(&hooks);
  const char *line = LINES[state.range(0)];
  for (auto _ : state) vkExecCommand(line);
  state.SetLabel(line);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DispatchLine)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv) {
  qdbg_set_flags(qdbg_get_flags() & ~QDBG_ON);
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vkSetScriptingHooks(nullptr);
  return 0;
}
