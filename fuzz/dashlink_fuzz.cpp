// Dash-link datagrams on any bytes, sent over loopback to the server: only
// the two record sizes are taken, and a taken record is the bytes sent.
#include "engine/controls/rdashlink.h"
#include "fuzz_support.h"
#include "ulmo/qnsocket.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  static RDashLinkServer server(0);
  static QNSocket sender;
  static bool opened = sender.Open(0, QNSocket::UDP, QNSocket::NO_BIND, nullptr);
  if (!opened || size > RDashLinkServer::MAX_DATAGRAM) return 0;
  QNAddress to;
  to.GetByName("127.0.0.1");
  to.SetPort(server.GetPort());
  if (sender.Write(data, int(size), &to) != int(size)) return 0;
  RDashData record;
  RDashInfo1 info;
  const int r = server.Receive(&record, &info);
  if (r == RDashLinkServer::DATA && (size != RDashData::SIZE || memcmp(&record, data, size) != 0))
    abort();
  if (r == RDashLinkServer::INFO && (size != RDashInfo1::SIZE || memcmp(&info, data, size) != 0))
    abort();
  if (r == RDashLinkServer::NONE && size > 0 &&
      (size == RDashData::SIZE || size == RDashInfo1::SIZE))
    abort();
  return 0;
}
