// The console and the profiler as the manager makes them: from the console
// settings, with the lower parts' hooks printing on the console and running
// command lines, a remote line run on Poll, and both gone at teardown.
#include "engine/core/vkreport.h"
#include "engine/manager/tests/managertest.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptinghooks.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/language.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

TEST_F(EngineManagerTest, InitMakesTheConsoleAndHandsDownItsHooks) {
  host_->WriteSettings("console.maxline=5\nconsole.wid=400\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_NE(m->console, nullptr);
  RConsole *console = m->console;
  EXPECT_EQ(console->GetLineCount(), 5);
  EXPECT_EQ(console->GetWidth(), int(400 * 320 / 800));
  // Greeted before the controllers connect.
  std::vector<std::string> lines;
  for (int i = 0; i < console->GetLineCount(); i++) lines.push_back(console->GetLine(i));
  EXPECT_NE(std::find(lines.begin(), lines.end(), m->language->GetString("console.activated")),
            lines.end());
  EXPECT_EQ(lines.back(), "RCE: Connecting controller 0: keyboard\n");
  EXPECT_FALSE(console->HasQueryThread()); // the host's console.port_mt=0
  ASSERT_NE(m->profiler, nullptr);
  EXPECT_TRUE(m->profiler->IsEnabled());

  Problems problems;
  vkWarning("careful %d", 1);
  EXPECT_STREQ(console->GetLastLine(), "* Warning: careful 1");
  RCTX->ExecCommand("echo from below");
  EXPECT_STREQ(console->GetLastLine(), "from below\n");
  RCTX->ExecCommand("pause"); // no track: the track stage does not run
  EXPECT_STREQ(console->GetLastLine(), "** Did not understand console command 'pause'");

  QNSocket peer;
  ASSERT_TRUE(peer.Open(0, QNSocket::UDP, 0, nullptr));
  peer.SetNonBlocking(true);
  QNAddress to;
  to.Set(AF_INET, INADDR_LOOPBACK, console->GetSocketPort());
  peer.Write("echo remote", 11, &to);
  bool ran = false;
  char reply[64] = {};
  int n = 0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       n <= 0 && std::chrono::steady_clock::now() < until;) {
    ran = ran || console->Poll();
    n = peer.Read(reply, sizeof reply - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ran);
  EXPECT_STREQ(reply, "remote\n");

  m->Destroy();
  EXPECT_EQ(m->console, nullptr);
  EXPECT_EQ(m->profiler, nullptr);
  EXPECT_EQ(vkGetScriptingHooks(), nullptr);
  RCTX->ConsolePrint("nowhere"); // no console: nothing, no crash
}

// No one calls Poll here: the frames answer the remote line, running or
// paused, and the console's pause reaches the manager.
TEST_F(EngineManagerTest, FramesAnswerRemoteLinesAndThePauseReachesTheManager) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  RScriptingHooks *h = vkGetScriptingHooks();
  ASSERT_NE(h, nullptr);
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    h->Pause(paused);
    EXPECT_EQ(m->IsPaused(), paused);
    EXPECT_EQ(h->IsPaused(), paused);

    QNSocket peer;
    ASSERT_TRUE(peer.Open(0, QNSocket::UDP, 0, nullptr));
    peer.SetNonBlocking(true);
    QNAddress to;
    to.Set(AF_INET, INADDR_LOOPBACK, m->console->GetSocketPort());
    peer.Write("echo by frame", 13, &to);
    char reply[64] = {};
    int n = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         n <= 0 && std::chrono::steady_clock::now() < until;) {
      host_->RunFor(10);
      n = peer.Read(reply, sizeof reply - 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_STREQ(reply, "by frame\n");
  }
}

TEST_F(EngineManagerTest, ADisabledConsoleAndAsyncPhysicsWithoutProfiling) {
  host_->WriteSettings("console.enable=0\nphysics.async=1\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_NE(m->console, nullptr);
  EXPECT_FALSE(m->console->IsEnabled());
  EXPECT_EQ(m->console->GetSocketPort(), 0);
  EXPECT_STREQ(m->console->GetLastLine(), "");
  EXPECT_FALSE(m->profiler->IsEnabled());
}

} // namespace
