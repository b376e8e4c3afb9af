/*
 * Fills, prints, sends and receives the dash link's two fixed-size records over UDP. The receiver
 * tells them apart by datagram length alone: 240 bytes are driving data, 404 the shift-light
 * table. The server binds its port and is polled without blocking, while the client writes each
 * record's raw bytes to one destination. Clear must run before a record's fields are set, since it
 * wipes all of them.
 */
#include "engine/controls/rdashlink.h"

#include "engine/controls/rpeer.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/log.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/qtimer.h"

#include <cmath>
#include <cstring>

void RDashData::Clear() {
  // Zeroing the whole record also clears the reserved fields and padding, so no stale memory goes
  // out on the wire.
  memset(this, 0, sizeof *this);
  memcpy(tag, "DATA", 4);
  version = VERSION;
  valid = 1;
}

// The timer is static, so the pattern runs on from the first call, whichever record is being
// filled.
void RDashData::FillTest() {
  static QTimer timer;
  if (!timer.IsRunning()) timer.Start();
  const int t = timer.GetMilliSeconds();
  const float ft = float(t);
  Clear();
  rpm = 3500 + 2500 * sinf(0.001f * ft);
  shiftLight = 0.5f + 0.25f * sinf(0.0017f * ft);
  const float s = sinf(0.0017f * ft);
  speed = 25 + 25 * s;
  // s swings between -1 and 1 and the cast drops the fraction: s = 0.5 gives 5.5, so gear 5.
  gear = int(4 + 3 * s);
  racePosition = int(3.6f + 2.6f * s);
  gLat = sinf(0.0019f * ft);
  gLon = sinf(0.0023f * ft);
  steering = float(QRandom() % 2000 - 1000) * 0.001f;
  handbrake = 0.5f + 0.5f * sinf(0.012f * ft);
  pacenote = int(5.5f + 5.5f * sinf(0.0012f * ft));
  lapTime = t;
  // Bit 0x200 of the milliseconds flips every 512 ms and bit 0x400 every 1024 ms, so these values
  // alternate at two rates.
  bestLap = (t & 0x200) ? 80230 : 5492;
  lastSplit = (t & 0x400) ? 120345 : 54321;
  flags = (t & 0x200) ? (LEFT_INDICATOR | RIGHT_INDICATOR | LIGHTS | HIGH_BEAM | SPEED_LIMITER) : 0;
  lapDistance = 0.01f * ft;
  lap = 1;
  racingClass = QRandom() % 5;
}

void RDashData::DbgPrint(const char *label) const { qdbg("RDashData:DbgPrint(%s) NYI\n", label); }

void RDashInfo1::Clear() {
  memset(this, 0, sizeof *this);
  memcpy(tag, "DINF", 4);
}

void RDashInfo1::DbgPrint(const char *label) const {
  qdbg("RDashInfo1:DbgPrint(%s)\n", label);
  for (int g = 0; g < GEARS; g++) {
    const int32_t *r = &rpmWarning[g * LIGHTS];
    qdbg("  gear %d: %d %d %d %d %d %d %d %d %d %d\n", g, r[0], r[1], r[2], r[3], r[4], r[5], r[6],
         r[7], r[8], r[9]);
  }
}

RDashLinkServer::RDashLinkServer(int port, const char *peerHost, int peerPort)
    : port_(port), peerPort_(peerPort) {
  peer_.GetByName(peerHost && *peerHost ? peerHost : "127.0.0.1");
  socket_ = new QNSocket;
  if (!socket_->Open(port, QNSocket::UDP, 0, nullptr)) {
    qerr("RDashLinkServer: Can't open UDP socket at port %d\n", port);
    // A null socket marks the failed open; Receive then reports NONE at once.
    delete socket_;
    socket_ = nullptr;
    return;
  }
  // Receive reads until nothing waits, so a blocking socket would stall its caller there.
  socket_->SetNonBlocking(true);
  QNAddress local;
  socket_->GetLocalAddress(&local);
  // With port 0 the system picks a free one, so the real number is read back.
  port_ = local.GetPort();
}

RDashLinkServer::~RDashLinkServer() { delete socket_; }

int RDashLinkServer::Receive(RDashData *data, RDashInfo1 *info) {
  if (!socket_) return NONE;
  if (!data) {
    qerr("RDashLinkServer:Receive(); data must be non-zero");
    return NONE;
  }
  unsigned char buffer[MAX_DATAGRAM];
  for (;;) {
    int n = socket_->Read(buffer, sizeof buffer, &address_);
    if (n <= 0) return NONE;
    // Someone else's datagram is skipped, so the caller's loop still sees
    // the dashboard's that wait behind it.
    if (!RIsFromPeer(address_, peer_, peerPort_)) {
      dropped_++;
      continue;
    }
    if (n == RDashData::SIZE) {
      memcpy(data, buffer, RDashData::SIZE);
      return DATA;
    }
    if (n == RDashInfo1::SIZE) {
      // Without an info buffer the datagram is still consumed and reported as INFO, so the
      // caller's loop goes on.
      if (info) memcpy(info, buffer, RDashInfo1::SIZE);
      return INFO;
    }
    qwarn("RDashLinkServer:Receive(); unsupported #bytes in packet (n=%d, expected %d (data) or %d "
          "(info))",
          n, int(RDashData::SIZE), int(RDashInfo1::SIZE));
    return NONE;
  }
}

RDashLinkClient::RDashLinkClient(const char *host, int port) : host_(host), port_(port) {
  socket_ = new QNSocket;
  if (!socket_->Open(port, QNSocket::UDP, QNSocket::NO_BIND, nullptr)) qfatal("Can't open socket");
  destination_.SetPort(port);
  destination_.GetByName(host);
}

RDashLinkClient::~RDashLinkClient() { delete socket_; }

void RDashLinkClient::SendData(const RDashData *data) {
  if (socket_) socket_->Write(data, RDashData::SIZE, &destination_);
}

void RDashLinkClient::SendInfo(const RDashInfo1 *info) {
  if (socket_) socket_->Write(info, RDashInfo1::SIZE, &destination_);
}
