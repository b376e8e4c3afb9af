// The protocol's bytes and its dispatcher, without sockets: builders fill
// the shared message and, with nobody to send to, leave it as built; the
// handlers read messages made here as if received.
#include "engine/network/tests/nettest.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using nettest::Hex;
using nettest::Machine;

class MessageTest : public ::testing::Test {
protected:
  void SetUp() override { nettest::CaptureConsole(); }
  void TearDown() override { RCTX->Reset(); }
  static std::vector<std::string> &Lines() { return nettest::ConsoleLines(); }
  static bool Printed(const std::string &part) { return nettest::Printed(part); }
  // A machine of the role given, without sockets.
  Machine &Make(uint32_t flags) {
    machines_.push_back(std::make_unique<Machine>(""));
    Machine &m = *machines_.back();
    m.net = std::make_unique<RNetwork>(m.info.get());
    m.net->SetFlags(flags);
    nettest::Current() = &m;
    return m;
  }
  // Hands a message to the dispatcher as if it came from the sender.
  void Receive(Machine &m, QNMessage &in, int senderID) {
    in.SetSender(senderID);
    RMessage *r = m.Message();
    QNMessage *own = r->message;
    r->message = &in;
    r->Handle();
    r->message = own;
  }
  static void Frame(QNMessage &in, int type) {
    in.Clear(true);
    in.AddChar(char(type));
  }

  nettest::Hooks hooks_;
  std::vector<std::unique_ptr<Machine>> machines_;
};

// The shared variables as one int, 42.
class SharedFortyTwo final : public nettest::MachineNetwork {
public:
  bool PackSharedVariables(QNMessage *message, bool) override {
    message->AddInt(42);
    return true;
  }
};

