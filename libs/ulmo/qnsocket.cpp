/*
 * Wraps one IPv4 socket descriptor for UDP and for both ends of TCP. Open() makes a datagram
 * socket or a connected stream; Listen() and then Accept() give the serving side, with a new
 * object for the connection taken. Descriptor, type and flags are shared state: Write() picks its
 * system call by type_ and its destination by flags_, and Close() returns the handle to -1. When
 * creating, binding, connecting, sending or setting an option fails in the system, errno is passed
 * on through qnSetLastErrorFromErrno() before the failure is returned. The option setters need a
 * descriptor, so they come after Open() or Listen().
 */
#include "ulmo/qnsocket.h"

#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

// -1 marks "no descriptor" because 0 is a valid one. Starting the layer here lets a socket be made
// without a call to qnInit() first.
QNSocket::QNSocket() : handle_(-1), flags_(0), type_(UDP), peer_{}, port_(0) {
  memset(&listenAddr_, 0, sizeof listenAddr_);
  if (!qnIsStarted()) qnInit();
}

// The object owns its descriptor, also one put in by SetHandle(); a second owner would close the
// same number twice, possibly after the system had given it out again.
QNSocket::~QNSocket() { Close(); }

// extraFlags add to those of earlier calls, and Close() does not clear them, so a flag given once
// also holds for a later Open(). For UDP a host sets the default destination and leaves the socket
// unbound; without one the socket is bound to the port unless NO_BIND is set. For TCP the host is
// required and the call waits for the connection.
bool QNSocket::Open(int aPort, int aType, int extraFlags, const char *host) {
  qmsg("QNSocket:Open(port=%d, host=%s)\n", aPort, host ? host : "(null)");
  flags_ |= extraFlags;
  port_ = aPort;
  type_ = aType;
  if (type_ != TCP && type_ != UDP) {
    qnReportError("QNSocket:Open(); unknown type %d", type_);
    return false;
  }
  // The old descriptor has to go before handle_ is overwritten, or it would leak.
  Close();
  handle_ = socket(AF_INET, type_ == TCP ? SOCK_STREAM : SOCK_DGRAM,
                   type_ == TCP ? IPPROTO_TCP : IPPROTO_UDP);
  if (handle_ < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:Open(); can't create socket");
    return false;
  }
  // SO_REUSEADDR affects bind() if it is set beforehand, hence the order of the steps below.
  if (type_ == UDP) {
    // A failed open leaves no half-made socket behind.
    if ((flags_ & REUSE_ADDR) && SetReuseAddr(true) < 0) return failOpen();
    localAddr_.Set(AF_INET, INADDR_ANY, port_);
    remoteAddr_.Set(AF_INET, INADDR_ANY, port_);
    if (host && *host) {
      remoteAddr_.GetByName(host);
    } else if (!(flags_ & NO_BIND)) {
      if (BindAny(port_) < 0) return failOpen();
    }
    if ((flags_ & BROADCAST) && SetBroadcast(true) < 0) return failOpen();
    return true;
  }
  // TCP: connect to the host at once.
  in_addr a;
  // The hints limit the lookup to IPv4, which makes the cast to sockaddr_in below valid. The first
  // address found is the one tried.
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (!host || getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
    qwarn("QClientSocket::Open(); host '%s' unknown", host ? host : "(null)");
    return failOpen();
  }
  // Copied out before freeaddrinfo() releases the memory that ai_addr points to.
  a = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  remoteAddr_.Set(AF_INET, ntohl(a.s_addr), port_);
  if (connect(handle_, reinterpret_cast<sockaddr *>(remoteAddr_.GetSockAddr()),
              sizeof(sockaddr_in)) < 0) {
    qnSetLastErrorFromErrno();
    qwarn("QSocket::Open(); can't connect to '%s'", host);
    return failOpen();
  }
  return true;
}

bool QNSocket::failOpen() {
  Close();
  return false;
}

// May be called repeatedly: with the handle at -1 a second call closes nothing. Type, port and
// flags stay as they were.
void QNSocket::Close() {
  if (handle_ >= 0) close(handle_);
  handle_ = -1;
}

