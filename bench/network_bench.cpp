// A multiplayer session in one process over 127.0.0.1: a server machine and
// 1, 4 or 16 clients, each client sending its car's state every 20 ms for
// 5 s (250 rounds) while every machine handles its traffic each millisecond.
// Reported: car-state messages and bytes per second through the server (in
// and relayed out), counted where they arrive: a state counts when the
// server's copy of the car takes it in and again when a client's copy takes
// the relayed one in (a state overtaken before it was looked at counts
// once, as the newer one); the relay latency's p99 (send to the state's arrival on
// another client), the server's handling time per frame, and the largest
// clock offset the clients hold after 5 s (one clock: the truth is 0; goal
// under 5 ms whatever the number of clients). The machines' clock is the
// manual one, kept on the wall clock's milliseconds: ENet measures the round
// trips the offsets use on the wall.
#include "engine/car/rbody.h"
#include "engine/core/rflags.h"
#include "engine/network/tests/nettest.h"
#include "engine/testing/rtesthost.h"
#include "ulmo/qnclient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nettest::Machine;

void Quiet(const char *) {}

constexpr int ROUNDS = 250;
constexpr int ROUND_MS = 20;

void BM_SessionCarStates(benchmark::State &state) {
  const int n = int(state.range(0));
  qmsg_set_output(&Quiet);
  qwarn_set_output(&Quiet);
  RTestHost host;
  host.WriteSettings("dbg_car.max_force=20000\n");
  if (!host.Start()) {
    state.SkipWithError("no engine host");
    return;
  }
  nettest::Hooks hooks;
  Machine server("127.0.0.1");
  server.Create();
  std::vector<std::unique_ptr<Machine>> clients;
  std::vector<Machine *> all = {&server};
  server.net->GetClient()->Connect("127.0.0.1", server.Port(), 1);
  for (int i = 0; i < n; i++) {
    clients.push_back(std::make_unique<Machine>("127.1", server.Port()));
    clients.back()->Create();
    clients.back()->net->GetClient()->Connect("127.0.0.1", server.Port(), 1);
    all.push_back(clients.back().get());
  }
  if (!nettest::Pump(
          all,
          [&] {
            for (Machine *m : all)
              if (m->net->GetObjectIDBatch() == 0) return false;
            return true;
          },
          20000)) {
    state.SkipWithError("the clients did not connect");
    return;
  }
  // Each client drives one loaded car; the others know it as a network
  // car, not loaded: with the driven car's wheel count and no wheels, its
  // state is read whole and taken in, with no body to move.
  std::vector<RCar *> driven;
  auto copies = std::vector<std::vector<RCar *>>(size_t(n)); // copies[i]: client i's car elsewhere
  std::vector<RCar *> serverCopies(static_cast<size_t>(n));  // the server's copy of client i's car
  for (int i = 0; i < n; i++) {
    Machine &owner = *clients[size_t(i)];
    int object = owner.net->GetObjectIDBatch(), id = owner.net->GetClientID();
    for (Machine *m : all) {
      nettest::Current() = m;
      RCar *car = new RCar("coupe", 0);
      car->objectID = object;
      car->ownerClient = id;
      if (m == &owner) {
        car->Load();
        driven.push_back(car);
      } else {
        car->wheelCount = 0; // set below, once the driven car has loaded
        car->SetNetworkCar(true);
        if (m != &server)
          copies[size_t(i)].push_back(car);
        else
          serverCopies[size_t(i)] = car;
      }
      car->index = int(m->cars.size());
      m->cars.push_back(car);
      m->owned.push_back(car);
    }
  }
  nettest::Current() = nullptr;
  for (Machine *m : all)
    for (RCar *car : m->cars)
      if (car->IsNetworkCar()) car->wheelCount = driven[0]->wheelCount;

  std::vector<Clock::time_point> sent(ROUNDS + 1);
  auto seen = std::vector<std::vector<float>>(size_t(n));
  for (int i = 0; i < n; i++) seen[size_t(i)].assign(copies[size_t(i)].size(), 0);
  std::vector<double> latencies;
  double serverTime = 0;
  long frames = 0, received = 0, taken = 0;
  std::vector<float> seenByServer(size_t(n), 0);
  int messageBytes = 0;
  int round = 0;
  auto start = Clock::now();
  const uint32_t clockStart = RTestHost::Now();
  for (auto _ : state) {
    round++;
    sent[size_t(round)] = Clock::now();
    for (int i = 0; i < n; i++) {
      driven[size_t(i)]->controls.throttle = float(round);
      nettest::Current() = clients[size_t(i)].get();
      clients[size_t(i)]->Message()->OutCarState(driven[size_t(i)]);
      messageBytes = clients[size_t(i)]->net->GetMessage()->GetLength();
    }
    auto until = Clock::now() + std::chrono::milliseconds(ROUND_MS);
    while (Clock::now() < until) {
      // The engine's clock follows the wall; every 16th ms asks for sync.
      const uint32_t before = RTestHost::Now();
      const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      const uint32_t target = clockStart + uint32_t(wall.count());
      if (target > before) RTestHost::Advance(int(target - before));
      RCTX->stepPhase = RTestHost::Now() / 16 != before / 16 ? RPHASE_16MS : 0;
      for (Machine *m : all) {
        nettest::Current() = m;
        auto t0 = Clock::now();
        m->net->Handle();
        if (m == &server) {
          serverTime += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
          frames++;
        }
      }
      auto now = Clock::now();
      for (int i = 0; i < n; i++) {
        const float value = serverCopies[size_t(i)]->controls.throttle;
        if (value > seenByServer[size_t(i)] && value <= float(round)) {
          seenByServer[size_t(i)] = value;
          taken++;
        }
      }
      for (int i = 0; i < n; i++)
        for (size_t k = 0; k < copies[size_t(i)].size(); k++) {
          float value = copies[size_t(i)][k]->controls.throttle;
          if (value > seen[size_t(i)][k] && value <= float(round)) {
            seen[size_t(i)][k] = value;
            received++;
            latencies.push_back(
                std::chrono::duration<double, std::milli>(now - sent[size_t(value)]).count());
          }
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  nettest::Current() = nullptr;
  RCTX->stepPhase = 0;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  int worstOffset = 0;
  for (auto &c : clients) worstOffset = std::max(worstOffset, std::abs(c->net->GetClockOffset()));
  const double through = double(taken + received);
  state.counters["msgs_per_s"] = through / seconds;
  state.counters["bytes_per_s"] = through * messageBytes / seconds;
  state.counters["server_took_in"] = double(taken);
  state.counters["relayed_seen"] = double(received);
  state.counters["relay_p99_ms"] =
      latencies.empty() ? -1
                        : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  state.counters["server_us_per_frame"] = frames ? serverTime / double(frames) : 0;
  state.counters["offset_err_ms"] = worstOffset;
  state.SetLabel(worstOffset < 5 ? "offset goal < 5 ms: met" : "offset goal < 5 ms: MISSED");
}

BENCHMARK(BM_SessionCarStates)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(ROUNDS)
    ->Unit(benchmark::kMillisecond);

} // namespace
