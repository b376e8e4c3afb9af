// Dash-link datagrams as the data analyser's live run takes them in, on any
// bytes sent over loopback: a data packet lands in the run's signals at the
// index of its time (or is out of range and lands nowhere), a negative lap
// empties the run, the three live laps follow the run's newest lap, and a
// track name becomes a folder name only when it is a plain one.
#include "engine/analyser/plap.h"
#include "engine/analyser/prun.h"
#include "engine/controls/rdashlink.h"
#include "fuzz_support.h"
#include "ulmo/qnsocket.h"
#include "vaska/telemetry/psignals.h"

#include <cstdlib>
#include <cstring>

namespace {

const char DEFINITIONS[] =
    "signals\n{\n  velocity\n  {\n    live=1\n  }\n  lap\n  {\n    live=1\n  }\n"
    "  gear\n  {\n    live=1\n  }\n  rpm\n  {\n    factor=0\n    live=1\n  }\n}\n";

struct Live {
  PRunList runs;
  PLapList laps;
  PRun *run = nullptr;
  QNSocket sender;
  bool opened = false;
  Live() {
    // The definitions are read from the working folder.
    if (chdir(fuzz::PrivateDir().c_str()) != 0) abort();
    fuzz::WriteFile("telemetry_signals.ini", DEFINITIONS, sizeof DEFINITIONS - 1);
    run = runs.AddLiveRun("Live run", 0);
    laps.AddLapsOfRun(run, nullptr);
    opened = sender.Open(0, QNSocket::UDP, QNSocket::NO_BIND, nullptr);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  static Live live;
  if (!live.opened || size > RDashLinkServer::MAX_DATAGRAM) return 0;
  QNAddress to;
  to.GetByName("127.0.0.1");
  to.SetPort(live.run->GetLivePort());
  if (live.sender.Write(data, int(size), &to) != int(size)) return 0;
  RDashData packet;
  packet.Clear();
  const bool stored = live.run->ReceiveLive(&packet);
  if (stored && size != RDashData::SIZE) abort();
  if (stored) {
    if (live.run->liveTime != float(packet.simTime) * 0.001f) abort();
    PSignal *lap = live.run->signals->FindSignal("lap");
    if (!lap || lap->GetLastValue() != float(packet.lap)) abort();
    if (packet.lap >= 0) live.laps.UpdateLiveLaps(live.run);
    if (live.laps.GetCount() != PLapList::LIVE_LAPS) abort();
  }
  char track[33];
  if (size == RDashData::SIZE) {
    memcpy(&packet, data, size);
    const bool plain = PPacketTrackName(packet, track);
    if (strlen(track) > 32) abort();
    if (plain && (strchr(track, '/') || strchr(track, '\\') || strstr(track, ".."))) abort();
  }
  return 0;
}