// One system call per write, so TCP may take fewer bytes than asked and the caller must check the
// result. dest counts for UDP without BROADCAST; null there means the destination set by Open().
int QNSocket::Write(const void *data, int length, QNAddress *dest) {
  if (length < 0) return 0;
  ssize_t r;
  if (type_ == UDP) {
    const sockaddr_in *to;
    if (flags_ & BROADCAST) {
      // Broadcasts always go to the socket's own port.
      localAddr_.Set(AF_INET, qnGetBroadcastAddress(), port_);
      to = localAddr_.GetSockAddr();
    } else {
      to = dest ? dest->GetSockAddr() : remoteAddr_.GetSockAddr();
    }
    r = sendto(handle_, data, size_t(length), 0, reinterpret_cast<const sockaddr *>(to),
               sizeof(sockaddr_in));
  } else {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; this way it is an ordinary error.
    r = send(handle_, data, size_t(length), MSG_NOSIGNAL);
  }
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:Write(); failed (%s)", dest ? dest->ToString() : "<no_addr>");
  }
  return int(r);
}

// The result is that of the last send alone; with n at 0 or below nothing goes out and it is 0.
int QNSocket::WriteRepeated(const void *data, int length, QNAddress *dest, int n) {
  int r = 0;
  for (int i = 0; i < n; i++) r = Write(data, length, dest);
  return r;
}

// For UDP the part of a datagram that does not fit is lost: of 5000 bytes, at most 4096 come back.
// A blocking socket waits here for data, and on TCP a 0 can also mean that the peer has closed.
int QNSocket::Read(void *buffer, int size, QNAddress *sender) {
  if (!buffer || size <= 0) return 0;
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  ssize_t r = recvfrom(handle_, buffer, size_t(std::min(size, int(MAX_READ))), 0,
                       reinterpret_cast<sockaddr *>(&from), &fromLen);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
  if (sender) {
    sockaddr_in *s = sender->GetSockAddr();
    s->sin_family = from.sin_family;
    s->sin_port = from.sin_port;
    s->sin_addr = from.sin_addr;
  }
  return int(r);
}

// After 0 or -1 the message keeps its former length, so callers must go by the return value.
int QNSocket::ReadMessage(QNMessage *msg) {
  int n = Read(msg->GetData(), QNMessage::MAX_SIZE, msg->GetAddress());
  if (n > 0) msg->SetLength(n);
  return n;
}

int QNSocket::SetNonBlocking(bool on) {
  if (handle_ < 0) return -1;
  int v = on ? 1 : 0;
  int r = ioctl(handle_, FIONBIO, &v);
  if (r < 0) qnSetLastErrorFromErrno();
  return r;
}

// Also keeps the BROADCAST flag, by which Write() ignores its dest and uses the broadcast address.
int QNSocket::SetBroadcast(bool on) {
  if (handle_ < 0) {
    qnReportError("QNSocket:SetBroad(); socket is not yet open");
    return -1;
  }
  int v = on ? 1 : 0;
  int r = setsockopt(handle_, SOL_SOCKET, SO_BROADCAST, &v, sizeof v);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:SetBroadcast(); can't set");
  }
  if (on)
    flags_ |= BROADCAST;
  else
    flags_ &= ~BROADCAST;
  return r;
}

int QNSocket::SetReuseAddr(bool on) {
  if (handle_ < 0) {
    qwarn("QNSocket:SetReuseAddr(%d) called before socket is open", on);
    return -1;
  }
  int v = on ? 1 : 0;
  int r = setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:SetReuseAddr(); can't set");
  }
  return r;
}

// With l_onoff at 0, close() returns at once and the system goes on sending queued data in the
// background.
int QNSocket::SetDontLinger() {
  if (handle_ < 0) {
    qnReportError("QNSocket:SetDontLinger(); socket is not yet open");
    return -1;
  }
  linger l{};
  l.l_onoff = 0;
  int r = setsockopt(handle_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:SetDontLinger(); can't set");
  }
  return r;
}

int QNSocket::SetNoDelay() {
  if (handle_ < 0) return -1;
  qerr("QNSocket:SetNoDelay(); nyi");
  return 0;
}

// With port 0 the system picks a free one; port_ does not learn it, but GetLocalAddress() can
// tell.
int QNSocket::BindAny(int aPort) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(aPort));
  int r = bind(handle_, reinterpret_cast<sockaddr *>(&a), sizeof a);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:BindAny(); can't bind to port %d", aPort);
  }
  return r;
}

int QNSocket::Bind(const sockaddr_in *address) {
  if (handle_ < 0 || !address) return -1;
  int r = bind(handle_, reinterpret_cast<const sockaddr *>(address), sizeof(sockaddr_in));
  if (r < 0) {
    qnSetLastErrorFromErrno();
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    qnReportSocketError("QNSocket:Bind(); can't bind to address %s", text);
  }
  return r;
}