TEST_F(MessageTest, BuildersWriteTheirGoldenBytes) {
  Machine &client = Make(RNetwork::CLIENT);
  RMessage *m = client.Message();
  class Slot7 : public nettest::Race {
  public:
    int GridPosition(RCar *) override { return 7; }
  } slot7;
  RScopedView<RRaceView> onSlot7(&slot7);
  int ids[] = {501, 502};
  SharedFortyTwo shared;
  RScopedHost<RNetworkHooks> installed(&vkSetNetworkHooks, &shared);
  struct Case {
    const char *name;
    std::function<void()> build;
    std::string bytes;
    bool reliable;
  };
  const std::vector<Case> cases = {
      {"request new car",
       [&] { m->OutRequestNewCar("coupe", 0x80000, 3, nullptr, nullptr, 501, "s1"); },
       "00"
       "0500636f757065"
       "00000800"
       "03"
       "070041447269766572"
       "0000"
       "f5010000"
       "02007331",
       true},
      {"new car granted",
       [&] { m->OutNewCar(true, "coupe", 72, 2, 1, 503, nullptr, nullptr, "Ann", false, nullptr); },
       "01"
       "01"
       "0500636f757065"
       "48"
       "f7010000"
       "02"
       "01000000"
       "0300416e6e"
       "0a003c706c6179657249443e"
       "0000",
       true},
      {"new car refused",
       [&] { m->OutNewCar(false, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, false, nullptr); },
       "01"
       "00"
       "0b003c6e6f5f726561736f6e3e",
       true},
      {"close connection", [&] { m->OutCloseConnection(); }, "05", true},
      {"remove car", [&] { m->OutRemoveCar(nullptr); }, "0607", true},
      {"request cars", [&] { m->OutRequestCars(); }, "07", true},
      {"time probe", [&] { m->OutTimeProbe(); }, "0900000000", false},
      {"chat", [&] { m->OutChat("hello"); },
       "0c"
       "00000000"
       "050068656c6c6f",
       true},
      {"command", [&] { m->OutCommand("trigger lights", true); },
       "0d"
       "0e0074726967676572206c6967687473",
       true},
      {"command unreliable", [&] { m->OutCommand("x", false); },
       "0d"
       "010078",
       false},
      {"next grid", [&] { m->OutNextGrid(ids, 2); },
       "0f"
       "02000000"
       "f5010000"
       "f6010000",
       true},
      {"client status", [&] { m->OutClientStatus(); },
       "10"
       "00000000"
       "01",
       true},
      {"round trip", [&] { m->OutRoundTrip(); },
       "15"
       "00000000"
       "00000000",
       false},
      {"shared variables", [&] { m->OutSharedVariables(false); },
       "17"
       "2a000000",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.build();
    QNMessage *msg = client.net->GetMessage();
    EXPECT_EQ(Hex(msg, 0).substr(0, 8), "00000000"); // the stamp's room
    EXPECT_EQ(Hex(msg), c.bytes);
    EXPECT_EQ(msg->IsReliable(), c.reliable);
  }
}

TEST_F(MessageTest, TextTravelsAsAFixedBlockCutAtItsEnd) {
  Machine &client = Make(RNetwork::CLIENT);
  RMessage *m = client.Message();
  m->OutText("hi");
  QNMessage *msg = client.net->GetMessage();
  ASSERT_EQ(msg->GetLength(), 4 + 1 + 600);
  EXPECT_EQ(Hex(msg).substr(0, 6), "0b6869");
  EXPECT_EQ(Hex(msg).substr(6), std::string(2 * 598, '0'));

  std::string longText(700, 'x');
  m->OutText(longText.c_str());
  ASSERT_EQ(msg->GetLength(), 605);
  EXPECT_EQ(msg->GetData()[5 + 598], 'x');
  EXPECT_EQ(msg->GetData()[5 + 599], 0); // terminated inside the block
}

TEST_F(MessageTest, ServerHandlersAnswerInTheReceivedMessage) {
  Machine &server = Make(RNetwork::SERVER | RNetwork::CLIENT);
  QNMessage in;
  Frame(in, RMessage::TIME_PROBE);
  in.AddInt(42);
  Receive(server, in, 72);
  EXPECT_EQ(Hex(&in), "0a"
                      "2a000000");

  Frame(in, RMessage::CLOCK_SYNC);
  in.AddInt(1234);
  Receive(server, in, 72);
  ASSERT_EQ(in.GetLength(), 4 + 1 + 12);
  EXPECT_EQ(Hex(&in).substr(0, 10), "14"
                                    "d2040000");
  EXPECT_EQ(Hex(&in).substr(18), "00000000"); // no offset for an unknown client

  Machine &client = Make(RNetwork::CLIENT);
  Frame(in, RMessage::ROUND_TRIP);
  in.AddInt(5);
  in.AddInt(6);
  Receive(client, in, RMessage::SERVER_ID);
  EXPECT_EQ(Hex(&in), "16"
                      "05000000"
                      "06000000");
}

TEST_F(MessageTest, HandlersCutStringsAndKeepWhatTheyRead) {
  Machine &client = Make(RNetwork::CLIENT);
  QNMessage in;
  // A 300-character chat line is shown with its first 255.
  Frame(in, RMessage::CHAT);
  in.AddInt(75);
  in.AddString(std::string(300, 'c').c_str());
  Receive(client, in, RMessage::SERVER_ID);
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines().back(), "<unknown_driver> says: " + std::string(255, 'c') + "\n");

  // A command line too, and it goes to the remote-safe interpreter only.
  Frame(in, RMessage::COMMAND);
  in.AddString(std::string(280, 'k').c_str());
  Receive(client, in, RMessage::SERVER_ID);
  ASSERT_EQ(client.commands.size(), 1u);
  EXPECT_EQ(client.commands[0], std::string(255, 'k'));

  // A format in a chat line is shown as it is.
  Frame(in, RMessage::CHAT);
  in.AddInt(75);
  in.AddString("%s%n%d");
  Receive(client, in, RMessage::SERVER_ID);
  EXPECT_EQ(Lines().back(), "<unknown_driver> says: %s%n%d\n");

  // The next grid keeps 50 of 60 ids and reads no further.
  Frame(in, RMessage::NEXT_GRID);
  in.AddInt(60);
  for (int i = 0; i < 60; i++) in.AddInt(500 + i);
  Receive(client, in, RMessage::SERVER_ID);
  ASSERT_EQ(client.nextGrid.size(), 50u);
  EXPECT_EQ(client.nextGrid.back(), 549);

  // The batch and the race state.
  Frame(in, RMessage::BATCH_ID);
  in.AddInt(10);
  in.AddInt(510);
  in.AddInt(RRACE_RUNNING);
  Receive(client, in, RMessage::SERVER_ID);
  EXPECT_EQ(client.net->GetObjectIDBatch(), 510);
  EXPECT_EQ(RCTX->race.state, RRACE_RUNNING);
  // A state no race has changes nothing.
  Frame(in, RMessage::BATCH_ID);
  in.AddInt(10);
  in.AddInt(520);
  in.AddInt(99);
  Receive(client, in, RMessage::SERVER_ID);
  EXPECT_EQ(RCTX->race.state, RRACE_RUNNING);

  // A time-probe answer changes nothing; the clock-sync answer sets the
  // offset and halves the round trip's step.
  Frame(in, RMessage::TIME_PROBE_REPLY);
  in.AddInt(7);
  Receive(client, in, RMessage::SERVER_ID);
  Frame(in, RMessage::CLOCK_SYNC_REPLY);
  in.AddInt(qnGetTime() - 40);
  in.AddInt(0);
  in.AddInt(-1500);
  Receive(client, in, RMessage::SERVER_ID);
  EXPECT_EQ(client.net->GetClockOffset(), -1500);
  EXPECT_NEAR(client.net->GetRoundTrip(), 20, 5);
  // Echoed times from either end of the clock's range: the round trip
  // stays between the old value and the new one, with no overflow.
  const uint32_t now = uint32_t(qnGetTime());
  for (int t0 : {int32_t(now + 2000000000u), int32_t(now - 2000000000u), INT32_MIN, INT32_MAX}) {
    const int before = client.net->GetRoundTrip();
    Frame(in, RMessage::CLOCK_SYNC_REPLY);
    in.AddInt(t0);
    in.AddInt(0);
    in.AddInt(0);
    Receive(client, in, RMessage::SERVER_ID);
    const int64_t rtt = int32_t(uint32_t(qnGetTime()) - uint32_t(t0));
    EXPECT_GE(int64_t(client.net->GetRoundTrip()), std::min<int64_t>(before, rtt)) << t0;
    EXPECT_LE(int64_t(client.net->GetRoundTrip()), std::max<int64_t>(before, rtt)) << t0;
  }
  // An offset or a round-trip probe from the far end of the range.
  Frame(in, RMessage::CLOCK_SYNC_REPLY);
  in.AddInt(int32_t(now));
  in.AddInt(0);
  in.AddInt(INT32_MIN);
  Receive(client, in, RMessage::SERVER_ID);
  EXPECT_EQ(client.net->GetServerTime(), int32_t(uint32_t(qnGetTime()) - uint32_t(INT32_MIN)));

  // A race event of either kind and of an unknown one reaches the race.
  for (int kind : {1, 2, 7}) {
    Frame(in, RMessage::EVENT);
    REvent e;
    e.kind = uint8_t(kind);
    e.serial = 3;
    e.value = 1;
    e.Pack(&in);
    Receive(client, in, RMessage::SERVER_ID);
  }
  EXPECT_EQ(client.events, (std::vector<int>{1, 2, 7}));
}

