#include "ulmo/qnudpclient.h"

#include "ulmo/qnet.h"

#include <cstring>

QNUDPClient::QNUDPClient(const char *host, int aPort) : socket(nullptr), port(0) {
  Open(host, aPort);
}

QNUDPClient::~QNUDPClient() { delete socket; }

bool QNUDPClient::Open(const char *host, int aPort) {
  hostName = host ? host : "";
  port = aPort;
  delete socket;
  socket = new QNSocket;
  if (!socket->Open(port, QNSocket::UDP, QNSocket::NO_BIND, nullptr)) {
    qwarn("QNUDPClient:Open(%s,%d) failed to open", hostName.c_str(), port);
    return false;
  }
  socket->SetNonBlocking(true);
  dest.Set(AF_INET, 0, port);
  dest.GetByName(hostName.c_str());
  return true;
}

bool QNUDPClient::SetHost(const char *host) {
  hostName = host ? host : "";
  dest.SetPort(port);
  return dest.GetByName(hostName.c_str());
}

bool QNUDPClient::Write(const char *text) {
  if (text) socket->Write(text, int(strlen(text)), &dest);
  return true;
}

bool QNUDPClient::Write(const void *bytes, int n) {
  if (bytes) socket->Write(bytes, n, &dest);
  return true;
}
