// Every peer that sends the engine command lines over 127.0.0.1 gets the
// same answer: the console socket, the console server, the multiplayer
// server the engine is a client of, and the multiview master the engine is
// a slave of. A remote-safe line runs; a line that would write a file and
// open it with the desktop's program here, or start a program, is refused
// and leaves nothing behind.
#include "engine/core/vkapp.h"
#include "engine/manager/tests/managertest.h"
#include "engine/network/rmessage.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rconsole.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "ulmo/qnsocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

// A second loopback address: the engine's multiplayer client then has a
// server that is not its own.
constexpr uint32_t RACE_SERVER_ADDRESS = 0x7F000002;

RMultiview *MakeMultiview() { return new RMultiview; }

class RemotePeersTest : public EngineManagerTest {
protected:
  // The application makes the engine a multiview machine.
  void SetUp() override {
    EngineManagerTest::SetUp();
    saved_ = vkGetMultiview;
    vkGetMultiview = &MakeMultiview;
  }
  void TearDown() override {
    EngineManagerTest::TearDown();
    vkGetMultiview = saved_;
  }

  // Frames of 10 ms on the manual clock, the test's servers served between
  // them, until done() holds or 10 s of wall-clock time have passed.
  bool RunUntil(const std::function<bool()> &done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      host_->RunFor(10, 10);
      while (master_.Receive()) {}
      while (raceServer_.Receive()) {}
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  bool ConsoleShows(const std::string &line) {
    RConsole *console = host_->GetManager()->console;
    for (int i = 0; i < console->GetLineCount(); i++)
      if (line == console->GetLine(i)) return true;
    return false;
  }

  QNServer master_, raceServer_;
  RMultiview *(*saved_)() = nullptr;
};

// A command line as the peers send it: a message type before it, or none.
void FillLine(QNMessage &msg, int type, const std::string &line) {
  msg.Clear(true);
  msg.SetReliable();
  if (type >= 0) msg.AddChar(char(type));
  msg.AddString(line.c_str());
}

TEST_F(RemotePeersTest, EveryPeerRunsOnlyTheRemoteSafeCommands) {
  ASSERT_TRUE(master_.Create(0, 4, INADDR_LOOPBACK));
  ASSERT_TRUE(raceServer_.Create(0, 4, RACE_SERVER_ADDRESS));
  host_->WriteSettings("multiview.slave=1\nmultiview.master=127.0.0.1\nmultiview.port=" +
                       std::to_string(master_.GetPort()) + "\nmultiplayer.server=127.0.0.2\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  ASSERT_TRUE(m->multiview && m->multiview->IsSlave());
  ASSERT_TRUE(m->network->GetClient()->Connect("127.0.0.2", raceServer_.GetPort(), 1));
  ASSERT_TRUE(m->console->AddNetworkServer(0));
  QNClient consoleClient(1, "RemotePeersTest");
  ASSERT_TRUE(consoleClient.Connect("127.0.0.1", m->console->GetServerPort(), 1));
  QNSocket consoleSocket;
  ASSERT_TRUE(consoleSocket.Open(0, QNSocket::UDP, 0, nullptr));
  QNAddress consoleAddress;
  consoleAddress.Set(AF_INET, INADDR_LOOPBACK, m->console->GetSocketPort());
  ASSERT_TRUE(RunUntil([&] {
    consoleClient.Receive();
    return master_.GetClientCount() == 1 && raceServer_.GetClientCount() == 1 &&
           consoleClient.IsConnected();
  }));

  const struct {
    const char *name;
    std::function<void(const std::string &)> send;
  } peers[] = {
      {"console socket",
       [&](const std::string &line) {
         consoleSocket.Write(line.c_str(), int(line.size()), &consoleAddress);
       }},
      {"console server",
       [&](const std::string &line) {
         QNMessage msg;
         FillLine(msg, -1, line);
         consoleClient.Send(&msg);
         consoleClient.Flush();
       }},
      {"multiplayer server",
       [&](const std::string &line) {
         QNMessage msg;
         FillLine(msg, RMessage::COMMAND, line);
         raceServer_.Send(&msg);
         raceServer_.Flush();
       }},
      {"multiview master",
       [&](const std::string &line) {
         QNMessage msg;
         FillLine(msg, RMV_SCRIPT, line);
         master_.Send(&msg);
         master_.Flush();
       }},
  };
  const struct {
    const char *line;
    const char *file; // what the line would write here
  } refused[] = {
      {"system export", "data/dump/system.htm"},
      {"doc scriptfuncs", "scriptFuncs.txt"},
      {"doc scripttypes", "scripttypes.txt"},
  };
  for (const auto &peer : peers) {
    SCOPED_TRACE(peer.name);
    for (const auto &row : refused) {
      SCOPED_TRACE(row.line);
      Problems problems;
      const std::string answer = std::string("** Remote console may not run '") + row.line + "'";
      peer.send(row.line);
      EXPECT_TRUE(RunUntil([&] {
        consoleClient.Receive();
        return problems.contains(answer);
      }));
      EXPECT_FALSE(std::filesystem::exists(host_->Path(row.file)));
      EXPECT_TRUE(RTestHost::GetShellOpened().empty());
    }
    // A remote-safe line from the same peer runs.
    const std::string echo = std::string("from the ") + peer.name;
    peer.send("echo " + echo);
    EXPECT_TRUE(RunUntil([&] {
      consoleClient.Receive();
      return ConsoleShows(echo + "\n");
    }));
  }
  // The manual clock stands still: a disconnect waiting for the peer's
  // answer would wait for the network's own time-out.
  consoleClient.DisconnectNow();
  m->network->GetClient()->DisconnectNow();
}

} // namespace
