/*
 * Sends the bytes of a Write() as one datagram through an unbound, non-blocking socket to a stored
 * destination, which Open() sets and SetHost() can redirect without a new socket. The result of
 * Write() says nothing about delivery.
 */
#include "ulmo/qnudpclient.h"

#include "ulmo/qnet.h"

#include <cstring>

QNUDPClient::QNUDPClient(const char *host, int aPort) : socket_(nullptr), port_(0) {
  Open(host, aPort);
}

QNUDPClient::~QNUDPClient() { delete socket_; }

bool QNUDPClient::Open(const char *host, int aPort) {
  hostName_ = host ? host : "";
  port_ = aPort;
  // Reopening deletes the old socket, so a pointer from GetSocket() must be fetched again
  // afterwards.
  delete socket_;
  socket_ = new QNSocket;
  if (!socket_->Open(port_, QNSocket::UDP, QNSocket::NO_BIND, nullptr)) {
    qwarn("QNUDPClient:Open(%s,%d) failed to open", hostName_.GetCString(), port_);
    return false;
  }
  socket_->SetNonBlocking(true);
  dest_.Set(AF_INET, 0, port_);
  dest_.GetByName(hostName_.GetCString());
  return true;
}

bool QNUDPClient::SetHost(const char *host) {
  hostName_ = host ? host : "";
  dest_.SetPort(port_);
  return dest_.GetByName(hostName_.GetCString());
}

bool QNUDPClient::Write(const char *text) {
  if (text) socket_->Write(text, int(strlen(text)), &dest_);
  return true;
}

bool QNUDPClient::Write(const void *bytes, int n) {
  if (bytes) socket_->Write(bytes, n, &dest_);
  return true;
}

bool QNUDPClient::Write(const qstring &s) { return Write(s.GetCString()); }
