// Multiview and auto-join messages on any bytes, as both ends meet them over
// 127.0.0.1: the running engine (the sample oval, a coupe of object ID 500
// driving) is a multiview slave and an auto-join slave of masters in this
// process, and a multiview master and an auto-join master of the engine's
// own hooks listen beside it, each with a slave in this process. The
// input's first byte picks who speaks (its value modulo 4):
//   0  the multiview master to the engine   2  the auto-join master to the engine
//   1  a slave to the multiview master      3  a slave to the auto-join master
// and the rest is a run of records, two bytes of length and that many
// bytes (cut at a message's size), each one message: the sender's 4-byte
// stamp, the type byte, the fields. The engine's frames take them and its
// steps go on with what they changed. A master's script lines are left out:
// a slave runs them with every command there is.
#include "engine/core/vkapp.h"
#include "engine/network/rautojoin.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rmultiviewtypes.h"
#include "fuzz/engine_fuzz.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/qinfo.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace {

using fuzz::engine;
using fuzz::engineHost;

constexpr int OBJECT = 500;
constexpr uint32_t LOOPBACK = 0x7f000001;

enum { MV_SLAVE, MV_MASTER, AJ_SLAVE, AJ_MASTER };

QNServer *mvMaster = nullptr, *ajMaster = nullptr; // the engine's masters
RMultiview *mv = nullptr;                          // a master beside the engine
RAutoJoin *aj = nullptr;
QInfo *masters = nullptr;
QNClient *mvSlave = nullptr, *ajSlave = nullptr; // their slaves

RMultiview *MakeMultiview() { return new RMultiview; }

void Prepare(RTestHost &host) {
  // The engine's multiview object comes from its application.
  vkGetMultiview = &MakeMultiview;
  mvMaster = new QNServer;
  ajMaster = new QNServer;
  if (!mvMaster->Create(0, 1, LOOPBACK) || !ajMaster->Create(0, 1, LOOPBACK)) abort();
  host.WriteSettings("limits.max_sim_time_per_frame=200\nmultiview.slave=1\n"
                     "multiview.master=127.0.0.1\nmultiview.port=" +
                     std::to_string(mvMaster->GetPort()) +
                     "\nautojoin.slave=1\nmultiplayer.server=127.0.0.1\nautojoin.port=" +
                     std::to_string(ajMaster->GetPort()) + "\n");
}

// Each peer served until every link is up (wall clock: the peers answer in
// real time).
void Connect() {
  masters = new QInfo(fuzz::PrivateFile("masters.ini").c_str(), QInfo::NO_WARN_MISSING);
  masters->SetInt("multiview.port", 0);
  masters->SetInt("autojoin.master", 1);
  masters->SetInt("autojoin.port", 0);
  mv = new RMultiview(masters);
  aj = new RAutoJoin(masters);
  if (!mv->Create() || !mv->IsMaster() || !aj->Create() || !aj->IsMaster()) abort();
  mvSlave = new QNClient(1, "Multiview");
  ajSlave = new QNClient(1, "Autojoin");
  if (!mvSlave->Connect("127.0.0.1", mv->GetPort(), 1) ||
      !ajSlave->Connect("127.0.0.1", aj->GetPort(), 1))
    abort();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(mvMaster->GetClientCount() == 1 && ajMaster->GetClientCount() == 1 &&
           mv->GetSlaveCount() == 1 && aj->GetClientCount() == 1 && mvSlave->IsConnected() &&
           ajSlave->IsConnected())) {
    if (std::chrono::steady_clock::now() > until) abort();
    engineHost->RunFor(10);
    mvMaster->Receive();
    ajMaster->Receive();
    mv->Update();
    aj->HandleServer();
    mvSlave->Receive();
    ajSlave->Receive();
    usleep(1000);
  }
  atexit([] {
    mvSlave->DisconnectNow();
    ajSlave->DisconnectNow();
    delete mvSlave;
    delete ajSlave;
    delete mv;
    delete aj;
    masters->SetFlags(0);
    delete masters;
  });
}

void PlaceCar() {
  fuzz::RemoveCars();
  fuzz::ResetTrack(false);
  if (RCar *car = fuzz::AddCoupe()) car->objectID = OBJECT;
}

// What came back to every peer, taken and dropped.
void Drain() {
  while (mvMaster->Receive()) {}
  while (ajMaster->Receive()) {}
  while (mvSlave->Receive()) {}
  while (ajSlave->Receive()) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!engine) {
    fuzz::StartEngine(&Prepare);
    Connect();
    PlaceCar();
  }
  if (size == 0) return 0;
  const int who = data[0] % 4;
  int sent = 0;
  QNMessage m;
  for (size_t at = 1; at + 2 <= size && sent < 64;) {
    size_t n = size_t(data[at] | data[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    if (n > size_t(QNMessage::MAX_SIZE)) n = QNMessage::MAX_SIZE;
    const uint8_t *bytes = data + at;
    at += n;
    if (who == MV_SLAVE && n > 4 && bytes[4] == RMV_SCRIPT) continue;
    m.MakeFrom(bytes, int(n));
    m.SetReliable();
    switch (who) {
      case MV_SLAVE:
        mvMaster->Send(&m, -1);
        break;
      case AJ_SLAVE:
        ajMaster->Send(&m, -1);
        break;
      case MV_MASTER:
        mvSlave->Send(&m);
        break;
      default:
        ajSlave->Send(&m);
        break;
    }
    sent++;
  }
  mvMaster->Flush();
  ajMaster->Flush();
  mvSlave->Flush();
  ajSlave->Flush();
  // Loopback delivers before the send returns: the next frames find them.
  for (int frame = 0; frame < sent + 3; frame++) {
    engineHost->RunFor(10);
    mv->Update();
    aj->HandleServer();
    Drain();
    if (frame >= 3 && who != AJ_MASTER) break;
  }
  engineHost->RunFor(30);
  Drain();
  PlaceCar();
  return 0;
}
