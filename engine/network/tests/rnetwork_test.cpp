// The transport: its settings, its client table, and sessions of machines
// in this process over 127.0.0.1 (ports of the system's choosing).
#include "engine/core/rflags.h"
#include "engine/network/tests/nettest.h"
#include "engine/testing/rscopedvalue.h"
#include "ulmo/qnclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using nettest::Machine;
using nettest::Pump;

class NetworkTest : public ::testing::Test {
protected:
  void SetUp() override { nettest::CaptureConsole(); }
  void TearDown() override { RCTX->Reset(); }
  static std::vector<std::string> &Lines() { return nettest::ConsoleLines(); }
  nettest::Hooks hooks_;
};

TEST_F(NetworkTest, SettingsAreReadAsWritten) {
  vtest::MessageCapture capture;
  Machine upper("LocalHost", 0,
                {{"multiplayer.enable", "0"},
                 {"multiplayer.cars", "  coupe   default  "},
                 {"multiplayer.linear_interpolation", "1"}});
  RNetwork *net = upper.Create();
  EXPECT_TRUE(capture.contains("multiplayer.enable is 0; must ALWAYS be 1"));
  EXPECT_FALSE(net->IsServer()); // the local-host names are exact
  EXPECT_TRUE(net->IsClient());
  EXPECT_TRUE(net->GetFlags() & RNetwork::LINEAR_INTERPOLATION);
  EXPECT_STREQ(net->GetAllowedCars(), " coupe   default ");
  EXPECT_TRUE(net->IsCarAllowed("coupe"));
  EXPECT_TRUE(net->IsCarAllowed("default"));
  EXPECT_FALSE(net->IsCarAllowed("coup"));
  EXPECT_FALSE(net->IsCarAllowed("other"));

  Machine open("");
  EXPECT_TRUE(open.Create()->IsCarAllowed("anything"));
  EXPECT_STREQ(open.net->GetAllowedCars(), "");
}

TEST_F(NetworkTest, ClientTableKeepsFortyNineEntriesPacked) {
  Machine m("");
  RNetwork *net = m.Create();
  vtest::MessageCapture capture;
  for (int i = 0; i < 49; i++) ASSERT_NE(net->AddClientInfo(71 + i), nullptr);
  EXPECT_EQ(net->AddClientInfo(71 + 5), net->FindClientInfo(76)); // the same entry again
  EXPECT_EQ(net->AddClientInfo(200), nullptr);
  EXPECT_TRUE(capture.contains("RNetwork:AddClientInfo(); out of clients"));
  EXPECT_EQ(net->GetClientCount(), 49);
  EXPECT_TRUE(net->RemoveClientInfo(72));
  EXPECT_FALSE(net->RemoveClientInfo(72));
  EXPECT_EQ(net->GetClientInfo(1).clientID, 73); // moved up
  EXPECT_EQ(net->GetClientInfo(48).clientID, -1);
  net->SetObjectIDBatch(510);
  net->ResetClients();
  EXPECT_EQ(net->GetClientCount(), 0);
  EXPECT_EQ(net->GetObjectIDBatch(), 0);
}

