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

QNSocket::QNSocket() : handle(-1), flags(0), type(UDP), peer{}, port(0) {
  memset(&listenAddr, 0, sizeof listenAddr);
  if (!qnIsStarted()) qnInit();
}

QNSocket::~QNSocket() { Close(); }

bool QNSocket::Open(int aPort, int aType, int extraFlags, const char *host) {
  qmsg("QNSocket:Open(port=%d, host=%s)", aPort, host ? host : "(null)");
  flags |= extraFlags;
  port = aPort;
  type = aType;
  if (type != TCP && type != UDP) {
    qnReportError("QNSocket:Open(); unknown type %d", type);
    return false;
  }
  Close();
  handle = socket(AF_INET, type == TCP ? SOCK_STREAM : SOCK_DGRAM,
                  type == TCP ? IPPROTO_TCP : IPPROTO_UDP);
  if (handle < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:Open(); can't create socket");
    return false;
  }
  if (type == UDP) {
    if ((flags & REUSE_ADDR) && SetReuseAddr(true) < 0) return false;
    localAddr.Set(AF_INET, INADDR_ANY, port);
    remoteAddr.Set(AF_INET, INADDR_ANY, port);
    if (host && *host) {
      remoteAddr.GetByName(host);
    } else if (!(flags & NO_BIND)) {
      if (BindAny(port) < 0) return false;
    }
    if ((flags & BROADCAST) && SetBroadcast(true) < 0) return false;
    return true;
  }
  // TCP: connect to the host at once.
  in_addr a;
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (!host || getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
    qwarn("QClientSocket::Open(); host '%s' unknown", host ? host : "(null)");
    return false;
  }
  a = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  remoteAddr.Set(AF_INET, ntohl(a.s_addr), port);
  if (connect(handle, reinterpret_cast<sockaddr *>(remoteAddr.GetSockAddr()), sizeof(sockaddr_in)) <
      0) {
    qnSetLastErrorFromErrno();
    qwarn("QSocket::Open(); can't connect to '%s'", host);
    return false;
  }
  return true;
}

void QNSocket::Close() {
  if (handle >= 0) close(handle);
  handle = -1;
}

int QNSocket::Write(const void *data, int length, QNAddress *dest) {
  if (length < 0) return 0;
  ssize_t r;
  if (type == UDP) {
    const sockaddr_in *to;
    if (flags & BROADCAST) {
      // Broadcasts always go to the socket's own port.
      localAddr.Set(AF_INET, qnGetBroadcastAddress(), port);
      to = localAddr.GetSockAddr();
    } else {
      to = dest ? dest->GetSockAddr() : remoteAddr.GetSockAddr();
    }
    r = sendto(handle, data, size_t(length), 0, reinterpret_cast<const sockaddr *>(to),
               sizeof(sockaddr_in));
  } else {
    r = send(handle, data, size_t(length), MSG_NOSIGNAL);
  }
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:Write(); failed (%s)", dest ? dest->ToString() : "<no_addr>");
  }
  return int(r);
}

int QNSocket::WriteRepeated(const void *data, int length, QNAddress *dest, int n) {
  int r = 0;
  for (int i = 0; i < n; i++) r = Write(data, length, dest);
  return r;
}

int QNSocket::Read(void *buffer, int size, QNAddress *sender) {
  if (!buffer || size <= 0) return 0;
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  ssize_t r = recvfrom(handle, buffer, size_t(std::min(size, int(MAX_READ))), 0,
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

int QNSocket::ReadMessage(QNMessage *msg) {
  int n = Read(msg->GetData(), QNMessage::MAX_SIZE, msg->GetAddress());
  if (n > 0) msg->SetLength(n);
  return n;
}

int QNSocket::SetNonBlocking(bool on) {
  if (handle < 0) return -1;
  int v = on ? 1 : 0;
  int r = ioctl(handle, FIONBIO, &v);
  if (r < 0) qnSetLastErrorFromErrno();
  return r;
}

int QNSocket::SetBroadcast(bool on) {
  if (handle < 0) {
    qnReportError("QNSocket:SetBroad(); socket is not yet open");
    return -1;
  }
  int v = on ? 1 : 0;
  int r = setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &v, sizeof v);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:SetBroadcast(); can't set");
  }
  if (on) flags |= BROADCAST;
  else flags &= ~BROADCAST;
  return r;
}

