// Small reliable messages, both ways, between a server and 8 clients on
// loopback, through QNServer/QNClient and through plain ENet in the same run:
// round-trip latency and messages per second, and our layer's overhead as a
// ratio.
// Both ends run in this thread and poll without waiting.
#include "ulmo/qnclient.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <enet/enet.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Times the same reliable traffic through two stacks and prints how much slower one is than the
// other. QN() and Enet() build their rigs of connected clients on first use and keep them until
// exit, so the round-trip and throughput benchmarks of one stack share connections, and connecting
// stays outside the timed loops. A rig that fails to connect leaves ok false, and its benchmarks
// are then skipped with an error. RatioReporter collects the times while the benchmarks run, and
// main divides them afterwards.
constexpr int CLIENTS = 8;
constexpr int BURST = 64; // messages per client per throughput round

void quiet(const char *) {}

struct QNRig {
  QNServer server;
  QNClient *clients[CLIENTS];
  bool ok = true;

  QNRig() {
    // Port 0 leaves the choice to the system; the clients ask GetPort for the result.
    server.Create(0, CLIENTS);
    for (int i = 0; i < CLIENTS; i++) {
      clients[i] = new QNClient(1, "bench");
      clients[i]->Connect("127.0.0.1", server.GetPort());
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Both ends must agree before the next client starts: for i = 2 the client is connected and
      // the server counts 3. Nothing else drives the two ends, so the loop polls both, for at most
      // 5 seconds.
      while (!(clients[i]->IsConnected() && server.GetClientCount() == i + 1)) {
        if (std::chrono::steady_clock::now() > until) {
          ok = false;
          return;
        }
        server.Receive();
        clients[i]->Receive();
      }
    }
  }
  ~QNRig() {
    for (QNClient *c : clients) {
      c->DisconnectNow();
      delete c;
    }
  }
};

// The arrays start out null because the constructor can return early on a timeout; the destructor
// then destroys just the hosts that were created.
struct EnetRig {
  ENetHost *server = nullptr;
  ENetHost *clients[CLIENTS] = {};
  ENetPeer *toServer[CLIENTS] = {};
  ENetPeer *toClient[CLIENTS] = {};
  bool ok = true;

  EnetRig() {
    qnInit();
    ENetAddress a;
    a.host = ENET_HOST_ANY;
    a.port = 0;
    // Room for 100 peers, two channels and no bandwidth limit either way. The clients open two
    // channels as well, though the messages all go on channel 0.
    server = enet_host_create(&a, 100, 2, 0, 0);
    ENetAddress to;
    enet_address_set_host(&to, "127.0.0.1");
    to.port = server->address.port;
    for (int i = 0; i < CLIENTS; i++) {
      clients[i] = enet_host_create(nullptr, 1, 2, 0, 0);
      toServer[i] = enet_host_connect(clients[i], &to, 2, 0);
      // ENet reports the connection to each end separately, so one flag alone would let the loop
      // stop with the handshake half done. Clients connect one at a time, which ties the server's
      // event to client i.
      bool up = false, accepted = false;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!(up && accepted)) {
        if (std::chrono::steady_clock::now() > until) {
          ok = false;
          return;
        }
        ENetEvent ev;
        if (enet_host_service(server, &ev, 0) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) {
          toClient[i] = ev.peer;
          accepted = true;
        }
        if (enet_host_service(clients[i], &ev, 0) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
          up = true;
      }
      // As QNClient does on connection.
      enet_peer_throttle_configure(toServer[i], 1000, 0, 0);
    }
  }
  ~EnetRig() {
    for (ENetHost *h : clients)
      if (h) enet_host_destroy(h);
    if (server) enet_host_destroy(server);
  }
};

QNRig &QN() {
  static QNRig rig;
  return rig;
}

EnetRig &Enet() {
  static EnetRig rig;
  return rig;
}

void BM_RoundTrip_QN(benchmark::State &state) {
  QNRig &r = QN();
  // The receive loops below end only when a message arrives, so they must not start without a
  // connection.
  if (!r.ok) return state.SkipWithError("no connection");
  QNMessage m;
  int i = 0;
  for (auto _ : state) {
    QNClient *c = r.clients[i];
    m.Clear(true);
    m.SetReliable();
    m.AddInt(i);
    c->Send(&m);
    c->Flush();
    QNMessage *in;
    while (!(in = r.server.Receive())) {}
    // A received message carries no flags: the echo goes back reliable, as
    // plain ENet's does below.
    in->SetReliable();
    r.server.Send(in, in->GetSender());
    r.server.Flush();
    while (!c->Receive()) {}
    // Each iteration is one round trip for one client; eight iterations visit all of them.
    i = (i + 1) % CLIENTS;
  }
}

