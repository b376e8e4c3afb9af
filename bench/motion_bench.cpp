// The motion platform's packets on loopback: an E2M controller (no car, so
// it sends its rest cues) driven by simulated 1 ms steps, a platform socket
// on 127.0.0.1 receiving.
//
//   PacketLatency  from the step that produced the cue to its receipt:
//                  p50 and p99 in microseconds
//   OutputPeriod   steps paced at 1 ms of wall time for 2 s: the spread of
//                  the gaps between received packets around the 10 ms
//                  output period (mean, standard deviation, worst)
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

void Quiet(const char *) {}

// A platform socket and an engine holding one E2M controller aimed at it.
struct MotionRig {
  MotionRig() {
    qmsg_set_output(Quiet);
    qwarn_set_output(Quiet);
    platform.Open(0, QNSocket::UDP, 0, nullptr);
    QNAddress local;
    platform.GetLocalAddress(&local);
    char dir[] = "/tmp/velkor-bench-XXXXXX";
    if (!mkdtemp(dir)) return;
    path = std::string(dir) + "/controls.ini";
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return;
    fprintf(f,
            "controllers\n{\n  motione2m\n  {\n    enable=1\n    host=127.0.0.1\n    port=%d\n    "
            "port_read=0\n  }\n}\n",
            local.GetPort());
    fclose(f);
    QInfo info(path.c_str());
    engine.Load(&info, "controllers");
    controller = vkFindMotionE2MController(&engine);
  }
  ~MotionRig() {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }
  QNSocket platform;
  std::string path;
  RControllerEngine engine;
  RMotionE2MController *controller = nullptr;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(p * double(v.size() - 1))];
}

// The platform driver sends at most once a millisecond of its tick; the
// latency run moves that tick itself, 10 ms an output.
uint32_t benchTick = 0;
uint32_t BenchTick() { return benchTick; }

void PacketLatency(benchmark::State &state) {
  QTickFunc old = QSetTickSource(&BenchTick);
  MotionRig rig;
  if (!rig.controller) {
    QSetTickSource(old);
    state.SkipWithError("no motion controller");
    return;
  }
  unsigned char buffer[2048];
  std::vector<double> latency;
  latency.reserve(100000);
  for (auto _ : state) {
    // Ten steps; the last one's output is due.
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 10; i++) rig.engine.StepControllers();
    benchTick += 10;
    rig.controller->Output();
    int n = 0;
    while ((n = rig.platform.Read(buffer, sizeof buffer)) <= 0) {}
    latency.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    benchmark::DoNotOptimize(n);
  }
  QSetTickSource(old);
  state.counters["p50_us"] = Percentile(latency, 0.5);
  state.counters["p99_us"] = Percentile(latency, 0.99);
}
BENCHMARK(PacketLatency)->Unit(benchmark::kMicrosecond);

void OutputPeriod(benchmark::State &state) {
  MotionRig rig;
  if (!rig.controller) {
    state.SkipWithError("no motion controller");
    return;
  }
  RTime time;
  RCTX->time = &time;
  std::vector<double> gaps;
  for (auto _ : state) {
    std::vector<Clock::time_point> received;
    bool done = false;
    std::thread reader([&]() {
      unsigned char buffer[2048];
      rig.platform.SetNonBlocking(true);
      while (!done)
        if (rig.platform.Read(buffer, sizeof buffer) > 0) received.push_back(Clock::now());
    });
    Clock::time_point next = Clock::now();
    for (int step = 0; step < 2000; step++) {
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
      rig.engine.StepControllers();
      rig.engine.OutputControllersIfDue();
      time.AddSimTime(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done = true;
    reader.join();
    for (size_t i = 1; i < received.size(); i++)
      gaps.push_back(
          std::chrono::duration<double, std::milli>(received[i] - received[i - 1]).count());
  }
  RCTX->time = nullptr;
  double mean = 0, var = 0, worst = 0;
  for (double g : gaps) mean += g;
  mean /= double(gaps.empty() ? 1 : gaps.size());
  for (double g : gaps) {
    var += (g - mean) * (g - mean);
    worst = std::max(worst, std::fabs(g - mean));
  }
  state.counters["period_ms"] = mean;
  state.counters["jitter_sd_ms"] = std::sqrt(var / double(gaps.empty() ? 1 : gaps.size()));
  state.counters["jitter_worst_ms"] = worst;
}
BENCHMARK(OutputPeriod)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
