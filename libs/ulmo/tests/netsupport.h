// Loopback helpers for the networking tests: a receiver on an ephemeral
// port and a bounded wait for datagrams.
#pragma once

#include "ulmo/qnudpserver.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ntest {

// The port the system gave a socket bound to port 0.
inline int BoundPort(QNSocket *s) {
  QNAddress a;
  s->GetLocalAddress(&a);
  return a.GetPort();
}

// Waits up to about 30 s for one datagram (only a lost one takes that
// long); "" when none came.
inline std::string ReceiveOne(QNUDPServer &server, int size = 10000) {
  std::string buf(size_t(size), '\0');
  for (int i = 0; i < 3000; i++) {
    int n = 0;
    if (server.Read(buf.data(), size, &n)) return buf.substr(0, size_t(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// The datagrams sent so far, when at least wanted were sent: waits for the
// wanted ones (as ReceiveOne), then takes what else is already there without
// waiting. A loopback send has arrived by the time it returns, so nothing is
// missed, and a test expecting none does not wait for a datagram that never
// comes.
inline std::vector<std::string> ReceiveSent(QNUDPServer &server, size_t wanted, int size = 10000) {
  std::vector<std::string> all;
  while (all.size() < wanted) {
    std::string d = ReceiveOne(server, size);
    if (d.empty()) return all;
    all.push_back(d);
  }
  std::string buf(size_t(size), '\0');
  for (int n = 0; server.Read(buf.data(), size, &n); n = 0) all.push_back(buf.substr(0, size_t(n)));
  return all;
}

} // namespace ntest
