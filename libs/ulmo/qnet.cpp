/*
 * Brings the networking layer up and down and keeps the state it shares: local address, clock,
 * broadcast address and a last error for each thread. qnInit builds the address and clock, starts
 * ENet, then connects the log and the settings to this layer; qnShutdown drops the address, clock
 * and ENet again. A failed socket call has its errno turned into a Winsock number, which the
 * report functions later print with the system's text. Outside the span from qnInit to qnShutdown
 * the address and clock getters return null and the time is 0.
 */
#include "ulmo/qnet.h"

#include "ulmo/qnaddress.h"
#include "ulmo/qnlogudp.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

bool started;
QNAddress *localAddress;
QTimer *netClock;
// Set once the clock follows the engine's simulated time.
std::atomic<bool> heldTime{false};
std::atomic<int> heldMilliseconds{0};
// Per thread, like errno, so a failure in one thread neither silences nor mislabels a report from
// another.
thread_local int lastError;
uint32_t broadcastAddress = 0xFFFFFFFFu;

constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEHOSTUNREACH = 10065;

struct ErrnoMap {
  int err;
  int wsa;
};
// errno -> Winsock number
const ErrnoMap errnoTable[] = {
    {EINTR, 10004},           {EBADF, 10009},
    {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},          {EMFILE, 10024},
    {EAGAIN, WSAEWOULDBLOCK}, {EINPROGRESS, 10036},
    {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},        {ESHUTDOWN, 10058},
    {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, WSAEHOSTUNREACH},
};

void report(bool always, const char *fmt, va_list args) {
  if (!always && (lastError == WSAEWOULDBLOCK || lastError == WSAEHOSTUNREACH)) return;
  char text[1024];
  vsnprintf(text, sizeof text, fmt, args);
  qwarn("[QN] %s (%d/%s)", text, lastError, qnWinsockErrorName(lastError));
}

// First IPv4 address of an interface that is up and not loopback; the
// resolver maps the host name to 127.0.1.1 here, which no peer can reach.
uint32_t findLocalIPv4() {
  // Host byte order, as is the ntohl result below. Loopback remains the answer when the list can't
  // be read or no interface qualifies.
  uint32_t found = INADDR_LOOPBACK;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs *i = list; i; i = i->ifa_next) {
    // An interface without an address is listed with a null ifa_addr, so that test must come
    // first.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
    found = ntohl(reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
    break;
  }
  freeifaddrs(list);
  return found;
}

// The base of the settings' relative host values ('+N', '/G+N').
bool localIPv4(unsigned char ip[4]) {
  if (!localAddress) return false;
  uint32_t a = localAddress->GetAddress();
  memcpy(ip, &a, 4);
  return true;
}

} // namespace

int qnWinsockError(int errnoValue) {
  if (errnoValue == 0) return 0;
  // Tested apart from the table because POSIX lets EWOULDBLOCK differ from EAGAIN, which is the
  // one listed there.
  if (errnoValue == EWOULDBLOCK) return WSAEWOULDBLOCK;
  for (const ErrnoMap &m : errnoTable)
    if (m.err == errnoValue) return m.wsa;
  // An unlisted errno passes through unchanged; being below 10000, it is still recognised as an
  // errno by qnWinsockErrorName.
  return errnoValue;
}

// Goes back from the Winsock number to an errno and asks the system for its text: 10061 finds
// ECONNREFUSED. Number 0 and unlisted numbers from 10000 up end as "<unknown error>".
const char *qnWinsockErrorName(int wsaError) {
  if (wsaError == WSAENOPROTOOPT) return "Bad protocol option";
  // The system's own reason for the number it came from.
  int err = wsaError < 10000 ? wsaError : 0;
  for (const ErrnoMap &m : errnoTable)
    if (m.wsa == wsaError) err = m.err;
  const char *reason = err > 0 ? strerrordesc_np(err) : nullptr;
  return reason ? reason : "<unknown error>";
}

int qnGetLastError() { return lastError; }
void qnSetLastErrorFromErrno() { lastError = qnWinsockError(errno); }

void qnReportSocketError(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report(false, fmt, args);
  va_end(args);
}

void qnReportError(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report(true, fmt, args);
  va_end(args);
}

bool qnInit() {
  if (started) return false;
  started = true;
  localAddress = new QNAddress;
  // POSIX sockets need no start-up of their own.
  char name[256] = "";
  // The zeroed buffer and the byte held back keep the name terminated even when gethostname cuts
  // it.
  gethostname(name, sizeof name - 1);
  localAddress->SetHostName(name);
  localAddress->Set(AF_INET, findLocalIPv4(), 0);
  netClock = new QTimer;
  netClock->Restart();
  // A time held during an earlier run must not freeze the restarted clock.
  heldTime = false;
  // Null entries leave ENet on its default allocator and abort handler.
  ENetCallbacks callbacks = {nullptr, nullptr, nullptr};
  if (enet_initialize_with_callbacks(ENET_VERSION_CREATE(1, 3, 2), &callbacks) != 0)
    qerr("qnInit: can't initialize enet");
  qnInstallLogUDP();
  QInfoSetLocalAddressFunc(localIPv4);
  qlog_set_net_shutdown(qnShutdown);
  return true;
}

// Does nothing when not started, so a repeated call can't free twice; afterwards qnInit may run
// again.
void qnShutdown() {
  if (!started) return;
  delete localAddress;
  delete netClock;
  netClock = nullptr;
  localAddress = nullptr;
  started = false;
  enet_deinitialize();
}

bool qnIsStarted() { return started; }
QNAddress *qnGetLocalAddress() { return localAddress; }

QTimer *qnGetClock() { return netClock; }
int qnGetTime() {
  if (!netClock) return 0;
  // The acquire load pairs with the release store in qnSetTime: a thread that sees the flag also
  // sees the milliseconds stored before it.
  if (heldTime.load(std::memory_order_acquire))
    return heldMilliseconds.load(std::memory_order_relaxed);
  return netClock->GetMilliSeconds();
}

void qnSetTime(int ms) {
  // The value must be stored before the flag, or a reader could find the clock held at a stale
  // time.
  heldMilliseconds.store(ms, std::memory_order_relaxed);
  heldTime.store(true, std::memory_order_release);
}

void qnSetBroadcastAddress(uint32_t address) { broadcastAddress = address; }
uint32_t qnGetBroadcastAddress() { return broadcastAddress; }