TEST_F(MessageTest, DispatchFollowsTheRoleTable) {
  Machine &server = Make(RNetwork::SERVER | RNetwork::CLIENT);
  QNMessage in;

  // A client's round-trip answer from the far end of the clock's range.
  Frame(in, RMessage::ROUND_TRIP_REPLY);
  in.AddInt(INT32_MIN);
  in.AddInt(0);
  Receive(server, in, 72);

  // Shared variables from a client: the server's part and the client's.
  Frame(in, RMessage::SHARED_VARIABLES);
  Receive(server, in, 72);
  EXPECT_EQ(server.unpacks, 2);
  // The server's own broadcast coming back: not again.
  Receive(server, in, RMessage::SERVER_ID);
  EXPECT_EQ(server.unpacks, 2);

  // An unknown peer is dropped with its line.
  Frame(in, RMessage::COMMAND);
  in.AddString("quit");
  Receive(server, in, -1);
  EXPECT_TRUE(Printed("Message 13 ignored; client"));
  EXPECT_TRUE(server.commands.empty());

  // What only the server says, coming from a client, is not acted on.
  RCTX->race.state = RRACE_WAIT_FOR_CARS;
  Frame(in, RMessage::COMMAND);
  in.AddString("quit");
  Receive(server, in, 72);
  Frame(in, RMessage::BATCH_ID);
  in.AddInt(10);
  in.AddInt(900);
  in.AddInt(RRACE_RUNNING);
  Receive(server, in, 72);
  RCar *removed = nullptr;
  class NoRemovals : public nettest::Scene {
  public:
    void RemoveCar(RCar *) override { FAIL() << "a client removed a car"; }
  } noRemovals;
  RScopedView<RSceneView> watched(&noRemovals);
  Frame(in, RMessage::REMOVE_CAR);
  in.AddChar(0);
  Receive(server, in, 72);
  (void)removed;
  EXPECT_TRUE(server.commands.empty());
  EXPECT_EQ(server.net->GetObjectIDBatch(), 0);
  EXPECT_EQ(RCTX->race.state, RRACE_WAIT_FOR_CARS);
  EXPECT_TRUE(Printed("Message 13 from client 72 ignored; only the server sends it"));
  EXPECT_TRUE(Printed("Message 17 from client 72 ignored"));

  // The same from the server itself, through this machine's client, runs.
  Frame(in, RMessage::COMMAND);
  in.AddString("show fps");
  Receive(server, in, RMessage::SERVER_ID);
  ASSERT_EQ(server.commands.size(), 1u);
  EXPECT_EQ(server.commands[0], "show fps");

  // Without a track nothing is handled.
  hooks_.Network().hasTrack = false;
  Receive(server, in, RMessage::SERVER_ID);
  EXPECT_EQ(server.commands.size(), 1u);
}

