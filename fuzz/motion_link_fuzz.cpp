// A motion platform's link on any datagrams over 127.0.0.1: the input is a
// run of records, two bytes of length (the top bit: sent by a stranger,
// not by the platform) and that many bytes. The link takes the platform's
// datagrams whole and in order (cut at its largest), counts the stranger's
// as dropped, and the field reader reads each in both byte orders, a read
// past the end failing with 0. What the link sends reaches the platform.
#include "engine/controls/motion/qmotionplatform.h"
#include "fuzz/fuzz_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Bound() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) abort();
  return s;
}

int PortOf(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) != 0) abort();
  return ntohs(a.sin_port);
}

void SendTo(int s, int port, const uint8_t *data, size_t size) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sendto(s, data, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) abort();
}

uint32_t Word(const uint8_t *p, bool bigEndian) {
  return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Words, floats, a short, a byte and the text, as a status reader takes
// them: a field that fits is read and passed, one that does not fails, is
// 0 and leaves the place where it was.
void ReadFields(const std::vector<uint8_t> &d, bool bigEndian) {
  QMotionReader r(d.data(), int(d.size()), bigEndian);
  size_t at = 0;
  bool failed = false;
  auto fits = [&](size_t n) {
    const bool ok = at + n <= d.size();
    failed |= !ok;
    return ok;
  };
  for (int i = 0; i < 3; i++) {
    int32_t v = 1;
    const bool expect = fits(4);
    if (r.Int(v) != expect || (expect ? uint32_t(v) != Word(d.data() + at, bigEndian) : v != 0))
      abort();
    if (expect) at += 4;
  }
  float f[2];
  bool both = true;
  for (int i = 0; i < 2; i++)
    if (fits(4)) {
      at += 4;
    } else {
      both = false;
    }
  if (r.Floats(f, 2) != both) abort();
  uint16_t sh = 1;
  const bool shortFits = fits(2);
  if (r.Short(sh) != shortFits || (!shortFits && sh != 0)) abort();
  if (shortFits) at += 2;
  uint8_t b = 1;
  const bool byteFits = fits(1);
  if (r.Byte(b) != byteFits || (byteFits ? b != d[at] : b != 0)) abort();
  if (byteFits) at++;
  if (r.Failed() != failed || r.Left() != int(d.size() - at)) abort();
  char text[64];
  r.Text(text, sizeof text);
  if (strlen(text) >= sizeof text || r.Left() < 0) abort();
  if (r.Skip(-1) || r.Skip(r.Left() + 1)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  static int platform = -1, stranger = -1;
  static QMotionLink *link = nullptr;
  if (!link) {
    platform = Bound();
    stranger = Bound();
    link = new QMotionLink;
    if (!link->Open("127.0.0.1", PortOf(platform), true, 0, "send %d", "read %d")) abort();
  }
  const int readPort = link->GetReadPort(), droppedBefore = link->GetDroppedCount();

  std::vector<std::vector<uint8_t>> expected;
  int strangers = 0;
  for (size_t at = 0; at + 2 <= size && expected.size() + size_t(strangers) < 64;) {
    const bool fromStranger = data[at + 1] & 0x80;
    size_t n = size_t(data[at] | (data[at + 1] & 0x7f) << 8);
    at += 2;
    if (n > size - at) n = size - at;
    // An empty datagram reads as nothing waiting: none is sent.
    if (n > 0) {
      SendTo(fromStranger ? stranger : platform, readPort, data + at, n);
      if (fromStranger) {
        strangers++;
      } else {
        expected.emplace_back(data + at,
                              data + at + std::min<size_t>(n, QMotionLink::MAX_DATAGRAM));
      }
    }
    at += n;
  }

  std::vector<std::vector<uint8_t>> taken;
  link->ReceiveAll([&](const unsigned char *d, int n) { taken.emplace_back(d, d + n); });
  if (taken != expected || link->GetDroppedCount() - droppedBefore != strangers) abort();
  for (const auto &d : taken) {
    ReadFields(d, false);
    ReadFields(d, true);
  }

  // The link's own datagram reaches the platform.
  if (size == 0) return 0;
  const size_t sent = std::min<size_t>(size, 512);
  link->Send(data, int(sent));
  uint8_t got[600];
  const ssize_t n = recv(platform, got, sizeof got, MSG_DONTWAIT);
  if (n != ssize_t(sent) || memcmp(got, data, sent) != 0) abort();
  return 0;
}
