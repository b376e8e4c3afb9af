// Live timing from end to end: the engine started as a user starts a race
// on the sample oval (the shipped settings, this machine the multiplayer
// server, three coupes entered by the race and driven by the AI, the shipped
// start), with a controls file whose chair output is of type 6, sends to the
// GPS display on 127.0.0.1, which runs in its own shipped folder
// (data/gpstracker: its settings, fonts, pictures and slide show). The
// display's table holds the race's cars in the race's order with their
// drivers, laps and places on the track, and shows one row a car, read back
// from its picture.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rmanager.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rtrackpos.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rminimap.h"
#include "engine/track/race/rrace.h"
#include "kzm/math/dvector3.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qrect.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int W = 960, H = 540;

// The display's turns happen in its own folder, as a display started there
// runs; the engine's frames in the engine's.
class InFolder {
public:
  explicit InFolder(const std::string &folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(old_); }
  InFolder(const InFolder &) = delete;
  InFolder &operator=(const InFolder &) = delete;

private:
  std::filesystem::path old_;
};

class LiveTimingTest : public ::testing::Test {
protected:
  void SetUp() override {
    RTestHost::Options o;
    o.width = W, o.height = H;
    o.shippedSettings = true;
    host_ = std::make_unique<RTestHost>(o);
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    if (display_) {
      InFolder in(DisplayFolder());
      display_.reset();
    }
    settings_.reset();
    host_.reset();
  }
  std::string DisplayFolder() const { return host_->Path("data/gpstracker"); }

  // The display made from its shipped settings, listening on port.
  void MakeDisplay(int port) {
    InFolder in(DisplayFolder());
    settings_ = std::make_unique<QInfo>("gpstracker.ini");
    ASSERT_TRUE(settings_->FileExists());
    settings_->SetInt("gpstracker.port", port);
    display_ = std::make_unique<RTrackPos>(settings_.get());
    display_->Configure();
    ASSERT_EQ(display_->GetPort(), port);
  }
  // The display's frame step: it reads every datagram waiting.
  void DisplayTurn() {
    InFolder in(DisplayFolder());
    display_->Update();
  }
  // Frames of 10 ms, with the display's turn every 100 ms, until done says
  // so or ms have passed.
  template <class F> bool RunUntil(int ms, F done) {
    for (int t = 0; t < ms; t += 100) {
      host_->RunFor(100, 10);
      DisplayTurn();
      if (done()) return true;
    }
    return false;
  }

  std::unique_ptr<RTestHost> host_;
  std::unique_ptr<QInfo> settings_;
  std::unique_ptr<RTrackPos> display_;
};

