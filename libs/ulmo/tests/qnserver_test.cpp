#include "ulmo/qnclient.h"
#include "ulmo/qninternetsimulator.h"
#include "vendax/core/qinfo.h"
#include "ulmo/qneventqueue.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"

#include "enetsupport.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <arpa/inet.h>
#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(QNServer, AdmitsTheClientsAskedForAndRefusesTheRest) {
  vtest::MessageCapture cap;
  QNServer server;
  ASSERT_TRUE(server.Create(0, 2));
  ASSERT_GT(server.GetPort(), 0);
  QNClient c1(1, "one"), c2(1, "two"), c3(1, "three");
  ASSERT_TRUE(ntest::ConnectClient(server, c1));
  ASSERT_TRUE(ntest::ConnectClient(server, c2, {&c1}));
  EXPECT_EQ(c1.GetClientID(), 71);
  EXPECT_EQ(c2.GetClientID(), 72);

  // The third is taken in by ENet, then told to go; the table keeps the two.
  ASSERT_TRUE(c3.Connect("127.0.0.1", server.GetPort()));
  bool wasConnected = false;
  EXPECT_TRUE(ntest::Pump(server, {&c1, &c2, &c3}, [&] {
    wasConnected |= c3.IsConnected();
    return wasConnected && !c3.IsConnected();
  }));
  EXPECT_TRUE(cap.contains("QNServer:AddClient(); max #clients reached"));
  ASSERT_EQ(server.GetClientCount(), 2);
  EXPECT_EQ(server.GetClient(0)->clientID, 71);
  EXPECT_EQ(server.GetClient(1)->clientID, 72);
  EXPECT_NE(server.GetClient(0)->peer, nullptr);
  EXPECT_NE(server.GetClient(1)->peer, nullptr);
  EXPECT_STREQ(server.GetClient(1)->address.ToString(), "127.0.0.1");
  EXPECT_TRUE(c1.IsConnected());
  EXPECT_TRUE(c2.IsConnected());

  QNNetEvent *e = server.GetEventQueue()->Get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, QNNetEvent::CONNECT);
  EXPECT_EQ(e->clientID, 71);
  e = server.GetEventQueue()->Get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->clientID, 72);
  EXPECT_EQ(server.GetEventQueue()->Get(), nullptr);
  EXPECT_FALSE(cap.contains("unknown client"));

  // A reliable client message arrives whole with its sender.
  QNMessage m;
  ntest::FillMessage(m, 1234, "hello");
  EXPECT_TRUE(c1.Send(&m));
  int sender = 0, n = 0;
  std::string text;
  float f = 0;
  int s = 0;
  EXPECT_TRUE(ntest::Pump(
      server, {&c1, &c2}, [&] { return sender != 0; },
      [&](QNMessage *r) {
        sender = r->GetSender();
        n = r->GetInt();
        qstring q;
        r->GetString(q);
        text = q.GetCString();
        f = r->GetFloat();
        s = r->GetShort();
      }));
  EXPECT_EQ(sender, 71);
  EXPECT_EQ(n, 1234);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(s, -7);

  // Disconnecting by id ends in the disconnect event and an empty table.
  EXPECT_TRUE(server.DisconnectClient(71));
  EXPECT_TRUE(cap.contains("QNServer: disconnect clientID 71 (127.0.0.1, peer "));
  EXPECT_TRUE(server.DisconnectClient(72));
  EXPECT_TRUE(ntest::Pump(server, {&c1, &c2}, [&] { return server.GetClientCount() == 0; }));
  EXPECT_EQ(server.GetClientCount(), 0);
  e = server.GetEventQueue()->Get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, QNNetEvent::DISCONNECT);
  int first = e->clientID;
  e = server.GetEventQueue()->Get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, QNNetEvent::DISCONNECT);
  EXPECT_EQ(first + e->clientID, 71 + 72);
  EXPECT_TRUE(
      ntest::Pump(server, {&c1, &c2}, [&] { return !c1.IsConnected() && !c2.IsConnected(); }));
  EXPECT_FALSE(server.DisconnectClient(71));
  EXPECT_TRUE(cap.contains("QNServer:DisconnectClient(71); client not found"));
}

