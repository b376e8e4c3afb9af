// An IPv4 address and port, with the host name it was looked up by.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include "vendax/core/qstring.h"

class QNAddress {
public:
  QNAddress();
  QNAddress(const QNAddress &o);
  ~QNAddress();
  QNAddress &operator=(const QNAddress &o);  // family, port, address and name
  bool operator==(const QNAddress &o) const; // the addresses only

  void Set(int family, uint32_t address, int port); // address and port in host order
  void SetPort(int port);
  int GetPort() const;              // host order
  uint32_t GetAddress() const;      // network order
  bool GetByName(const char *text); // dotted address or host name
  const char *ToString() const;     // one static buffer for all addresses
  const char *GetHostName() const;  // "" when none
  void SetHostName(const char *name);
  bool IsMulticast() const;
  // Moves octet index (2 or 3) to member offset of its group of groupSize.
  void Renumber(int groupSize, int offset, int index);

  static void GetLocalIp(char *buffer, int size);

  // The socket address itself, for the socket calls.
  sockaddr_in *GetSockAddr() { return &addr_; }
  const sockaddr_in *GetSockAddr() const { return &addr_; }

private:
  sockaddr_in addr_;
  qstring hostName_;
};
