// What arrives from other machines, on any bytes, as the running engine
// meets it with its own hooks, a coupe of a remote client on the sample
// oval and a local coupe driving:
//   first byte 255    console datagrams to the console's socket on
//                     127.0.0.1, one for each part between lines "===",
//                     each run as a remote console line in its frame;
//   any other         a multiplayer message, its first byte as the
//                     multiplayer target's seeds have it: bit 0 the
//                     receiving role (server machine or pure client), the
//                     rest the sender (an unknown peer, the server, the
//                     server's own client or a remote client).
// The engine starts once a process; the cars, the network's clients and
// role, the pause and the track are made as they were after each input.
#include "engine/core/rcontext.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rconsole.h"
#include "fuzz/engine_fuzz.h"
#include "ulmo/qnmessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzz::engine;
using fuzz::engineHost;

constexpr int REMOTE_CLIENT = 72, REMOTE_OBJECT = 501;
constexpr uint8_t CONSOLE = 255;

int sender = -1; // the console's one remote peer

void Open() {
  sender = socket(AF_INET, SOCK_DGRAM, 0);
  if (sender < 0) abort();
}

void SendToConsole(const uint8_t *data, size_t size) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(engine->console->GetSocketPort()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (const std::string &part : fuzz::Parts(data, size, 16)) {
    // Loopback delivers before sendto returns; the console takes one line a
    // frame.
    if (sendto(sender, part.data(), part.size(), 0, reinterpret_cast<const sockaddr *>(&to),
               sizeof to) < 0)
      abort();
    engineHost->RunFor(10);
    char answer[2048];
    while (recv(sender, answer, sizeof answer, MSG_DONTWAIT) > 0) {}
  }
}

void Receive(const uint8_t *data, size_t size) {
  static const int senders[] = {-1, RNetwork::SERVER_ID, RNetwork::SERVER_ID + 1, REMOTE_CLIENT,
                                REMOTE_CLIENT + 1};
  RNetwork *net = engine->network;
  net->SetFlags((data[0] & 1) ? RNetwork::SERVER | RNetwork::CLIENT : RNetwork::CLIENT);
  QNMessage in;
  in.MakeFrom(data + 1, int(size - 1));
  in.SetSender(senders[(data[0] >> 1) % 5]);
  // As the network hands a received message on.
  RMessage *m = net->GrabGlobalMessage();
  QNMessage *own = m->message;
  m->message = &in;
  m->Handle();
  m->message = own;
  net->ReleaseGlobalMessage();
  engineHost->RunFor(30);
}

// A local coupe driving and a remote client's coupe beside it.
void PlaceCars() {
  fuzz::AddCoupe();
  RCar *remote = new RCar("coupe", 0);
  if (!remote->Load()) abort();
  remote->objectID = REMOTE_OBJECT;
  remote->ownerClient = REMOTE_CLIENT;
  remote->SetNetworkCar(true);
  if (!engine->scene->AddCar(remote, RScene::ADD_KEEP_FOCUS)) abort();
  remote->WarpToGridOrPit(0, 1);
}

void Reset(uint32_t flags) {
  engine->network->SetFlags(flags);
  engine->network->ResetClients();
  engine->network->AddClientInfo(REMOTE_CLIENT);
  fuzz::RemoveCars();
  fuzz::ResetTrack(false);
  PlaceCars();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static uint32_t flags = 0;
  if (!engine) {
    fuzz::StartEngine(nullptr);
    Open();
    flags = engine->network->GetFlags();
    Reset(flags);
  }
  if (size == 0) return 0;
  if (data[0] == CONSOLE) {
    SendToConsole(data + 1, size - 1);
  } else {
    Receive(data, size);
  }
  Reset(flags);
  return 0;
}
