// Sends datagrams to one host and port.
#pragma once

#include "ulmo/qnsocket.h"

#include <string>

class QNUDPClient {
public:
  QNUDPClient(const char *host, int port);  // opens at once
  ~QNUDPClient();

  bool Open(const char *host, int port);    // never bound: the system picks the source port
  bool SetHost(const char *host);           // same port
  bool Write(const char *text);             // without the terminator
  bool Write(const void *bytes, int n);
  QNSocket *GetSocket() { return socket; }
  QNAddress *GetDestination() { return &dest; }

private:
  QNSocket *socket;
  QNAddress dest;
  std::string hostName;
  int port;
};
