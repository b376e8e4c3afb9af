/*
 * Holds a bound, non-blocking UDP socket for polling: Read() takes a waiting datagram and stores
 * its origin in sender_, which the next one overwrites.
 */
#include "ulmo/qnudpserver.h"

#include "ulmo/qnet.h"

QNUDPServer::QNUDPServer(int aPort) : socket_(nullptr), port_(0) { Open(aPort); }

QNUDPServer::~QNUDPServer() { delete socket_; }

bool QNUDPServer::Open(int aPort) {
  qnInit();
  port_ = aPort;
  delete socket_;
  socket_ = new QNSocket;
  if (!socket_->Open(port_, QNSocket::UDP, 0, nullptr)) {
    qwarn("QNUDPServer:Open(%d) failed to open", port_);
    return false;
  }
  socket_->SetNonBlocking(true);
  sender_.Set(AF_INET, INADDR_LOOPBACK, port_);
  return true;
}

bool QNUDPServer::Read(void *buffer, int size, int *length) {
  int n = socket_->Read(buffer, size, &sender_);
  if (n <= 0) n = 0;
  if (length) *length = n;
  return n > 0;
}

bool QNUDPServer::ReadText(qstring &text) {
  char buf[10000];
  int n = 0;
  // One byte is held back for the terminator. A zero byte inside the datagram ends the text early.
  if (!Read(buf, sizeof buf - 1, &n)) return false;
  buf[n] = 0;
  text = buf;
  return true;
}
