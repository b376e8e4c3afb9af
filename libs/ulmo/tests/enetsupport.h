// Loopback helpers for the ENet server and client tests: bounded pumping of
// both sides and small typed messages.
#pragma once

#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace ntest {

// Services the server and the clients until done() holds or about 5 s have
// passed; each message the server receives goes to onServer (when given).
inline bool Pump(QNServer &server, const std::vector<QNClient *> &clients,
                 const std::function<bool()> &done,
                 const std::function<void(QNMessage *)> &onServer = nullptr, int maxMs = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (std::chrono::steady_clock::now() < until) {
    // One event a side at a time, so that done() sees every state.
    for (int i = 0; i < 8; i++) {
      QNMessage *m = server.Receive();
      if (m && onServer) onServer(m);
      for (QNClient *c : clients) c->Receive();
      if (done()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Connects one client to the server and waits for both sides to agree.
inline bool ConnectClient(QNServer &server, QNClient &client, std::vector<QNClient *> others = {}) {
  int before = server.GetClientCount();
  if (!client.Connect("127.0.0.1", server.GetPort())) return false;
  others.push_back(&client);
  return Pump(server, others,
              [&] { return client.IsConnected() && server.GetClientCount() == before + 1; });
}

// A stamped reliable message with a few fields.
inline void FillMessage(QNMessage &m, int n, const char *text) {
  m.Clear(true);
  m.SetReliable();
  m.AddInt(n);
  m.AddString(text);
  m.AddFloat(2.5f);
  m.AddShort(-7);
}

} // namespace ntest
