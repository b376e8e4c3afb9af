// Receives datagrams on a port.
#pragma once

#include "ulmo/qnsocket.h"

#include <string>

class QNUDPServer {
public:
  explicit QNUDPServer(int port);           // opens at once
  ~QNUDPServer();

  bool Open(int port);                      // bound to any local address, no address reuse
  // One datagram (at most 4096 bytes) and its sender; false and 0 when none waits.
  bool Read(void *buffer, int size, int *length);
  QNAddress *GetSender() { return &sender; }
  QNSocket *GetSocket() { return socket; }
  int GetPort() const { return port; }

private:
  QNSocket *socket;
  QNAddress sender;
  std::string hostName;
  int port;
};