TEST(QNServer, ClockOffsetRules) {
  struct Sample {
    int offsetBefore;
    int t;
    uint32_t rtt;
    int now;
    int offsetAfter;
  };
  const Sample samples[] = {
      {0, 1000, 40, 500, 520},              // first sample taken whole: t + rtt/2 - now
      {0, 1000, 41, 500, 520},              // unsigned halving of the round trip
      {520, 1300, 40, 500, 550},            // error 300: a tenth
      {520, 1100, 40, 500, 525},            // error 100: a twentieth
      {520, 900, 40, 500, 515},             // error -100: a twentieth
      {520, 1201, 40, 500, 540},            // error 201: a tenth (20)
      {520, 1200, 40, 500, 530},            // error 200: a twentieth
      {520, 1019, 40, 500, 520},            // error 19: truncated to nothing
      {520, 981, 40, 500, 520},             // error -19: truncated toward zero
      {520, 750, 40, 500, 508},             // error -250: -12.5 -> -12
      {0, INT_MIN + 5, 0, INT_MAX - 4, 10}, // the clocks wrap
  };
  for (const Sample &s : samples) {
    QNServerClient c;
    c.Reset();
    c.clockOffset = s.offsetBefore;
    c.UpdateClockOffset(s.t, s.rtt, s.now);
    EXPECT_EQ(c.clockOffset, s.offsetAfter)
        << s.offsetBefore << " " << s.t << " " << s.rtt << " " << s.now;
  }
}

// Over many messages the steps' fractions add up: an offset first taken
// 20 ms off (a long first round trip) comes to the true one, and one that
// settled on 0 is stepped like any other, not taken whole again.
TEST(QNServer, ClockOffsetComesToTheTruthWithinAMillisecond) {
  for (int truth : {7, 0, -13}) {
    SCOPED_TRACE(truth);
    QNServerClient c;
    c.Reset();
    int now = 5000;
    c.UpdateClockOffset(now + truth, 40, now); // 20 ms of it the round trip
    EXPECT_EQ(c.clockOffset, truth + 20);
    for (int i = 0; i < 200; i++) {
      now += 20;
      c.UpdateClockOffset(now + truth, 0, now);
    }
    EXPECT_LE(std::abs(c.clockOffset - truth), 1);
    // One late message moves it by a twentieth of its error.
    c.UpdateClockOffset(now + truth, 80, now);
    EXPECT_LE(std::abs(c.clockOffset - truth), 3);
  }
}

