// Auto-join over 127.0.0.1: the master only when asked for, a busy port, a
// slave's commands from every message type, late slaves in and out of a
// session, and the host switch in and out of the menu.
#include "engine/network/rautojoin.h"
#include "engine/network/rmultiviewtypes.h"
#include "engine/testing/rtesthost.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One value serves every Link in the process, so master and slave always see the same state. The
// tests use 0 for the menu and 1 for a running session.
int gameState = 0;
const RAutoJoinHost HOST = {.gameState = [] { return gameState; }};

// One end of the connection, with settings in a temporary directory of its own. Members are
// destroyed in reverse order, so the RAutoJoin goes before the QInfo it was given as a bare
// pointer, and the directory goes last.
struct Link {
  explicit Link(const std::string &lines) {
    info = std::make_unique<QInfo>(dir.file("velkor.ini").c_str(), 0x4);
    // Each line must be key=value and end in a newline, the last one too, because the next line
    // starts at end + 1. For "race.laps=7\n", eq is 9 and end is 11: the key is the first 9
    // characters, the value the 1 character at 10, and at becomes 12.
    for (size_t at = 0; at < lines.size();) {
      size_t end = lines.find('\n', at), eq = lines.find('=', at);
      info->SetString(lines.substr(at, eq - at).c_str(),
                      lines.substr(eq + 1, end - eq - 1).c_str());
      at = end + 1;
    }
    link = std::make_unique<RAutoJoin>(info.get());
    link->SetHost(&HOST);
    link->Create();
  }
  vtest::TempDir dir;
  std::unique_ptr<QInfo> info;
  std::unique_ptr<RAutoJoin> link;
};