int QNSocket::SetReuseAddr(bool on) {
  if (handle < 0) {
    qwarn("QNSocket:SetReuseAddr(%d) called before socket is open", on);
    return -1;
  }
  int v = on ? 1 : 0;
  int r = setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:SetReuseAddr(); can't set");
  }
  return r;
}

int QNSocket::SetDontLinger() {
  if (handle < 0) {
    qnReportError("QNSocket:SetDontLinger(); socket is not yet open");
    return -1;
  }
  linger l{};
  l.l_onoff = 0;
  int r = setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:SetDontLinger(); can't set");
  }
  return r;
}

int QNSocket::SetNoDelay() {
  if (handle < 0) return -1;
  qerr("QNSocket:SetNoDelay(); nyi");
  return 0;
}

int QNSocket::BindAny(int aPort) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(aPort));
  int r = bind(handle, reinterpret_cast<sockaddr *>(&a), sizeof a);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportSocketError("QNSocket:BindAny(); can't bind to port %d", aPort);
  }
  return r;
}

int QNSocket::Bind(const sockaddr_in *address) {
  if (handle < 0 || !address) return -1;
  int r = bind(handle, reinterpret_cast<const sockaddr *>(address), sizeof(sockaddr_in));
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
  if (getsockname(handle, reinterpret_cast<sockaddr *>(&a), &len) < 0) {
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
  if (handle < 0) return -1;
  int n = 0;
  if (ioctl(handle, FIONREAD, &n) < 0) {
    qnSetLastErrorFromErrno();
    return -1;
  }
  return n;
}

bool QNSocket::JoinMulticastGroup(const char *group) {
  ip_mreq m{};
  if (!group || !inet_aton(group, &m.imr_multiaddr)) return false;
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) < 0) {
    qnSetLastErrorFromErrno();
    return false;
  }
  return true;
}

int QNSocket::SetMulticastTTL(unsigned char ttl) {
  int r = setsockopt(handle, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  if (r < 0) qnSetLastErrorFromErrno();
  return r;
}

int QNSocket::SetMulticastLoop(unsigned char loop) {
  int r = setsockopt(handle, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  if (r < 0) qnSetLastErrorFromErrno();
  return r;
}

bool QNSocket::Listen(int aPort, int backlog, bool quiet) {
  Close();
  type = TCP;
  port = aPort;
  handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle < 0) {
    qnSetLastErrorFromErrno();
    qerr("QNSocket:Listen(); can't create (inet/stream) socket\n");
    return false;
  }
  memset(&listenAddr, 0, sizeof listenAddr);
  listenAddr.sin_family = AF_INET;
  listenAddr.sin_addr.s_addr = htonl(INADDR_ANY);
  listenAddr.sin_port = htons(uint16_t(aPort));
  if (bind(handle, reinterpret_cast<sockaddr *>(&listenAddr), sizeof listenAddr) < 0) {
    qnSetLastErrorFromErrno();
    if (!quiet) qwarn("QNSocket:Listen(): bind failed; %s", strerror(errno));
    Close();
    return false;
  }
  if (listen(handle, backlog) < 0) {
    qnSetLastErrorFromErrno();
    qwarn("QNSocket:Listen(): listen() failed");
    Close();
    return false;
  }
  return true;
}

QNSocket *QNSocket::Accept(int timeoutUs) {
  if (handle < 0) return nullptr;
  if (timeoutUs > 0) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(handle, &set);
    timeval tv{timeoutUs / 1000000, timeoutUs % 1000000};
    if (select(handle + 1, &set, nullptr, nullptr, &tv) <= 0) return nullptr;
  }
  socklen_t len = sizeof listenAddr;
  int h = accept(handle, reinterpret_cast<sockaddr *>(&listenAddr), &len);
  if (h < 0) {
    qnSetLastErrorFromErrno();
    qwarn("QNSocket::Accept() failed to accept");
    return nullptr;
  }
  const unsigned char *b = reinterpret_cast<const unsigned char *>(&listenAddr.sin_addr.s_addr);
  char text[16];
  snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  QNSocket *s = new QNSocket;
  s->handle = h;
  s->type = TCP;
  s->port = port;
  s->SetPeer(text);
  peer[0] = 0;
  return s;
}

void QNSocket::SetPeer(const char *text) { snprintf(peer, sizeof peer, "%s", text ? text : ""); }