TEST_F(LiveTimingTest, ARaceOnTheOvalReachesTheDisplaysTable) {
  const int port = vtest::FreeUdpPort();
  host_->SetSettings("race.laps=1\nrace.car=coupe\nrace.ai_car=coupe\nrace.ai_cars=2\n"
                     "race.driver=Ann Lee\nmultiplayer.server=127.0.0.1\nmultiplayer.port=0\n"
                     "multiplayer.timeout_connect=10000\n"
                     "physics.async=0\nini.controls=livetiming.ini\n");
  host_->WriteFile(
      "data/controls/livetiming.ini",
      "controllers\n{\n  chair\n  {\n    output_type=6\n    host=127.0.0.1\n    port=" +
          std::to_string(port) + "\n  }\n}\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_NO_FATAL_FAILURE(MakeDisplay(port));
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  ASSERT_TRUE(m->network && m->network->IsServer());
  ASSERT_TRUE(m->network->ConnectToServer());
  RRace *race = m->race;
  ASSERT_TRUE(race->RequestAllCarsToEnter());
  // The cars come through the race server in real time: frames until they
  // are there (no session runs yet).
  ASSERT_TRUE(RunUntil(60000, [] { return RCTX->GetCarCount() == 3; }));
  for (int i = 0; i < 3; i++) RCTX->GetCar(i)->EnableAI();
  m->StartRaceEvent();
  m->Pause(false);

  // The green light: every place filled, no car over the line yet.
  ASSERT_TRUE(RunUntil(30000, [&] { return race->GetState() == RRACE_RUNNING; }));
  ASSERT_TRUE(RunUntil(1000, [&] { return display_->GetPacket().carCount == 3; }));
  for (int i = 0; i < 3; i++) EXPECT_EQ(display_->GetPacket().car[i].currentLap, -1) << i;
  // Over the start line one after the other: the race's order, laps and
  // gaps on the display.
  ASSERT_TRUE(RunUntil(5000, [&] {
    for (int i = 0; i < 3; i++)
      if (!race->GetStandings().crossed[i]) return false;
    return true;
  }));
  // Paused, the chair still sends what the race holds now: the display's
  // last datagram is the race as it stands.
  m->Pause(true);
  host_->RunFor(20, 10);
  DisplayTurn();

  const RTrackPosPacket &p = display_->GetPacket();
  EXPECT_STREQ(p.trackName.GetCString(), "oval");
  EXPECT_STREQ(display_->GetCurrentTrack().GetCString(), "oval");
  EXPECT_STREQ(display_->GetTrackDisplayName().GetCString(), "Oval");
  ASSERT_EQ(p.carCount, 3);
  const RRace::Standings &s = race->GetStandings();
  std::set<std::string> drivers;
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE("place " + std::to_string(i + 1));
    RCar *car = nullptr;
    for (int k = 0; k < RCTX->GetCarCount(); k++)
      if (RCTX->GetCar(k)->objectID == s.ids[i]) car = RCTX->GetCar(k);
    ASSERT_NE(car, nullptr);
    const RTrackPosPacket::Car &c = p.car[i];
    EXPECT_STREQ(c.carName.GetCString(), "coupe");
    drivers.insert(c.driverName.GetCString());
    EXPECT_EQ(c.currentLap, race->GetCurrentLap(car));
    EXPECT_EQ(c.currentLap, 0);
    EXPECT_EQ(c.bestLap, race->GetBestLapTime(car));
    EXPECT_EQ(c.lastLap, race->GetLastLapTime(car));
    EXPECT_EQ(c.gap, s.gaps[i]);
    EXPECT_EQ(c.highlight, 1);
    EXPECT_EQ(c.position[0], car->body->position.x);
    EXPECT_EQ(c.position[1], car->body->position.y);
    EXPECT_EQ(c.position[2], car->body->position.z);
    if (i > 0) {
      EXPECT_GT(c.gap, p.car[i - 1].gap) << "later over the line, further back";
    }
  }
  EXPECT_EQ(drivers, (std::set<std::string>{"Ann Lee", "AI-1", "AI-2"}));

  // The table in the window: the header and one row a car, each row's
  // place in the header's colour and the rest in white (every car has
  // crossed the line in the leader's lap), over the background.
  {
    InFolder in(DisplayFolder());
    host_->GetApp()->GetShell()->GetCanvas()->Select();
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    display_->Paint();
  }
  std::vector<uint8_t> frame(size_t(W) * H * 4);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  QBitMap picture(32, W, H);
  for (int y = 0; y < H; y++)
    memcpy(picture.GetPixelPointer(0, y), &frame[size_t(y) * W * 4], size_t(W) * 4);
  EXPECT_TRUE(picture.Write(RTestHost::ArtifactPath("live_timing_table.tga").c_str(), 1));
  auto near = [&](int x, int y, int r, int g, int b) {
    const uint8_t *px = &frame[(size_t(y) * W + size_t(x)) * 4];
    return std::abs(px[0] - r) < 40 && std::abs(px[1] - g) < 40 && std::abs(px[2] - b) < 40;
  };
  // The oval's map where its special.ini puts it, its road light over the
  // background, and the leader's dot where the leader is.
  const RTrackPos::Rect &r = display_->GetMiniMapRect();
  ASSERT_NE(display_->GetMiniMap(), nullptr);
  EXPECT_EQ(r.w, W * 45 / 100);
  EXPECT_EQ(r.h, H * 80 / 100);
  int road = 0;
  for (int y = H - r.y - r.h; y < H - r.y; y++)
    for (int x = r.x; x < r.x + r.w; x++) road += near(x, y, 210, 210, 210);
  EXPECT_GT(road, 1000);
  float mx = 0, my = 0;
  const DVector3 leader(p.car[0].position[0], p.car[0].position[1], p.car[0].position[2]);
  display_->GetMiniMap()->WorldToMap(leader, QRect{r.x, H - r.y - r.h, r.w, r.h}, &mx, &my);
  int gold = 0;
  for (int y = int(my) - 6; y <= int(my) + 6; y++)
    for (int x = int(mx) - 6; x <= int(mx) + 6; x++) gold += near(x, y, 255, 196, 32);
  EXPECT_GT(gold, 10) << "the leader's dot at " << mx << ", " << my;

  const RTrackPos::Rect &t = display_->GetTimingRect();
  ASSERT_GT(t.w, 0);
  // The place column, "P" over the places, in the header's colour: one band
  // of pixel rows a line, top down; beside each place, the row's text.
  const int placeRight = t.x + t.w * 40 / 1065;
  struct Band {
    int top, bottom;
  };
  std::vector<Band> bands;
  for (int y = H - 1 - t.y; y > H - 1 - t.y - t.h && y >= 0; y--) {
    bool place = false;
    for (int x = t.x; x < placeRight && !place; x++) place = near(x, y, 85, 194, 192);
    if (!place) continue;
    if (bands.empty() || bands.back().bottom != y + 1)
      bands.push_back({y, y});
    else
      bands.back().bottom = y;
  }
  ASSERT_EQ(bands.size(), 4u) << "the header and three rows";
  for (size_t i = 0; i < bands.size(); i++) {
    SCOPED_TRACE(i);
    int header = 0, white = 0;
    for (int y = bands[i].bottom; y <= bands[i].top; y++)
      for (int x = placeRight; x < t.x + t.w; x++) {
        header += near(x, y, 85, 194, 192);
        white += near(x, y, 255, 255, 255);
      }
    if (i == 0) {
      EXPECT_GT(header, 50) << "the column names";
    } else {
      EXPECT_GT(white, 50) << "the driver, times and laps of a highlighted row";
      EXPECT_LT(header, white / 4);
    }
  }
}

} // namespace