TEST(QNServer, SendStampsEachClientInItsOwnClockAndForwardKeepsTheStamp) {
  QNServer server;
  ASSERT_TRUE(server.Create(0, 8));
  QNClient c1(1, "one"), c2(1, "two");
  ASSERT_TRUE(ntest::ConnectClient(server, c1));
  ASSERT_TRUE(ntest::ConnectClient(server, c2, {&c1}));
  server.GetClient(0)->clockOffset = 1000;
  server.GetClient(1)->clockOffset = -5000;

  int t1 = 0, t2 = 0, got = 0;
  auto pumpClients = [&](int &a, int &b) {
    got = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got != 3 && std::chrono::steady_clock::now() < until) {
      server.Receive();
      if (QNMessage *r = c1.Receive()) {
        EXPECT_EQ(r->GetSender(), 70);
        r->Rewind(true);
        a = r->GetTime();
        got |= 1;
      }
      if (QNMessage *r = c2.Receive()) {
        r->Rewind(true);
        b = r->GetTime();
        got |= 2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  QNMessage m;
  ntest::FillMessage(m, 1, "all");
  int before = qnGetTime();
  EXPECT_TRUE(server.Send(&m, -1));
  int after = qnGetTime();
  pumpClients(t1, t2);
  ASSERT_EQ(got, 3);
  EXPECT_GE(t1, before + 1000);
  EXPECT_LE(t1, after + 1000);
  EXPECT_GE(t2, before - 5000);
  EXPECT_LE(t2, after - 5000);

  // SendToAllBut stamps the same way and skips the one named.
  ntest::FillMessage(m, 2, "but");
  EXPECT_TRUE(server.SendToAllBut(&m, 71));
  int only = 0;
  EXPECT_TRUE(ntest::Pump(server, {&c1}, [&] {
    if (QNMessage *r = c2.Receive()) {
      r->Rewind(true);
      EXPECT_EQ(r->GetInt(), 2);
      only = r->GetTime();
    }
    return only != 0;
  }));
  EXPECT_LE(only, qnGetTime() - 5000);

  // A client's message relayed by the server keeps the client's stamp.
  QNMessage from;
  ntest::FillMessage(from, 3, "relay");
  ASSERT_TRUE(c1.SendNow(&from));
  int stamp = from.GetTime();
  bool relayed = false;
  EXPECT_TRUE(ntest::Pump(
      server, {&c1},
      [&] {
        if (QNMessage *r = c2.Receive()) {
          r->Rewind(true);
          EXPECT_EQ(r->GetTime(), stamp);
          EXPECT_EQ(r->GetInt(), 3);
          relayed = true;
        }
        return relayed;
      },
      [&](QNMessage *r) {
        EXPECT_EQ(r->GetTime(), stamp);
        server.ForwardToAllBut(r, r->GetSender(), -1);
        EXPECT_EQ(r->GetTime(), stamp);
      }));
  // Its stamp took the set offset of 1000 down by a twentieth of the error
  // (-1000 plus the time in transit: both ends share one clock). Room for up
  // to 800 ms in transit on a loaded machine.
  EXPECT_GE(server.GetClient(0)->clockOffset, 940);
  EXPECT_LE(server.GetClient(0)->clockOffset, 990);
}

TEST(QNServer, TableOperations) {
  vtest::MessageCapture cap;
  QNServer server;
  QNAddress a, b, c;
  a.Set(AF_INET, 0x0A000001, 1);
  b.Set(AF_INET, 0x0A000002, 2);
  c.Set(AF_INET, 0x0A000003, 3);
  ASSERT_TRUE(server.AddClient(&a));
  ASSERT_TRUE(server.AddClient(&b));
  ASSERT_TRUE(server.AddClient(&c));
  for (int i = 0; i < 3; i++) server.GetClient(i)->clientID = 80 + i;
  EXPECT_EQ(server.FindClient(81), 1);
  QNAddress otherPort;
  otherPort.Set(AF_INET, 0x0A000002, 999);
  EXPECT_EQ(server.FindClientByAddress(&otherPort), 1);
  EXPECT_TRUE(server.RemoveClient(81));
  ASSERT_EQ(server.GetClientCount(), 2);
  EXPECT_EQ(server.GetClient(0)->clientID, 80);
  EXPECT_EQ(server.GetClient(1)->clientID, 82);
  EXPECT_STREQ(server.GetClient(1)->address.ToString(), "10.0.0.3");
  EXPECT_FALSE(server.RemoveClient(81));
  EXPECT_TRUE(cap.contains("QNServer:RemoveClient(); id 81 was not found in client list"));
  EXPECT_EQ(server.GetClientRoundTripTimeByID_Enet(99), 0);
  EXPECT_TRUE(cap.contains(
      "QNServer:GetClientRoundTripTimeByID_Enet(); id 99 was not found in client list"));
  EXPECT_EQ(server.NewObjectID(), 500);
  EXPECT_EQ(server.NewObjectID(), 501);
  EXPECT_FALSE(server.Send("x", 1, 80));
  EXPECT_TRUE(cap.contains("QNServer:Send(data,len,clientID) NYI"));
  QNMessage m;
  EXPECT_FALSE(server.SendToAllBut(&m, -1));
  EXPECT_TRUE(cap.contains("QNServer:SendToAllBut(msg,clientID) has bad clientID"));
  cap.clear();
  server.DbgPrint();
  EXPECT_TRUE(cap.contains("has 2 clients:\n"));
  EXPECT_TRUE(cap.contains("#1:    10.0.0.3, id 82, peer 0x"));

  // Entries without a peer are disconnected too: the table ends empty.
  server.Disconnect();
  EXPECT_EQ(server.GetClientCount(), 0);

  // At most 100 entries.
  for (int i = 0; i < 100; i++) ASSERT_TRUE(server.AddClient(&a));
  cap.clear();
  EXPECT_FALSE(server.AddClient(&a));
  EXPECT_TRUE(cap.contains("QNServer:AddClient(); max #clients reached"));
  EXPECT_EQ(server.GetClientCount(), 100);
}

TEST(QNServer, CreateCutsTheMaximum) {
  vtest::MessageCapture cap;
  QNServer server;
  ASSERT_TRUE(server.Create(0, 150));
  EXPECT_TRUE(cap.contains("QNServer:Create(); max. # clients limited to 100"));
  EXPECT_EQ(server.GetMaxClients(), 100);
  // A port in use can't be taken twice.
  QNServer second;
  cap.clear();
  EXPECT_FALSE(second.Create(server.GetPort(), 4));
  EXPECT_TRUE(cap.contains("QNServer:Create(); can't create enet host (port " +
                           std::to_string(server.GetPort()) + ", maxClient=4)"));
}

TEST(QNEventQueue, FullQueueDropsTheNewest) {
  vtest::MessageCapture cap;
  QNEventQueue q(100);
  for (int i = 0; i < 100; i++) q.Put(QNNetEvent::CONNECT, 71 + i, 0);
  EXPECT_EQ(cap.count(), 0u);
  q.Put(QNNetEvent::DISCONNECT, 999, 0);
  EXPECT_TRUE(cap.contains("QNEventQueue:Put(): queue is full"));
  QNNetEvent *e = q.Get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->clientID, 71);
  // Room again: the ring wraps.
  q.Put(QNNetEvent::DISCONNECT, 500, 0);
  int last = 0, n = 0;
  while ((e = q.Get())) {
    last = e->clientID;
    n++;
  }
  EXPECT_EQ(n, 100);
  EXPECT_EQ(last, 500);
  EXPECT_EQ(q.Get(), nullptr);
}

TEST(QNClient, SendBeforeConfirmationIsRefused) {
  vtest::MessageCapture cap;
  QNServer server;
  ASSERT_TRUE(server.Create(0, 4));
  QNClient c(1, "early");
  EXPECT_EQ(c.GetRoundTripTime(), 0) << "no peer";
  ASSERT_TRUE(c.Connect("127.0.0.1", server.GetPort()));
  QNMessage m;
  ntest::FillMessage(m, 5, "too soon");
  EXPECT_FALSE(c.Send(&m));
  EXPECT_FALSE(c.HasPendingReliable());
  c.SetThrottle(1000, 0, 0);
  EXPECT_TRUE(cap.contains("QNClient:SetThrottle(); no peer yet"));
  c.ShareServer();
  EXPECT_TRUE(cap.contains("QNClient:ShareServer() not supported/needed in ENet variant."));

  ASSERT_TRUE(ntest::Pump(server, {&c}, [&] { return c.IsConnected(); }));
  bool got = false;
  ASSERT_TRUE(c.Send(&m));
  EXPECT_TRUE(c.HasPendingReliable()); // queued, not yet acknowledged
  EXPECT_TRUE(ntest::Pump(
      server, {&c}, [&] { return got && !c.HasPendingReliable(); },
      [&](QNMessage *r) { got = r->GetInt() == 5; }));
  // A measured time once the server's peer is known: each acknowledgement on
  // the loopback has pulled it down from ENet's first guess of 500 ms.
  EXPECT_GT(c.GetRoundTripTime(), 0);
  EXPECT_LT(c.GetRoundTripTime(), 500);

  // A neat disconnect from the client's side, answered while we wait.
  cap.clear();
  c.DisconnectNow();
  EXPECT_FALSE(c.IsConnected());
  EXPECT_TRUE(ntest::Pump(server, {}, [&] { return server.GetClientCount() == 0; }));
}

TEST(QNInternetSimulator, HoldsMessagesBackAndKeepsTheirContents) {
  vtest::MessageCapture cap;
  QNServer server;
  ASSERT_TRUE(server.Create(0, 4));
  QNInternetSimulator sim; // outlives the client it is attached to
  QNClient c(1, "slow");
  ASSERT_TRUE(ntest::ConnectClient(server, c));
  EXPECT_FALSE(sim.IsEnabled());
  sim.SetEnabled(true);
  c.SetInternetSimulator(&sim);

  QNMessage m;
  ntest::FillMessage(m, 42, "delayed");
  int sent = qnGetTime();
  ASSERT_TRUE(c.Send(&m));
  ntest::FillMessage(m, 7, "changed"); // after Send: what was given goes out
  EXPECT_EQ(sim.GetStoredCount(), 1);

  int arrived = -1, stamp = 0, n = 0;
  std::string text;
  EXPECT_TRUE(ntest::Pump(
      server, {&c}, [&] { return arrived >= 0; },
      [&](QNMessage *r) {
        arrived = qnGetTime();
        stamp = r->GetTime();
        n = r->GetInt();
        qstring q;
        r->GetString(q);
        text = q.GetCString();
      }));
  EXPECT_GE(arrived - sent, 300);
  EXPECT_GE(stamp - sent, 300);        // stamped when it really left
  EXPECT_LE(stamp - sent, 399 + 2000); // room for a loaded machine
  EXPECT_LE(stamp, arrived);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(text, "delayed");
  EXPECT_TRUE(cap.contains("Send packet from t "));
  EXPECT_EQ(sim.GetStoredCount(), 0);
}

TEST(QNInternetSimulator, DestroyedClientSendsWhatIsHeld) {
  vtest::MessageCapture cap;
  QNServer server;
  ASSERT_TRUE(server.Create(0, 4));
  QNInternetSimulator sim;
  QNClient *c = new QNClient(1, "leaving");
  ASSERT_TRUE(ntest::ConnectClient(server, *c));
  c->SetInternetSimulator(&sim);
  QNMessage m;
  ntest::FillMessage(m, 11, "first");
  c->Send(&m);
  ntest::FillMessage(m, 12, "second");
  c->Send(&m);
  EXPECT_EQ(sim.GetStoredCount(), 2);

  // The server answers from its own thread while the client leaves; that
  // thread alone touches the server until it is joined, and tells how many
  // clients it still has.
  std::vector<int> got;
  std::atomic<bool> stop{false};
  std::atomic<int> clients{server.GetClientCount()};
  std::thread serverThread([&] {
    while (!stop) {
      if (QNMessage *r = server.Receive()) got.push_back(r->GetInt());
      clients = server.GetClientCount();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  delete c;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (clients != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  serverThread.join();
  EXPECT_TRUE(cap.contains("QNIS:Flush()\n"));
  EXPECT_TRUE(cap.contains("QNClient:Disconnect() succeeded (leaving)."));
  EXPECT_EQ(sim.GetStoredCount(), 0);
  EXPECT_EQ(server.GetClientCount(), 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], 11);
  EXPECT_EQ(got[1], 12);
}

TEST(QNInternetSimulator, LoadOnlySetsTheFlag) {
  vtest::TempDir dir;
  QInfo info(dir.file("sim.ini").c_str());
  QNInternetSimulator sim;
  sim.Load(&info, "dev.internet_simulator");
  EXPECT_FALSE(sim.IsEnabled());
  info.SetString("dev.internet_simulator.enable", "1");
  sim.Load(&info, "dev.internet_simulator");
  EXPECT_TRUE(sim.IsEnabled());
  info.SetString("dev.internet_simulator.enable", "0");
  sim.Load(&info, "dev.internet_simulator");
  EXPECT_TRUE(sim.IsEnabled());
}

TEST(QNInternetSimulator, WarnsAboutWhatIsLeftAtTheEnd) {
  vtest::MessageCapture cap;
  QNClient c(1, "never connected");
  {
    QNInternetSimulator sim;
    QNMessage m;
    ntest::FillMessage(m, 1, "x");
    sim.Store(&m, &c);
    sim.Store(&m, &c);
  }
  EXPECT_TRUE(cap.contains("QNInternetSimulator; still 2 packets stored in cache"));
}

} // namespace