TEST_F(MessageTest, ChatIsRelayedOnlyForItsAuthor) {
  Machine &server = Make(RNetwork::SERVER | RNetwork::CLIENT);
  QNMessage in;
  Frame(in, RMessage::CHAT);
  in.AddInt(72);
  in.AddString("hello all");
  Receive(server, in, 72);
  EXPECT_TRUE(Printed("<unknown_driver> says: hello all"));
  Lines().clear();
  // Another client's name, or the server's own client: not shown.
  Frame(in, RMessage::CHAT);
  in.AddInt(73);
  in.AddString("I am 73");
  Receive(server, in, 72);
  EXPECT_FALSE(Printed("says:"));
  EXPECT_TRUE(Printed("Chat from client 72 in the name of 73 ignored"));
  Frame(in, RMessage::CHAT);
  in.AddInt(70);
  in.AddString("echo");
  Receive(server, in, RMessage::SERVER_ID);
  EXPECT_FALSE(Printed("says: echo"));
}

TEST(CarNames, OnlyFolderNamesComeFromTheNetwork) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"coupe", true},
      {"coupe_2", true},
      {std::string(63, 'a'), true},
      {std::string(64, 'a'), false},
      {"", false},
      {"..", false},
      {"a..b", false},
      {"../x", false},
      {"cars/coupe", false},
      {"c:\\x", false},
      {"a\\b", false},
  };
  for (const Case &c : cases) EXPECT_EQ(vkIsSafeCarName(c.name.c_str()), c.safe) << c.name;
}

} // namespace