void QNSocket::GetLocalAddress(QNAddress *out) {
  if (!out) return;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(handle_, reinterpret_cast<sockaddr *>(&a), &len) < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket::GetLocalAddress(); getsockname() failed");
    return;
  }
  sockaddr_in *s = out->GetSockAddr();
  s->sin_family = a.sin_family;
  s->sin_port = a.sin_port;
  s->sin_addr = a.sin_addr;
}

int QNSocket::GetBytesAvailable() {
  if (handle_ < 0) return -1;
  int n = 0;
  if (ioctl(handle_, FIONREAD, &n) < 0) {
    qnSetLastErrorFromErrno();
    return -1;
  }
  return n;
}

// INADDR_ANY leaves the choice of interface to the system. The group must be a dotted address, as
// names are not looked up.
bool QNSocket::JoinMulticastGroup(const char *group) {
  ip_mreq m{};
  if (!group || !inet_aton(group, &m.imr_multiaddr)) return false;
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) < 0) {
    qnSetLastErrorFromErrno();
    return false;
  }
  return true;
}

int QNSocket::SetMulticastTTL(unsigned char ttl) {
  int r = setsockopt(handle_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  if (r < 0) qnSetLastErrorFromErrno();
  return r;
}

int QNSocket::SetMulticastLoop(unsigned char loop) {
  int r = setsockopt(handle_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  if (r < 0) qnSetLastErrorFromErrno();
  return r;
}

// A failure after the socket was created closes it again, so false leaves no handle behind. quiet
// silences the warning about a failed bind, not the others.
bool QNSocket::Listen(int aPort, int backlog, bool quiet) {
  Close();
  type_ = TCP;
  port_ = aPort;
  handle_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle_ < 0) {
    qnSetLastErrorFromErrno();
    qerr("QNSocket:Listen(); can't create (inet/stream) socket\n");
    return false;
  }
  memset(&listenAddr_, 0, sizeof listenAddr_);
  listenAddr_.sin_family = AF_INET;
  listenAddr_.sin_addr.s_addr = htonl(INADDR_ANY);
  listenAddr_.sin_port = htons(uint16_t(aPort));
  if (bind(handle_, reinterpret_cast<sockaddr *>(&listenAddr_), sizeof listenAddr_) < 0) {
    qnSetLastErrorFromErrno();
    if (!quiet) qwarn("QNSocket:Listen(): bind failed; %s", strerror(errno));
    Close();
    return false;
  }
  if (listen(handle_, backlog) < 0) {
    qnSetLastErrorFromErrno();
    qwarn("QNSocket:Listen(): listen() failed");
    Close();
    return false;
  }
  return true;
}

// The caller owns the returned object. With timeoutUs at 0 select() is skipped and accept() itself
// waits, if the socket is blocking. listenAddr_ has done its work in bind() and is reused for the
// peer's address.
QNSocket *QNSocket::Accept(int timeoutUs) {
  if (handle_ < 0) return nullptr;
  if (timeoutUs > 0) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(handle_, &set);
    // tv_usec must stay below a million: 1500000 becomes 1 s and 500000 us.
    timeval tv{timeoutUs / 1000000, timeoutUs % 1000000};
    if (select(handle_ + 1, &set, nullptr, nullptr, &tv) <= 0) return nullptr;
  }
  socklen_t len = sizeof listenAddr_;
  int h = accept(handle_, reinterpret_cast<sockaddr *>(&listenAddr_), &len);
  if (h < 0) {
    qnSetLastErrorFromErrno();
    qwarn("QNSocket::Accept() failed to accept");
    return nullptr;
  }
  // s_addr is in network order, so its bytes in memory are the parts of the address from left to
  // right, whatever the machine's byte order. The longest text has 15 characters and fits with its
  // terminator.
  const unsigned char *b = reinterpret_cast<const unsigned char *>(&listenAddr_.sin_addr.s_addr);
  char text[16];
  snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  QNSocket *s = new QNSocket;
  s->handle_ = h;
  s->type_ = TCP;
  s->port_ = port_;
  s->SetPeer(text);
  peer_[0] = 0;
  return s;
}

// Longer text is cut to 15 characters and the terminator; null clears the name.
void QNSocket::SetPeer(const char *text) { snprintf(peer_, sizeof peer_, "%s", text ? text : ""); }