// The shared message goes to one holder at a time, even past the lock's
// time-out: the second sender says so and waits for the first.
TEST_F(NetworkTest, TheSharedMessageIsNeverHandedToTwoHolders) {
  Machine m("");
  RNetwork *net = m.Create();
  vtest::MessageCapture capture;
  std::atomic<bool> holding{false}, released{false};
  std::thread first([&] {
    net->GrabGlobalMessage();
    holding = true;
    // Longer than the lock's time-out of 5 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(5300));
    released = true;
    net->ReleaseGlobalMessage();
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_NE(net->GrabGlobalMessage(), nullptr);
  EXPECT_TRUE(released) << "handed out while the first sender held it";
  net->ReleaseGlobalMessage();
  first.join();
  EXPECT_TRUE(capture.contains("RNetwork:GrabGlobalMessage() failed to lock")) << capture.all();
  EXPECT_FALSE(capture.contains("QMutex:Unlock(); failed")) << capture.all();
}

TEST_F(NetworkTest, ClientsGetBatchesAndTheServerSpeaksInOrder) {
  Machine server("127.0.0.1");
  server.Create();
  ASSERT_TRUE(server.net->IsServer());
  ASSERT_GT(server.Port(), 0);
  Machine client("127.1", server.Port());
  client.Create();
  ASSERT_FALSE(client.net->IsServer());

  server.net->GetClient()->Connect("127.0.0.1", server.Port(), 1);
  client.net->GetClient()->Connect("127.0.0.1", server.Port(), 1);
  ASSERT_TRUE(Pump({&server, &client}, [&] {
    return server.net->GetObjectIDBatch() != 0 && client.net->GetObjectIDBatch() != 0;
  }));
  // 500..509 and 510..519, whichever connected first.
  int a = server.net->GetObjectIDBatch(), b = client.net->GetObjectIDBatch();
  EXPECT_EQ(std::min(a, b), 500);
  EXPECT_EQ(std::max(a, b), 510);
  EXPECT_EQ(server.net->GetClientCount(), 2);

  // A plain client sees the batch message's bytes, then a race event's.
  QNClient raw(1, "raw");
  ASSERT_TRUE(raw.Connect("127.0.0.1", server.Port(), 1));
  std::vector<std::string> seen;
  auto rawPump = [&](size_t count) {
    return Pump({&server, &client}, [&] {
      if (QNMessage *m = raw.Receive()) seen.push_back(nettest::Hex(m));
      return seen.size() >= count;
    });
  };
  ASSERT_TRUE(rawPump(1));
  EXPECT_EQ(seen[0], "11"
                     "0a000000"
                     "08020000"
                     "00000000"); // 10 ids from 520, state 0
  REvent e;
  e.kind = REvent::CROSS_TIMELINE;
  e.serial = 9;
  e.speed = 1.5f;
  e.objectID = 501;
  e.timeLine = 2;
  e.raceDistance = 2.0f;
  server.net->Send(&e);
  ASSERT_TRUE(rawPump(2));
  EXPECT_EQ(seen[1], "12"
                     "00000000"
                     "09000000"
                     "01"
                     "0000c03f"
                     "f501"
                     "02"
                     "00000040");
  // Only the server announces race events.
  vtest::MessageCapture capture;
  client.net->Send(&e);
  EXPECT_TRUE(capture.contains("RNetwork:Send() called from client"));

  // Chat from the client reaches the server's console once.
  client.Message()->OutChat("hi there");
  ASSERT_TRUE(Pump({&server, &client}, [&] {
    for (auto &l : Lines())
      if (l == "<unknown_driver> says: hi there\n") return true;
    return false;
  }));
}

// A client's flood of chat lines, all sent before the server's next frame:
// each frame takes its share at most and the rest wait in the link, none
// lost, in order.
TEST_F(NetworkTest, AFloodOfMessagesIsTakenAShareAFrame) {
  Machine server("127.0.0.1");
  server.Create();
  Machine client("127.1", server.Port());
  client.Create();
  client.net->GetClient()->Connect("127.0.0.1", server.Port(), 1);
  ASSERT_TRUE(Pump({&server, &client}, [&] { return client.net->GetObjectIDBatch() != 0; }));
  constexpr int SHARE = RNetwork::MAX_MESSAGES_PER_FRAME, SENT = 2 * SHARE + 100;
  nettest::Current() = &client;
  for (int i = 0; i < SENT; i++) client.Message()->OutChat(("flood " + std::to_string(i)).c_str());
  client.net->GetClient()->Flush();
  nettest::Current() = nullptr;
  Lines().clear();
  std::vector<int> perFrame;
  int taken = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (taken < SENT && std::chrono::steady_clock::now() < until) {
    nettest::Current() = &server;
    server.net->Handle();
    nettest::Current() = &client;
    client.net->Handle(); // the client takes the server's acknowledgements
    nettest::Current() = nullptr;
    const int now = int(Lines().size());
    if (now > taken) perFrame.push_back(now - taken);
    taken = now;
  }
  ASSERT_EQ(taken, SENT);
  for (int n : perFrame) EXPECT_LE(n, SHARE);
  EXPECT_EQ(*std::max_element(perFrame.begin(), perFrame.end()), SHARE) << "no frame met the flood";
  for (int i = 0; i < SENT; i++)
    EXPECT_EQ(Lines()[size_t(i)], "<unknown_driver> says: flood " + std::to_string(i) + "\n");
}

TEST_F(NetworkTest, ConnectMakesTheAttemptsAskedFor) {
  // A port where nobody answers: one attempt by default, more on request.
  Machine nobody("127.0.0.1");
  nobody.Create();
  int deadPort = nobody.Port();
  nobody.net.reset();
  for (int attempts : {0, 1, 3}) {
    SCOPED_TRACE(attempts);
    Machine client("127.1", deadPort,
                   {{"multiplayer.timeout_connect", "100"},
                    {"multiplayer.connect_attempts", std::to_string(attempts)}});
    client.Create();
    vtest::MessageCapture capture;
    EXPECT_FALSE(client.net->ConnectToServer());
    int waits = 0;
    for (auto &t : capture.texts())
      waits += t.find("waiting for connecting id response") != std::string::npos;
    EXPECT_EQ(waits, attempts < 1 ? 1 : attempts);
    EXPECT_TRUE(capture.contains("be persistent") == (attempts > 1));
  }
}

TEST_F(NetworkTest, ClockSyncThroughTheDelayLineConverges) {
  Machine server("127.0.0.1");
  server.Create();
  Machine client("127.1", server.Port(), {{"dev.internet_simulator.enable", "1"}});
  client.Create();
  ASSERT_TRUE(client.net->GetClient()->GetInternetSimulator());
  client.net->GetClient()->Connect("127.0.0.1", server.Port(), 1);
  ASSERT_TRUE(Pump({&server, &client}, [&] { return client.net->GetObjectIDBatch() != 0; }));

  // Every frame counts as a 16th step: a request each frame, answered
  // after the delay line's 300..399 ms.
  {
    RCTX->stepPhase = RPHASE_16MS;
    RScopeExit endPhase([] { RCTX->stepPhase = 0; });
    ASSERT_TRUE(Pump(
        {&server, &client}, [&] { return client.net->GetRoundTrip() >= 250; }, 20000));
    ASSERT_TRUE(Pump(
                    {&server, &client}, [] { return false; }, 1500) == false);
  }
  // One process, one clock: the offset the server measured is about 0,
  // while every answer took the delay line's time.
  EXPECT_LT(std::abs(client.net->GetClockOffset()), 50);
  EXPECT_GE(client.net->GetRoundTrip(), 250);
  EXPECT_LE(client.net->GetRoundTrip(), 600);
  EXPECT_NEAR(client.net->GetServerTime(), qnGetTime() - client.net->GetClockOffset(), 1);

  // The server's time is its clock, whatever offset it was handed.
  server.net->SetClockSync(123456, 0);
  EXPECT_EQ(server.net->GetServerTime(), qnGetTime());
}

TEST_F(NetworkTest, ALostServerStopsTheGameOnce) {
  auto server = std::make_unique<Machine>("127.0.0.1");
  server->Create();
  Machine client("127.1", server->Port());
  client.Create();
  client.net->GetClient()->Connect("127.0.0.1", server->Port(), 1);
  ASSERT_TRUE(Pump({server.get(), &client}, [&] { return client.net->GetObjectIDBatch() != 0; }));
  server.reset(); // its host goes, and with it the connection
  ASSERT_TRUE(Pump({&client}, [&] { return client.breaks > 0; }));
  Pump(
      {&client}, [] { return false; }, 300);
  EXPECT_EQ(client.breaks, 1);
  EXPECT_EQ(client.net->GetBreakCount(), 1);
  bool said = false;
  for (auto &l : Lines()) said |= l == "MP Server dropped connection.\n";
  EXPECT_TRUE(said);
}

} // namespace