void BM_RoundTrip_ENet(benchmark::State &state) {
  EnetRig &r = Enet();
  if (!r.ok) return state.SkipWithError("no connection");
  unsigned char bytes[8] = {};
  int i = 0;
  for (auto _ : state) {
    // The payload is 8 bytes: four zeros, then the index. enet_packet_create copies the buffer, so
    // it can be reused while earlier packets are still queued.
    memcpy(bytes + 4, &i, 4);
    enet_peer_send(r.toServer[i], 0,
                   enet_packet_create(bytes, sizeof bytes, ENET_PACKET_FLAG_RELIABLE));
    // enet_peer_send only queues the packet; the flush sends it now instead of at the next service
    // call.
    enet_host_flush(r.clients[i]);
    ENetEvent ev;
    for (;;)
      if (enet_host_service(r.server, &ev, 0) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) break;
    // The echo copies the received data into a new packet, so it has to be made before the
    // received one is destroyed. ENet frees packets it has sent, but received ones belong to the
    // caller.
    enet_peer_send(
        ev.peer, 0,
        enet_packet_create(ev.packet->data, ev.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
    enet_packet_destroy(ev.packet);
    enet_host_flush(r.server);
    for (;;) {
      if (enet_host_service(r.clients[i], &ev, 0) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(ev.packet);
        break;
      }
    }
    i = (i + 1) % CLIENTS;
  }
}

// Client -> server bursts; the client side is serviced so that its packets
// leave, the server side until it has every message.
void BM_Throughput_QN(benchmark::State &state) {
  QNRig &r = QN();
  if (!r.ok) return state.SkipWithError("no connection");
  QNMessage m;
  for (auto _ : state) {
    for (int k = 0; k < BURST; k++) {
      for (QNClient *c : r.clients) {
        m.Clear(true);
        m.SetReliable();
        m.AddInt(k);
        c->Send(&m);
      }
    }
    // A round ends once all 64 * 8 = 512 messages are in, so none is left over to be counted in
    // the next round.
    int got = 0;
    while (got < BURST * CLIENTS) {
      for (QNClient *c : r.clients) c->Receive();
      while (r.server.Receive()) got++;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * BURST * CLIENTS);
}

void BM_Throughput_ENet(benchmark::State &state) {
  EnetRig &r = Enet();
  if (!r.ok) return state.SkipWithError("no connection");
  unsigned char bytes[8] = {};
  for (auto _ : state) {
    for (int k = 0; k < BURST; k++) {
      memcpy(bytes + 4, &k, 4);
      for (int i = 0; i < CLIENTS; i++)
        enet_peer_send(r.toServer[i], 0,
                       enet_packet_create(bytes, sizeof bytes, ENET_PACKET_FLAG_RELIABLE));
    }
    int got = 0;
    ENetEvent ev;
    while (got < BURST * CLIENTS) {
      for (ENetHost *h : r.clients)
        if (enet_host_service(h, &ev, 0) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
          enet_packet_destroy(ev.packet);
      // One service call returns at most one event, so the server is drained until nothing is
      // pending. Events other than a receive carry no packet to count or destroy.
      while (enet_host_service(r.server, &ev, 0) > 0) {
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        enet_packet_destroy(ev.packet);
        got++;
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * BURST * CLIENTS);
}

// Wall time is what counts for latency and rate. The two sides of a ratio need the same time unit,
// since the reporter's values are in the unit set here.
BENCHMARK(BM_RoundTrip_QN)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RoundTrip_ENet)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Throughput_QN)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Throughput_ENet)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// Console output plus the time per iteration of every run, for the ratios;
// with repetitions the median is used.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // function_name is the bare name without suffixes such as the minimum time, so main can look
  // runs up by it. Repeated runs overwrite each other in perIteration, which keeps the last one.
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration)
        perIteration[r.run_name.function_name] = r.GetAdjustedRealTime();
      else if (r.aggregate_name == "median")
        median[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  // Returns 0 for a benchmark that was filtered out or failed, and main then prints no ratio for
  // it.
  double Get(const std::string &name) const {
    auto m = median.find(name);
    if (m != median.end()) return m->second;
    auto i = perIteration.find(name);
    return i != perIteration.end() ? i->second : 0;
  }
  std::map<std::string, double> perIteration, median;
};

} // namespace

int main(int argc, char **argv) {
  qdbg_set_flags(qdbg_get_flags() & ~QDBG_ON);
  qmsg_set_output(quiet);
  qwarn_set_output(quiet);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Times are per iteration, but both sides handle the same number of messages in one, so the
  // count cancels out: 600 us against 400 us for 512 messages gives 1.50, as it would per message.
  auto ratio = [&](const char *ours, const char *peer, const char *what) {
    double a = reporter.Get(ours), b = reporter.Get(peer);
    if (a > 0 && b > 0)
      printf("%s: QNServer/QNClient over plain ENet = %.2f (time per message)\n", what, a / b);
  };
  ratio("BM_RoundTrip_QN", "BM_RoundTrip_ENet", "round trip");
  ratio("BM_Throughput_QN", "BM_Throughput_ENet", "throughput");
  benchmark::Shutdown();
  return 0;
}
