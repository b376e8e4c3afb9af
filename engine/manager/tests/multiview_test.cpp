// An engine made a multiview master by its application, and an auto-join
// master, as their slaves see them over 127.0.0.1: the state each frame
// with the engine's camera, a script line from the console, a hard break;
// the "multiview" parameters; auto-join clients counted; and slave engines
// in processes of their own (this program again, main.cpp) painting the
// master's car through the master's view as their settings turn, widen and
// cut it.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rsteplock.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/network/rautojoin.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rmultiviewtypes.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/testing/rchildprocess.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "platform/gl/pgl.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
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
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using mtest::EngineManagerTest;

RMultiview *MakeMultiview() { return new RMultiview; }

// A camera of the test's own in the master's first frameport (given back
// at the end), which the frame then paints through.
struct FirstViewOverride {
  explicit FirstViewOverride(RManager *m) : port(m->worldScene->GetCameraManager()->viewports[0]) {
    camera.flags |= DCamera::FLAG_NO_UPDATE_POSITION;
    director.curCamera = &camera;
    port->SetDirector(&director);
  }
  ~FirstViewOverride() {
    if (port->director == &director) port->SetDirector(nullptr);
  }
  DViewport *port;
  DCamera camera;
  DDirector director;
};

class MultiviewEngineTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    multiview_.emplace(vkGetMultiview, &MakeMultiview);
  }
  void TearDown() override {
    EngineManagerTest::TearDown();
    multiview_.reset();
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

  std::optional<RScopedValue<RMultiview *(*)()>> multiview_;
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
  // What the frame is seen through goes out, not the manager's camera.
  FirstViewOverride view(m);
  view.camera.from = DVector3(12, 3, -40);
  m->camera->from = DVector3(12, 3, 99);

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
  slave.DisconnectNow(); // no frame serves the master any more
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
  // A plain disconnect would wait for an answer from a server no frame
  // serves any more.
  slave.DisconnectNow();
}

