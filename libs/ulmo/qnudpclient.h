// Sends datagrams to one host and port.
#pragma once

#include "ulmo/qnsocket.h"

#include "vendax/core/qstring.h"

class QNUDPClient {
public:
  QNUDPClient(const char *host, int port); // opens at once
  ~QNUDPClient();

  bool Open(const char *host, int port); // never bound: the system picks the source port
  bool SetHost(const char *host);        // same port
  bool Write(const char *text);          // without the terminator
  bool Write(const void *bytes, int n);
  bool Write(const qstring &s); // 16-bit strings send "<unicodestr-nyi>"
  QNSocket *GetSocket() { return socket_; }
  QNAddress *GetDestination() { return &dest_; }

private:
  QNSocket *socket_;
  QNAddress dest_;
  qstring hostName_;
  int port_;
};
