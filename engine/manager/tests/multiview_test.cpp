// An engine made a multiview master by its application, and an auto-join
// master, as their slaves see them over 127.0.0.1: the state each frame
// with the engine's camera, a script line from the console, a hard break;
// the "multiview" parameters; auto-join clients counted; and a slave engine
// in a process of its own (this program again, main.cpp) painting the
// master's car where the master has it.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rsteplock.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/network/rautojoin.h"
#include "engine/network/rmultiview.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/testing/rchildprocess.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "platform/gl/pgl.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "vaska/params/psystem.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qimage.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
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
  bool RunUntil(QNClient &peer, const std::function<bool(QNMessage *)> &take,
                const std::function<bool()> &done) {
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

const int PW = 320, PH = 240; // the picture
// Looked at from straight above: 20 m up, 40 degrees high, 53 wide.
const float CAMERA_HEIGHT = 20, CAMERA_FOV = 40;

// The engine's settings on either side: the frame as the picture tests
// paint it (the car in its own colours, the far plane beyond the view).
std::string PictureSettings(const std::string &role) {
  return role + "limits.max_sim_time_per_frame=200\nresolution.width=320\nresolution.height=240\n"
                "fx.visibility=1000\nshaders.enable=0\n";
}

bool RedPaint(const uint8_t *p) { return p[0] > 90 && p[0] > 3 * p[1] && p[0] > 3 * p[2]; }

// The red pixels' bounding box (columns and rows from the bottom left).
struct Blob {
  int count = 0, x0 = PW, y0 = PH, x1 = -1, y1 = -1;
};

Blob RedBlob(const QBitMap &picture) {
  Blob b;
  for (int y = 0; y < picture.GetHeight(); y++)
    for (int x = 0; x < picture.GetWidth(); x++) {
      if (!RedPaint(picture.GetPixelPointer(x, y))) continue;
      b.count++;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
  return b;
}

TEST_F(MultiviewEngineTest, ASlavesPictureShowsTheMastersCarWhereTheMasterHasIt) {
  host_->WriteSettings(PictureSettings("multiview.port=0\n"));
  ASSERT_TRUE(host_->Start(0));
  RManager *m = host_->GetManager();
  ASSERT_TRUE(m->multiview && m->multiview->IsMaster());
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  auto *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m->scene->AddCar(car));
  car->WarpToGridOrPit(0, 0);
  const DVector3 grid = car->body->position;
  // 30 m from its grid slot, so that the slot lies outside the picture,
  // and turned a quarter round about the vertical: its length along x.
  const DVector3 pose(grid.x + 30, grid.y, grid.z);
  {
    RStepLock lock;
    car->body->SetPosition(pose);
    car->body->SetRotation(DQuaternion(std::cos(float(M_PI) / 4), 0, std::sin(float(M_PI) / 4), 0));
  }
  // The master's camera goes to the slave with the state.
  m->camera->method = DCamera::METHOD_LOOKAT;
  m->camera->from = DVector3(pose.x, pose.y + CAMERA_HEIGHT, pose.z);
  m->camera->to = pose;
  m->camera->up = DVector3(0, 0, -1);
  m->camera->fov = CAMERA_FOV;

  const std::string picture = RTestHost::ArtifactPath("multiview_slave.tga");
  unlink(picture.c_str());
  RChildProcess slave;
  ASSERT_TRUE(slave.Start({"--mv-slave", std::to_string(m->multiview->GetPort()), picture}));
  // The master's frames go on (its car settles on its wheels where it was
  // put) until the slave has written its picture.
  bool written = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !written && std::chrono::steady_clock::now() < end;) {
    host_->RunFor(10, 10);
    written = access(picture.c_str(), R_OK) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string said = slave.Output();
  EXPECT_EQ(slave.Wait(), 0) << said;
  ASSERT_TRUE(written) << "no picture from the slave within 60 s; it said:\n" << said;
  EXPECT_EQ(said, "picture\n");

  QImage image(picture.c_str());
  ASSERT_TRUE(image.IsOK());
  ASSERT_EQ(image.GetWidth(), PW);
  ASSERT_EQ(image.GetHeight(), PH);
  const Blob b = RedBlob(image);
  // The coupe, about 4.4 x 1.8 m, in a view 14.6 m high: the middle of
  // the picture, where the master has it.
  ASSERT_GT(b.count, 1000) << "the car is in the picture";
  const float cx = (b.x0 + b.x1) / 2.0f, cy = (b.y0 + b.y1) / 2.0f;
  EXPECT_NEAR(cx, PW / 2, 12) << "the car's middle is the picture's";
  EXPECT_NEAR(cy, PH / 2, 12);
  // Turned as the master turned it: its length across the picture.
  EXPECT_GT(b.x1 - b.x0, 2 * (b.y1 - b.y0))
      << "box " << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1;
}

} // namespace

// The slave of the test above, in a process of its own: an engine made a
// multiview slave of the master's port, on the oval. Once the master's car
// has come and two states since, it paints one frame through the camera
// the master streamed (put into its view here), writes it to the picture (whole, under its name
// only when written) and says "picture"; any other end says what was missing.
int MultiviewSlaveMain(int port, const char *picture) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  vkGetMultiview = &MakeMultiview;
  RTestHost host;
  if (!host.OpenWindow()) return printf("no display\n"), 2;
  host.WriteSettings(PictureSettings(
      "multiview.slave=1\nmultiview.master=127.0.0.1\nmultiview.port=" + std::to_string(port) +
      "\n"));
  if (!host.Start(0)) return printf("no engine\n"), 3;
  RManager *m = host.GetManager();
  if (!m->LoadTrack("oval", nullptr)) return printf("no track\n"), 4;
  RMultiview *mv = m->multiview;
  int statesWithCar = -1;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(50);
       std::chrono::steady_clock::now() < end;) {
    host.RunFor(10, 10);
    if (statesWithCar < 0 && m->scene->GetCarCount() > 0) statesWithCar = mv->GetStateCount();
    if (statesWithCar >= 0 && mv->GetStateCount() >= statesWithCar + 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (statesWithCar < 0) return printf("no car from the master\n"), 5;
  if (mv->GetStateCount() < statesWithCar + 2) return printf("no state after the car\n"), 6;

  m->scene->SetCamMode(RScene::CAM_TRACK, -1, 0);
  host.RunFor(20, 20);
  DDirector *director = m->worldScene->GetCameraManager()->viewports[0]->director;
  if (!director || !director->curCamera) return printf("no view camera\n"), 7;
  DCamera *view = director->curCamera;
  view->CopyFrom(*m->camera);
  view->flags |= DCamera::FLAG_NO_UPDATE_POSITION;
  m->scene->Paint();
  std::vector<uint8_t> frame(size_t(PW) * PH * 4);
  glReadPixels(0, 0, PW, PH, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  QBitMap bitmap(32, PW, PH);
  for (int y = 0; y < PH; y++)
    memcpy(bitmap.GetPixelPointer(0, y), &frame[size_t(y) * PW * 4], size_t(PW) * 4);
  const std::string part = std::string(picture) + ".part";
  if (!bitmap.Write(part.c_str(), QBitMap::FORMAT_TGA) || rename(part.c_str(), picture) != 0)
    return printf("can't write %s\n", picture), 8;
  printf("picture\n");
  fflush(stdout);
  _exit(0);
}
