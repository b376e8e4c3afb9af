// Receives datagrams on a port.
#pragma once

#include "ulmo/qnsocket.h"

#include "vendax/core/qstring.h"

class QNUDPServer {
public:
  explicit QNUDPServer(int port); // opens at once
  ~QNUDPServer();

  bool Open(int port); // bound to any local address, no address reuse
  // One datagram (at most 4096 bytes) and its sender; false and 0 when none waits.
  bool Read(void *buffer, int size, int *length);
  bool ReadText(qstring &text); // false when none waits
  QNAddress *GetSender() { return &sender_; }
  QNSocket *GetSocket() { return socket_; }
  int GetPort() const { return port_; }

private:
  QNSocket *socket_;
  QNAddress sender_;
  qstring hostName_;
  int port_;
};
