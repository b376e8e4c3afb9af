// The console's query socket and its server's lines, on the running engine
// (the sample oval, a coupe driving): the input's parts between lines
// "===" are each a datagram to the query socket when they start with '?'
// (the rest of the part) and else a line a client of the console server
// sends. The query thread answers "ping" and "info" and nothing else, in
// order (a last "ping" marks the end); the server's lines run as remote
// console lines, one a frame at most, none lost.
#include "engine/scripting/rconsole.h"
#include "fuzz/engine_fuzz.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzz::engine;
using fuzz::engineHost;

int querier = -1;
QNClient *client = nullptr;
int incoming = 0; // server lines the console took

void CountIncoming(const char *text) {
  if (strncmp(text, "RConsole incoming msg", 21) == 0) incoming++;
}

void Prepare(RTestHost &host) {
  // Two ports nobody holds, told apart by holding both while they are read.
  int query = 0, server = 0;
  const int a = fuzz::LoopbackSocket(&query), b = fuzz::LoopbackSocket(&server);
  close(a);
  close(b);
  host.WriteSettings("limits.max_sim_time_per_frame=200\nconsole.port_mt=" + std::to_string(query) +
                     "\nconsole.port_server=" + std::to_string(server) + "\n");
}

void Open() {
  if (!engine->console->HasQueryThread() || !engine->console->GetServerPort()) abort();
  querier = socket(AF_INET, SOCK_DGRAM, 0);
  // The thread looks for datagrams every 100 ms when idle.
  timeval wait{2, 0};
  if (querier < 0 || setsockopt(querier, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) abort();
  client = new QNClient(1, "console");
  if (!client->Connect("127.0.0.1", engine->console->GetServerPort(), 1)) abort();
  for (int i = 0; i < 2000 && !client->IsConnected(); i++) {
    engineHost->RunFor(10);
    client->Receive();
    usleep(1000);
  }
  if (!client->IsConnected()) abort();
  atexit([] { client->DisconnectNow(); });
  qmsg_set_output(CountIncoming);
}

void Query(const std::string &text) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(engine->console->GetQueryPort()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An empty datagram reads as none waiting.
  if (!text.empty() && sendto(querier, text.data(), text.size(), 0,
                              reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
    abort();
}

void PlaceCar() {
  fuzz::RemoveCars();
  fuzz::ResetTrack(false);
  fuzz::AddCoupe();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!engine) {
    fuzz::StartEngine(&Prepare);
    Open();
    PlaceCar();
  }
  std::vector<std::string> expected;
  int lines = 0;
  for (const std::string &part : fuzz::Parts(data, size, 16)) {
    if (!part.empty() && part[0] == '?') {
      const std::string text = part.substr(1, RConsole::MAX_DATAGRAM);
      Query(text);
      const std::string asked = text.c_str(); // the thread reads up to a 0
      if (!text.empty() && asked == "ping") expected.push_back("ping ok");
      if (!text.empty() && asked == "info") expected.push_back("info");
      continue;
    }
    QNMessage m;
    m.Clear(true);
    m.SetReliable();
    m.AddString(part.substr(0, RConsole::MAX_DATAGRAM).c_str());
    client->Send(&m);
    lines++;
  }
  client->Flush();
  Query("ping");
  expected.push_back("ping ok");
  std::vector<std::string> answers;
  char reply[256];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (answers.size() < expected.size()) {
    const ssize_t n = recv(querier, reply, sizeof reply - 1, 0);
    // The fuzzer's timer interrupts the wait; the thread is silent only
    // when the wait ran out.
    if (n < 0 && errno == EINTR && std::chrono::steady_clock::now() < until) continue;
    if (n < 0) abort();
    reply[n] = 0;
    answers.push_back(strncmp(reply, "info ", 5) == 0 ? "info" : reply);
  }
  if (answers != expected) abort();

  // A line a frame: the frames after the last take nothing.
  const int before = incoming;
  for (int frame = 0; frame < lines + 2; frame++) {
    const int was = incoming;
    engineHost->RunFor(10);
    if (incoming - was > 1) abort();
    while (client->Receive()) {}
  }
  if (incoming - before != lines) abort();
  PlaceCar();
  return 0;
}
