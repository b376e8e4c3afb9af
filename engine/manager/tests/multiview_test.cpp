// An engine made a multiview master by its application, and an auto-join
// master, as their slaves see them over 127.0.0.1: the state each frame
// with the engine's camera, a script line from the console, a hard break;
// the "multiview" parameters; auto-join clients counted.
#include "engine/core/vkapp.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/network/rautojoin.h"
#include "engine/network/rmultiview.h"
#include "engine/scripting/vkexeccommand.h"
#include "kzm/camera/dcamera.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "vaska/params/psystem.h"
#include "vendax/core/tests/support.h"

#include <algorithm>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using mtest::EngineManagerTest;

RMultiview *MakeMultiview() { return new RMultiview; }

class MultiviewEngineTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    saved_ = vkGetMultiview;
    vkGetMultiview = &MakeMultiview;
  }
  void TearDown() override {
    EngineManagerTest::TearDown();
    vkGetMultiview = saved_;
  }
  // Frames of 10 ms on the manual clock while a peer reads what came,
  // until done() holds or 10 s of wall-clock time have passed.
  bool RunUntil(QNClient &peer, const std::function<bool(QNMessage *)> &take, const std::function<bool()> &done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      host_->RunFor(10, 10);
      while (QNMessage *m = peer.Receive())
        if (take) take(m);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  RMultiview *(*saved_)() = nullptr;
};

TEST_F(MultiviewEngineTest, ASlaveSeesTheMastersCameraScriptsAndBreak) {
  host_->WriteSettings("multiview.port=0\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_NE(m->multiview, nullptr);
  ASSERT_TRUE(m->multiview->IsMaster());
  EXPECT_FALSE(m->IsMultiviewSlave());
  // Its parameters under the manager's tree.
  ASSERT_NE(m->parameterRoot->FindSystem("multiview"), nullptr);
  m->camera->from = DVector3(12, 3, -40);

  QNClient slave(1, "Multiview");
  ASSERT_TRUE(slave.Connect("127.0.0.1", m->multiview->GetPort(), 1));
  std::vector<int> types;
  float eyeZ = 0;
  auto take = [&](QNMessage *msg) {
    msg->Rewind(true);
    int type = uint8_t(msg->GetChar());
    types.push_back(type);
    if (type == RMV_STATE) {
      msg->GetInt();
      msg->GetChar();
      msg->GetFloat();
      msg->GetFloat();
      eyeZ = msg->GetFloat();
    }
    if (type == RMV_SCRIPT) {
      char line[64];
      msg->GetString(line, sizeof line);
      EXPECT_STREQ(line, "show car");
    }
    return true;
  };
  auto has = [&](int t) { return std::find(types.begin(), types.end(), t) != types.end(); };
  ASSERT_TRUE(RunUntil(slave, take, [&] { return has(RMV_STATE); }));
  EXPECT_FLOAT_EQ(eyeZ, -40);
  // Script lines to the slaves need a track.
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  vkExecCommand("mv show car");
  ASSERT_TRUE(RunUntil(slave, take, [&] { return has(RMV_SCRIPT); }));
  m->BreakGameHard();
  ASSERT_TRUE(RunUntil(slave, take, [&] { return has(RMV_BREAK); }));
}

TEST_F(MultiviewEngineTest, ASlaveEngineLeavesOutWhatItMirrors) {
  host_->WriteSettings("multiview.slave=1\nmultiview.master=127.0.0.1\nmultiview.port=1\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_NE(m->multiview, nullptr);
  EXPECT_TRUE(m->multiview->IsSlave());
  EXPECT_TRUE(m->IsMultiviewSlave());
  EXPECT_TRUE(RCTX->multiviewSlave);
}

TEST_F(EngineManagerTest, AutoJoinClientsAreCountedOnlyOnAMaster) {
  host_->WriteSettings("autojoin.master=1\nautojoin.port=0\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_NE(m->autoJoin, nullptr);
  ASSERT_TRUE(m->autoJoin->IsMaster());
  EXPECT_FALSE(m->HasAutoJoinClients());
  QNClient slave(1, "Autojoin");
  ASSERT_TRUE(slave.Connect("127.0.0.1", m->autoJoin->GetPort(), 1));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!m->HasAutoJoinClients() && std::chrono::steady_clock::now() < until) {
    host_->RunFor(10, 10);
    slave.Receive();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(m->HasAutoJoinClients());
  // "svmaster" on a master: auto-join is not a slave here.
  vtest::MessageCapture capture;
  vkExecCommand("svmaster 10.0.0.1");
  EXPECT_TRUE(capture.contains("RAutoJoin:SwitchHost(10.0.0.1); autojoin is not enabled"));
}

} // namespace