// The slave's commands until n have come (or maxMs have passed); the master
// serves meanwhile.
std::vector<std::string> Commands(Link &master, Link &slave, size_t n, int maxMs = 10000) {
  std::vector<std::string> out;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  // On a timeout the list comes back short, so the caller's comparison fails instead of the test
  // hanging. It can also exceed n, since the inner loop drains whatever is ready.
  while (out.size() < n && std::chrono::steady_clock::now() < until) {
    master.link->HandleServer();
    qstring c;
    while (slave.link->HandleInput(c)) out.push_back(c.GetCString() ? c.GetCString() : "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return out;
}

// Works for a master's first slave only: with another one still connected the count would be 2 and
// the wait would run out. Commands that arrive meanwhile are dropped.
bool Connect(Link &master, Link &slave) {
  slave.link->Connect();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  qstring c;
  while (std::chrono::steady_clock::now() < until) {
    master.link->HandleServer();
    slave.link->HandleInput(c);
    // Both ends must agree, as one side can see the connection before the other.
    if (slave.link->IsConnected() && master.link->GetClientCount() == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The master must already be listening: it asks for port 0, so the real port is known only from
// GetPort.
std::string SlaveOf(const Link &master) {
  return "autojoin.slave=1\nmultiplayer.server=127.0.0.1\nautojoin.port=" +
         std::to_string(master.link->GetPort()) + "\n";
}

class AutoJoinTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Start());
    // The variable outlives each test, and a test may leave it at 1.
    gameState = 0;
  }
  RTestHost host_;
};

TEST_F(AutoJoinTest, TheMasterListensOnlyWhenAskedAndABusyPortIsAnError) {
  Link none("autojoin.port=0\n");
  EXPECT_FALSE(none.link->IsMaster());
  EXPECT_FALSE(none.link->IsSlave());
  Link master("autojoin.master=1\nautojoin.port=0\n");
  ASSERT_TRUE(master.link->IsMaster());
  vtest::MessageCapture capture;
  // The capture has to exist by now, since the Link constructor already runs Create, which reports
  // the port still held by master.
  Link busy("autojoin.master=1\nautojoin.port=" + std::to_string(master.link->GetPort()) + "\n");
  EXPECT_FALSE(busy.link->IsMaster());
  EXPECT_TRUE(capture.contains("Autojoin: can't create server on port " +
                               std::to_string(master.link->GetPort())));
  busy.link->SendStart(); // nothing to send it with, nothing happens
}

TEST_F(AutoJoinTest, EveryMessageTypeGivesItsCommand) {
  Link master("autojoin.master=1\nautojoin.port=0\nrace.track=oval\nrace.laps=7\n");
  Link slave(SlaveOf(master));
  ASSERT_TRUE(Connect(master, slave));
  master.link->SendStart();
  master.link->SendBreak();
  master.link->SendQuit();
  master.link->SendRaceSettings(); // five times
  // Three single commands and five SET_RACE make 8, expected in the order sent.
  auto got = Commands(master, slave, 8);
  EXPECT_EQ(got, (std::vector<std::string>{"START", "BREAK", "QUIT", "SET_RACE", "SET_RACE",
                                           "SET_RACE", "SET_RACE", "SET_RACE"}));
  // The settings stay in the last message until the front end reads them.
  Link fresh("autojoin.slave=1\n");
  EXPECT_TRUE(fresh.link->IsSlave());
  ASSERT_TRUE(slave.link->ReadRaceSettings(slave.link->GetLastMessage()));
  qstring track;
  // The slave's own settings name no track, so "oval" can only have come from the master's
  // message.
  slave.info->GetString("race.track", track, "");
  EXPECT_EQ(track, qstring("oval"));
}

TEST_F(AutoJoinTest, AnUnknownTypeGivesAnEmptyCommand) {
  // A master of another kind: a plain server sending a script line (type 3).
  QNServer server;
  ASSERT_TRUE(server.Create(0, 8, 0x7f000001));
  Link slave("autojoin.slave=1\nmultiplayer.server=127.0.0.1\nautojoin.port=" +
             std::to_string(server.GetPort()) + "\n");
  slave.link->Connect();
  // A value other than the expected one, so that the final check shows HandleInput really emptied
  // it.
  qstring c = "x";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.GetClientCount() == 0 && std::chrono::steady_clock::now() < until) {
    server.Receive();
    slave.link->HandleInput(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(server.GetClientCount(), 1);
  QNMessage m;
  m.Clear(true);
  m.SetReliable();
  // The type comes first in the message, its content after it.
  m.AddChar(char(RMV_SCRIPT));
  m.AddString("show car");
  server.Send(&m, -1);
  server.Flush();
  bool got = false;
  while (!got && std::chrono::steady_clock::now() < until) {
    server.Receive();
    got = slave.link->HandleInput(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // An unknown type still counts as input: HandleInput returns true, and only the empty string
  // tells the caller there is nothing to run.
  EXPECT_TRUE(got);
  EXPECT_EQ(c, qstring(""));
}

TEST_F(AutoJoinTest, ALateSlaveJoinsARunningSessionOnly) {
  Link master("autojoin.master=1\nautojoin.port=0\n");
  Link early(SlaveOf(master));
  ASSERT_TRUE(Connect(master, early));
  // In the menu: nothing goes to a new slave.
  auto none = Commands(master, early, 1, 500);
  EXPECT_TRUE(none.empty());
  // Set before the late slave connects, so that the master finds a session running when it
  // arrives.
  gameState = 1;
  Link late(SlaveOf(master));
  // The Connect helper does not fit here, because early is still connected and the master will
  // count two.
  late.link->Connect();
  auto got = Commands(master, late, 6);
  EXPECT_EQ(got, (std::vector<std::string>{"SET_RACE", "SET_RACE", "SET_RACE", "SET_RACE",
                                           "SET_RACE", "START"}));
}

TEST_F(AutoJoinTest, TheHostSwitchesOnlyInTheMenu) {
  Link master("autojoin.master=1\nautojoin.port=0\n");
  Link slave(SlaveOf(master));
  ASSERT_TRUE(Connect(master, slave));
  // The order matters: the refused switch leaves the slave connected to its old server, and the
  // second case then shows that connection ending.
  const struct {
    const char *name;
    int gameState;
    const char *host;
    const char *after; // multiplayer.server
    bool connected;    // still
  } cases[] = {
      {"in a session", 1, "10.0.0.9", "127.0.0.1", true},
      {"in the menu", 0, "10.0.0.9", "10.0.0.9", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    gameState = c.gameState;
    slave.link->SwitchHost(c.host);
    qstring now;
    slave.info->GetString("multiplayer.server", now, "");
    EXPECT_EQ(now, qstring(c.after));
    EXPECT_EQ(slave.link->IsConnected(), c.connected);
    // Losing the connection does not end the slave role, which holds in both cases.
    EXPECT_TRUE(slave.link->IsSlave());
  }
  // Without auto-join there is nothing to switch.
  vtest::MessageCapture capture;
  // This link has autojoin.master but not autojoin.slave, and for SwitchHost that counts as not
  // enabled.
  master.link->SwitchHost("10.0.0.1");
  EXPECT_TRUE(capture.contains("RAutoJoin:SwitchHost(10.0.0.1); autojoin is not enabled"));
}

} // namespace
