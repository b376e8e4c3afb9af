/*
 * Keeps an IPv4 address in network order inside a socket address and converts at the edges.
 * GetByName fills it from text, trying the dotted form before the resolver, and the other methods
 * read or change it in place. The port is set separately and a lookup leaves it alone.
 */
#include "ulmo/qnaddress.h"

#include "ulmo/qnet.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <string>

namespace {

// Resolves an IPv4 address of a host; the canonical name when asked for.
bool lookUp(const char *name, in_addr *out, std::string *official) {
  // IPv4 only, so the result can be read as a sockaddr_in.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  addrinfo *res = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
  *out = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
  // Copied before freeaddrinfo, which frees the name along with the list.
  if (official) *official = res->ai_canonname ? res->ai_canonname : name;
  freeaddrinfo(res);
  return true;
}

} // namespace

QNAddress::QNAddress() {
  memset(&addr_, 0, sizeof addr_);
  addr_.sin_family = AF_INET;
  addr_.sin_addr.s_addr = INADDR_ANY;
}

QNAddress::QNAddress(const QNAddress &o) : addr_(o.addr_), hostName_(o.hostName_) {}

QNAddress::~QNAddress() { memset(&addr_, 0, sizeof addr_); }

QNAddress &QNAddress::operator=(const QNAddress &o) {
  if (this != &o) {
    addr_.sin_family = o.addr_.sin_family;
    addr_.sin_port = o.addr_.sin_port;
    addr_.sin_addr = o.addr_.sin_addr;
    hostName_ = o.hostName_;
  }
  return *this;
}

bool QNAddress::operator==(const QNAddress &o) const {
  return addr_.sin_addr.s_addr == o.addr_.sin_addr.s_addr;
}

void QNAddress::Set(int family, uint32_t address, int port) {
  addr_.sin_family = sa_family_t(family);
  // Set takes host order while GetAddress returns network order, so a value from one must be
  // converted before it goes to the other.
  addr_.sin_addr.s_addr = htonl(address);
  addr_.sin_port = htons(uint16_t(port));
}

void QNAddress::SetPort(int port) { addr_.sin_port = htons(uint16_t(port)); }
int QNAddress::GetPort() const { return ntohs(addr_.sin_port); }
uint32_t QNAddress::GetAddress() const { return addr_.sin_addr.s_addr; }
const char *QNAddress::GetHostName() const { return hostName_.GetCString(); }
void QNAddress::SetHostName(const char *name) { hostName_ = name ? name : ""; }

bool QNAddress::GetByName(const char *text) {
  if (!text) text = "";
  // Stored before the lookup: after a failure the new name stays, while the address keeps its old
  // value.
  hostName_ = text;
  in_addr a;
  // Dotted text is settled here without asking the resolver.
  if (inet_aton(text, &a)) {
    addr_.sin_addr = a;
    return true;
  }
  if (lookUp(text, &a, nullptr)) {
    addr_.sin_addr = a;
    return true;
  }
  // Reached when the first lookup failed; this second try also fetches the canonical name, for the
  // log line.
  std::string official;
  if (!lookUp(text, &a, &official)) {
    qnReportSocketError("QNAddress:GetByName(%s) failed", text);
    return false;
  }
  addr_.sin_addr = a;
  qmsg("QNAddress::GetByName(%s)='%s'\n", text, official.c_str());
  return true;
}

const char *QNAddress::ToString() const {
  // The next call on any address overwrites this text, so copy it before formatting another one.
  static char buf[32];
  const unsigned char *b = reinterpret_cast<const unsigned char *>(&addr_.sin_addr.s_addr);
  snprintf(buf, sizeof buf, "%lu.%lu.%lu.%lu", (unsigned long)b[0], (unsigned long)b[1],
           (unsigned long)b[2], (unsigned long)b[3]);
  return buf;
}

bool QNAddress::IsMulticast() const {
  uint32_t a = ntohl(addr_.sin_addr.s_addr);
  return a >= 0xE0000000u && a <= 0xEFFFFFFFu;
}

void QNAddress::Renumber(int groupSize, int offset, int index) {
  if (groupSize == 0) {
    qwarn("QNAddress:Renumber(); groupSize=0; must be >=1");
    return;
  }
  if (index != 2 && index != 3) {
    qwarn("QNAddress:Renumber(); byteIndex must be 2 or 3");
    return;
  }
  unsigned char *b = reinterpret_cast<unsigned char *>(&addr_.sin_addr.s_addr);
  // The division rounds down to the start of the group: with groupSize 10 and offset 3, octet 47
  // becomes 40 + 3 = 43.
  b[index] = (unsigned char)((b[index] / groupSize) * groupSize + offset);
}

void QNAddress::GetLocalIp(char *buffer, int size) {
  if (!buffer || size <= 0) return;
  qnInit();
  QNAddress *local = qnGetLocalAddress();
  snprintf(buffer, size_t(size), "%s", local ? local->ToString() : "0.0.0.0");
}