// An auto-join slave engine under its master's flood of commands, all sent
// before the engine's next frame: each frame acts on its share at most, the
// rest wait in the link, none lost.
TEST_F(EngineManagerTest, AnAutoJoinSlaveTakesAShareOfAFloodAFrame) {
  QNServer master;
  ASSERT_TRUE(master.Create(0, 1, 0x7f000001));
  host_->WriteSettings("autojoin.slave=1\nmultiplayer.server=127.0.0.1\nautojoin.port=" +
                       std::to_string(master.GetPort()) + "\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_TRUE(m->autoJoin && m->autoJoin->IsSlave());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(m->autoJoin->IsConnected() && master.GetClientCount() == 1) &&
         std::chrono::steady_clock::now() < until) {
    host_->RunFor(10, 10);
    master.Receive();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(m->autoJoin->IsConnected());
  constexpr int SHARE = RAutoJoin::MAX_MESSAGES_PER_FRAME, SENT = 2 * SHARE + 30;
  QNMessage brk;
  for (int i = 0; i < SENT; i++) {
    brk.Clear(true);
    brk.SetReliable();
    brk.AddChar(char(RMV_BREAK));
    master.Send(&brk, -1);
  }
  master.Flush();
  vtest::MessageCapture capture;
  auto breaks = [&] {
    int n = 0;
    for (const std::string &t : capture.texts()) n += t == "RM:BreakGame\n";
    return n;
  };
  std::vector<int> perFrame;
  int taken = 0;
  until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (taken < SENT && std::chrono::steady_clock::now() < until) {
    host_->RunFor(10, 10);
    master.Receive(); // the acknowledgements
    if (breaks() > taken) perFrame.push_back(breaks() - taken);
    taken = breaks();
  }
  EXPECT_EQ(taken, SENT);
  ASSERT_FALSE(perFrame.empty());
  for (int n : perFrame) EXPECT_LE(n, SHARE);
  EXPECT_EQ(*std::max_element(perFrame.begin(), perFrame.end()), SHARE);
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

// A slave's view settings and where they put the master's car (the middle
// of the master's picture); ratios are of the car's size in the picture of
// a slave with none (a turned view sees the car's plane slanted: larger by
// one over the cosines).
struct SlaveView {
  const char *name, *settings;
  float x, y;          // the car's middle, pixels from the bottom left
  float width, height; // its size against the plain slave's
};

const float TAN_UP = std::tan(CAMERA_FOV / 2 * float(M_PI) / 180); // half the view's height
const float TAN_ACROSS = TAN_UP * PW / PH;                         // half its width
const float DEG = float(M_PI) / 180;
// The view across one monitor, degrees.
const float MONITOR_ANGLE = 2 * std::atan(TAN_ACROSS) / DEG;

const SlaveView SLAVE_VIEWS[] = {
    {"plain", "", PW / 2, PH / 2, 1, 1},
    // Turned 10 degrees to the right: the car to the left of the middle.
    {"angle_offset", "multiview.angle_offset=10\n", PW / 2 * (1 - std::tan(10 * DEG) / TAN_ACROSS),
     PH / 2, 1 / std::pow(std::cos(10 * DEG), 2.0f), 1 / std::cos(10 * DEG)},
    // The monitor to the right of and below the master's, its step a
    // quarter of a monitor's view: turned right, then down.
    {"monitor_offset", "multiview.offset_x=1\nmultiview.offset_y=-1\nmultiview.angle_factor=0.25\n",
     PW / 2 * (1 - std::tan(MONITOR_ANGLE / 4 * DEG) / std::cos(CAMERA_FOV / 4 * DEG) / TAN_ACROSS),
     PH / 2 * (1 + std::tan(CAMERA_FOV / 4 * DEG) / TAN_UP),
     1 / std::pow(std::cos(MONITOR_ANGLE / 4 * DEG), 2.0f) / std::cos(CAMERA_FOV / 4 * DEG),
     1 / std::cos(MONITOR_ANGLE / 4 * DEG) / std::pow(std::cos(CAMERA_FOV / 4 * DEG), 2.0f)},
    // Half the field of view doubles the car (a little more); twice the
    // aspect halves its width again.
    {"fov_and_aspect", "multiview.fov_factor=0.5\nmultiview.aspect_factor=2\n", PW / 2, PH / 2,
     TAN_UP / std::tan(CAMERA_FOV / 4 * DEG) / 2, TAN_UP / std::tan(CAMERA_FOV / 4 * DEG)},
    // The right three quarters of the master's window across, its middle
    // half up and down.
    {"projection_window",
     "multiview.project_left=0.25\nmultiview.project_down=0.25\nmultiview.project_up=0.75\n",
     PW *(0.5f - 0.25f) / 0.75f, PH / 2, 1 / 0.75f, 2},
};

TEST_F(MultiviewEngineTest, SlavesPaintTheMastersCarThroughTheirOwnViews) {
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
  // The master's view goes to the slaves with the state: from straight
  // above, x to the right of the picture.
  FirstViewOverride view(m);
  view.camera.method = DCamera::METHOD_LOOKAT;
  view.camera.from = DVector3(pose.x, pose.y + CAMERA_HEIGHT, pose.z);
  view.camera.to = pose;
  view.camera.up = DVector3(0, 0, -1);
  view.camera.fov = CAMERA_FOV;

  // One slave a view, all at once.
  const int n = int(std::size(SLAVE_VIEWS));
  std::vector<std::string> pictures;
  std::vector<std::unique_ptr<RChildProcess>> slaves;
  for (const SlaveView &v : SLAVE_VIEWS) {
    pictures.push_back(
        RTestHost::ArtifactPath((std::string("multiview_slave_") + v.name + ".tga").c_str()));
    unlink(pictures.back().c_str());
    slaves.push_back(std::make_unique<RChildProcess>());
    ASSERT_TRUE(slaves.back()->Start(
        {"--mv-slave", std::to_string(m->multiview->GetPort()), pictures.back(), v.settings}));
  }
  // The master's frames go on (its car settles on its wheels where it was
  // put) until every slave has written its picture.
  auto allWritten = [&] {
    for (const std::string &p : pictures)
      if (access(p.c_str(), R_OK) != 0) return false;
    return true;
  };
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
       !allWritten() && std::chrono::steady_clock::now() < end;) {
    host_->RunFor(10, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<Blob> blobs;
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(SLAVE_VIEWS[i].name);
    const std::string said = slaves[i]->Output();
    EXPECT_EQ(slaves[i]->Wait(), 0) << said;
    ASSERT_EQ(access(pictures[i].c_str(), R_OK), 0) << "no picture within 90 s; the slave said:\n"
                                                    << said;
    EXPECT_EQ(said, "picture\n");
    QImage image(pictures[i].c_str());
    ASSERT_TRUE(image.IsOK());
    ASSERT_EQ(image.GetWidth(), PW);
    ASSERT_EQ(image.GetHeight(), PH);
    blobs.push_back(RedBlob(image));
    // The coupe, about 4.4 x 1.8 m, in a view 14.6 m high.
    ASSERT_GT(blobs.back().count, 1000) << "the car is in the picture";
  }
  // The plain slave shows it turned as the master turned it: its length
  // across the picture.
  const Blob &plain = blobs[0];
  EXPECT_GT(plain.x1 - plain.x0, 2 * (plain.y1 - plain.y0))
      << "box " << plain.x0 << "," << plain.y0 << " - " << plain.x1 << "," << plain.y1;
  for (int i = 0; i < n; i++) {
    const SlaveView &v = SLAVE_VIEWS[i];
    const Blob &b = blobs[i];
    SCOPED_TRACE(v.name);
    EXPECT_NEAR((b.x0 + b.x1) / 2.0f, v.x, 12) << "the car's middle across";
    EXPECT_NEAR((b.y0 + b.y1) / 2.0f, v.y, 12) << "the car's middle up";
    EXPECT_NEAR(float(b.x1 - b.x0) / float(plain.x1 - plain.x0), v.width, 0.1f * v.width)
        << "its width";
    EXPECT_NEAR(float(b.y1 - b.y0) / float(plain.y1 - plain.y0), v.height, 0.1f * v.height)
        << "its height";
  }
}

} // namespace

// The slave of the test above, in a process of its own: an engine made a
// multiview slave of the master's port, on the oval, with the view settings
// given. Once the master's car has come and two states since, it paints
// one frame, writes it to the picture (whole, under its name only when
// written) and says "picture"; any other end says what was missing.
int MultiviewSlaveMain(int port, const char *picture, const char *viewSettings) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  vkGetMultiview = &MakeMultiview;
  RTestHost host;
  if (!host.OpenWindow()) return printf("no display\n"), 2;
  host.WriteSettings(PictureSettings(
      "multiview.slave=1\nmultiview.master=127.0.0.1\nmultiview.port=" + std::to_string(port) +
      "\n" + viewSettings));
  if (!host.Start(0)) return printf("no engine\n"), 3;
  RManager *m = host.GetManager();
  if (!m->LoadTrack("oval", nullptr)) return printf("no track\n"), 4;
  RMultiview *mv = m->multiview;
  int statesWithCar = -1;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(80);
       std::chrono::steady_clock::now() < end;) {
    host.RunFor(10, 10);
    if (statesWithCar < 0 && m->scene->GetCarCount() > 0) statesWithCar = mv->GetStateCount();
    if (statesWithCar >= 0 && mv->GetStateCount() >= statesWithCar + 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (statesWithCar < 0) return printf("no car from the master\n"), 5;
  if (mv->GetStateCount() < statesWithCar + 2) return printf("no state after the car\n"), 6;

  // A camera mode of its own changes nothing: the view is the master's.
  m->scene->SetCamMode(RScene::CAM_TRACK, -1, 0);
  host.RunFor(20, 20);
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
