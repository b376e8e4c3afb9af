#include "ulmo/qnudpserver.h"

#include "ulmo/qnet.h"

QNUDPServer::QNUDPServer(int aPort) : socket(nullptr), port(0) { Open(aPort); }

QNUDPServer::~QNUDPServer() { delete socket; }

bool QNUDPServer::Open(int aPort) {
  qnInit();
  port = aPort;
  delete socket;
  socket = new QNSocket;
  if (!socket->Open(port, QNSocket::UDP, 0, nullptr)) {
    qwarn("QNUDPServer:Open(%d) failed to open", port);
    return false;
  }
  socket->SetNonBlocking(true);
  sender.Set(AF_INET, INADDR_LOOPBACK, port);
  return true;
}

bool QNUDPServer::Read(void *buffer, int size, int *length) {
  int n = socket->Read(buffer, size, &sender);
  if (n <= 0) n = 0;
  if (length) *length = n;
  return n > 0;
}
