// The GPS live-timing display through the headless host: the datagrams it
// reads (a full field, too many cars, a count the datagram does not hold, an
// unknown id, the race start) and the writer that keeps a packet within one
// datagram, driver abbreviations that collide, the race ending after the
// disconnect time-out, the minimap's rectangle saved in the track's
// special.ini and read back (and refused for a name that is no plain
// folder), the edit keys, and a picture of the timing table read back.
#include "engine/network/rtrackpos.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rminimap.h"
#include "platform/gl/pgl.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 1280, H = 720;

// A picture of one colour as a TGA file.
void WritePicture(const std::string &path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  QBitMap bm(32, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = bm.GetPixelPointer(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  ASSERT_TRUE(bm.Write(path.c_str(), 1));
}

void SendTo(int port, const QNMessage &m) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  sendto(fd, m.GetData(), size_t(m.GetLength()), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
  close(fd);
}

// Pixels of the rectangle (window pixels, y up) near the colour.
int CountNear(const std::vector<uint8_t> &frame, int x0, int y0, int x1, int y1, int r, int g,
              int b) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint8_t *p = &frame[(size_t(y) * W + size_t(x)) * 4];
      if (std::abs(p[0] - r) < 30 && std::abs(p[1] - g) < 30 && std::abs(p[2] - b) < 30) n++;
    }
  return n;
}

RTrackPosPacket Field(const char *track, int n) {
  RTrackPosPacket p;
  p.trackName = track;
  p.carCount = n;
  for (int i = 0; i < n; i++) {
    RTrackPosPacket::Car &c = p.car[i];
    c.carName = "coupe_gt";
    char name[32];
    snprintf(name, sizeof name, "Driver%c Number%d", 'A' + i % 26, i);
    c.driverName = name;
    c.position[0] = float(i), c.position[2] = float(-i);
    c.currentLap = 2, c.lastLap = 61234 + i, c.bestLap = 60000 + i;
    c.gap = i == 0 ? RTrackPosPacket::NO_GAP : i * 1000;
    c.highlight = i == 0;
  }
  return p;
}

class TrackPosTest : public ::testing::Test {
protected:
  void SetUp() override {
    RTestHost::Options o;
    o.width = W, o.height = H;
    host = std::make_unique<RTestHost>(o);
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
    host->WriteSettings("statsclient.enable=0\n");
    ASSERT_TRUE(host->Start());
    namespace fs = std::filesystem;
    fs::create_directories("images");
    fs::create_directories("fonts");
    WritePicture("images/bgr.tga", 16, 16, 0, 0, 40);
    WritePicture("images/car_dot.tga", 8, 8, 255, 255, 255);
    WritePicture("images/car_dot_leader.tga", 8, 8, 255, 255, 0);
    WritePicture("data/tracks/oval/gpstracker.tga", 32, 32, 40, 90, 40);
    for (const char *size : {"24", "14", "40"})
      for (const char *ext : {".dtf", ".tga"})
        fs::copy_file(std::string("data/fonts/arial24") + ext,
                      std::string("fonts/swansea") + size + ext,
                      fs::copy_options::overwrite_existing);
    port = vtest::FreeUdpPort();
    settings = std::make_unique<QInfo>("gps.ini", QInfo::NO_WARN_MISSING);
    settings->SetString("external.velkor", ".");
    settings->SetInt("gpstracker.port", port);
    settings->SetString("gpstracker.timing_rect", "960 60 900 700");
    qnInit();
  }
  void TearDown() override {
    display.reset();
    if (settings) settings->SetFlags(0);
    settings.reset();
    host.reset();
  }
  RTrackPos *Make() {
    display = std::make_unique<RTrackPos>(settings.get());
    display->Configure();
    return display.get();
  }
  void Send(const RTrackPosPacket &p) {
    QNMessage m;
    RTrackPosPacket::Write(p, &m);
    SendTo(port, m);
  }
  // Frames of the display until its packet holds n cars (at most 2 s).
  bool UpdateUntil(int n) {
    for (int i = 0; i < 200; i++) {
      display->Update();
      if (display->GetPacket().carCount == n) return true;
      usleep(10000);
    }
    return false;
  }
  // The display painted into the cleared window, read back.
  std::vector<uint8_t> PaintFrame() {
    host->GetApp()->GetShell()->GetCanvas()->Select();
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    display->Paint();
    std::vector<uint8_t> frame(size_t(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
  }
  void Key(int key) {
    QEvent e;
    e.type = QEVENT_KEY_PRESS;
    e.key = key;
    display->HandleKey(&e);
  }

  std::unique_ptr<RTestHost> host;
  std::unique_ptr<QInfo> settings;
  std::unique_ptr<RTrackPos> display;
  int port = 0;
};

TEST_F(TrackPosTest, PacketTable) {
  RTrackPos *d = Make();
  vtest::MessageCapture capture;
  struct Case {
    const char *name;
    std::function<void(QNMessage *)> build;
    int id, cars;
    const char *said;
  } cases[] = {
      {"a full field",
       [](QNMessage *m) {
         // Fifty cars fit one datagram with the shortest names.
         RTrackPosPacket p = Field("oval", 50);
         for (int i = 0; i < 50; i++) p.car[i].carName = p.car[i].driverName = "x";
         EXPECT_EQ(50, RTrackPosPacket::Write(p, m));
       },
       123, 50, nullptr},
      {"too many cars",
       [](QNMessage *m) {
         m->Clear(true);
         m->AddInt(123);
         m->AddString("oval");
         m->AddInt(51);
         for (int i = 0; i < 51; i++) {
           m->AddString("c");
           float p[3] = {1, 2, 3};
           m->AddFloats(p, 3);
           m->AddString("d");
           for (int k = 0; k < 5; k++) m->AddInt(k);
         }
       },
       123, 50, "RTrackPos:Message2Packet() too many cars in packet (51, max=50)"},
      {"a count the datagram does not hold",
       [](QNMessage *m) {
         m->Clear(true);
         m->AddInt(123);
         m->AddString("oval");
         m->AddInt(40);
         m->AddString("only");
       },
       123, 1, nullptr},
      {"an unknown id",
       [](QNMessage *m) {
         m->Clear(true);
         m->AddInt(77);
       },
       77, -1, "RTrackPos unknown packet ID (77)"},
      {"the race start", [](QNMessage *m) { RTrackPosPacket::WriteRaceStart(m); }, 124, -1,
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    capture.clear();
    QNMessage m;
    c.build(&m);
    RTrackPosPacket p;
    p.carCount = -1;
    EXPECT_EQ(c.id, d->Message2Packet(&m, &p));
    if (c.cars >= 0) {
      EXPECT_EQ(c.cars, p.carCount);
    }
    EXPECT_EQ(c.said != nullptr, c.said && capture.contains(c.said)) << capture.all();
  }
  // Fifty long names do not fit one datagram: the writer keeps what fits.
  RTrackPosPacket big = Field("oval", 50);
  for (int i = 0; i < 50; i++) big.car[i].driverName = std::string(40, char('a' + i % 26)).c_str();
  QNMessage m;
  capture.clear();
  const int written = RTrackPosPacket::Write(big, &m);
  EXPECT_LT(written, 50);
  EXPECT_LE(m.GetLength(), QNMessage::MAX_SIZE);
  EXPECT_TRUE(capture.contains("cars fit in one packet"));
  RTrackPosPacket back;
  EXPECT_EQ(123, d->Message2Packet(&m, &back));
  ASSERT_EQ(written, back.carCount);
  EXPECT_STREQ(big.car[written - 1].driverName.GetCString(),
               back.car[written - 1].driverName.GetCString());
  EXPECT_EQ(big.car[written - 1].bestLap, back.car[written - 1].bestLap);

  // Fifty cars whose last record would end on the message's last byte,
  // which the message never fills: that car stays out, every field of the
  // others reads back.
  RTrackPosPacket edge = Field("oval", 50);
  for (int i = 0; i < 50; i++) edge.car[i].carName = edge.car[i].driverName = "x";
  edge.car[49].driverName = std::string(83, 'd').c_str(); // 18 + 49 x 38 + 120 = 2000 bytes
  edge.car[48].highlight = 7;
  capture.clear();
  EXPECT_EQ(49, RTrackPosPacket::Write(edge, &m));
  EXPECT_TRUE(capture.contains("49 of 50 cars fit in one packet"));
  EXPECT_EQ(123, d->Message2Packet(&m, &back));
  ASSERT_EQ(49, back.carCount);
  EXPECT_EQ(7, back.car[48].highlight);
  EXPECT_EQ(m.GetReadIndex(), m.GetLength()) << "every byte read, none missing";
}

TEST_F(TrackPosTest, AbbreviationsThatCollide) {
  Make();
  RTrackPosPacket p = Field("oval", 4);
  p.car[0].driverName = "John Doe";
  p.car[1].driverName = "Jane Doe";
  p.car[2].driverName = "Jim Doherty";
  p.car[3].driverName = "Ann Lee";
  Send(p);
  ASSERT_TRUE(UpdateUntil(4));
  EXPECT_STREQ("JDO", display->GetAbbreviation(0).GetCString());
  EXPECT_STREQ("J1", display->GetAbbreviation(1).GetCString());
  EXPECT_STREQ("J2", display->GetAbbreviation(2).GetCString());
  EXPECT_STREQ("ALE", display->GetAbbreviation(3).GetCString());
  EXPECT_STREQ("coupe gt", display->GetPacket().car[0].carName.GetCString());
  EXPECT_STREQ("oval", display->GetCurrentTrack().GetCString());
}

TEST_F(TrackPosTest, RaceEndsAfterTheDisconnectTimeout) {
  for (int timeout : {1000, 0}) {
    SCOPED_TRACE(timeout);
    settings->SetInt("gpstracker.timeout_disconnect", timeout);
    Make();
    Send(Field("oval", 3));
    ASSERT_TRUE(UpdateUntil(3));
    ASSERT_NE(display->GetMiniMap(), nullptr);
    RTestHost::Advance(900);
    display->Update();
    EXPECT_EQ(3, display->GetPacket().carCount);
    RTestHost::Advance(200);
    display->Update();
    EXPECT_EQ(timeout ? 0 : 3, display->GetPacket().carCount);
    EXPECT_EQ(timeout != 0, display->GetMiniMap() == nullptr);
    RTestHost::Advance(60000);
    display->Update();
    EXPECT_EQ(timeout ? 0 : 3, display->GetPacket().carCount);
    display.reset();
  }
}

TEST_F(TrackPosTest, MiniMapRectangleSavedAndReadBack) {
  Make();
  Send(Field("oval", 2));
  ASSERT_TRUE(UpdateUntil(2));
  RMiniMap *first = display->GetMiniMap();
  ASSERT_NE(first, nullptr);
  Send(Field("oval", 3));
  ASSERT_TRUE(UpdateUntil(3));
  EXPECT_EQ(first, display->GetMiniMap()) << "the same track keeps its minimap";
  display->SetMiniMapRect({64, 36, 320, 180});
  Key(QK_RIGHT);
  Key(QK_DOWN);
  Key(QKEY_SHIFT | QK_RIGHT);
  Key(QKEY_SHIFT | QK_UP);
  EXPECT_EQ(65, display->GetMiniMapRect().x);
  EXPECT_EQ(37, display->GetMiniMapRect().y);
  EXPECT_EQ(321, display->GetMiniMapRect().w);
  EXPECT_EQ(179, display->GetMiniMapRect().h);
  Key(QKEY_CTRL | 'S');
  {
    QInfo special("data/tracks/oval/special.ini");
    qstring rect;
    special.GetString("gpstracker.rect", rect, "");
    EXPECT_STREQ("0.050781 0.051389 0.250781 0.248611", rect.GetCString());
    EXPECT_TRUE(special.PathExists("timeline")) << "the track's own keys stay";
  }
  // A new display finds the track's rectangle when its first packet comes.
  Make();
  Send(Field("oval", 2));
  ASSERT_TRUE(UpdateUntil(2));
  EXPECT_EQ(65, display->GetMiniMapRect().x);
  EXPECT_EQ(37, display->GetMiniMapRect().y);
  EXPECT_EQ(321, display->GetMiniMapRect().w);
  EXPECT_EQ(179, display->GetMiniMapRect().h) << "six decimals round back to the pixel";
  // A track name from the network that would leave the tracks folder.
  vtest::MessageCapture capture;
  Send(Field("../../escape", 1));
  ASSERT_TRUE(UpdateUntil(1));
  EXPECT_EQ(nullptr, display->GetMiniMap());
  Key(QKEY_CTRL | 'S');
  EXPECT_TRUE(capture.contains("is not a plain folder name; minimap rectangle not saved"));
  EXPECT_FALSE(std::filesystem::exists("escape"));
  EXPECT_FALSE(std::filesystem::exists("../escape/special.ini"));
}

TEST_F(TrackPosTest, EditKeysToggleTheFakeSignal) {
  Make();
  Key(QKEY_CTRL | 'E');
  EXPECT_EQ(RTrackPos::EDIT | RTrackPos::FAKE_SIGNAL, display->GetFlags());
  display->Update();
  EXPECT_EQ(6, display->GetPacket().carCount);
  Key(QKEY_CTRL | 'E');
  EXPECT_EQ(0u, display->GetFlags());
  Key(QKEY_CTRL | 'F');
  EXPECT_EQ(RTrackPos::FAKE_SIGNAL, display->GetFlags());
  Key(QKEY_CTRL | 'R');
  EXPECT_EQ(0, display->GetPacket().carCount);
}

// A flood of datagrams, track names alternating, all waiting on the socket
// before the first frame: each frame reads at most its share, in order, and
// makes one minimap at most; the last frames read the rest, none lost.
TEST_F(TrackPosTest, AFloodIsReadAFrameAtATime) {
  Make();
  // More than two frames' share, fewer than the socket's buffer holds.
  constexpr int SENT = 150;
  for (int i = 0; i < SENT; i++) {
    RTrackPosPacket p = Field(i % 2 ? "ring" : "oval", 1);
    p.car[0].currentLap = i;
    Send(p);
  }
  int read = 0, frames = 0, loads = display->GetMiniMapLoads();
  while (read < SENT && frames < 10) {
    display->Update();
    frames++;
    const int last = display->GetPacket().car[0].currentLap;
    EXPECT_GT(last + 1, read) << "frame " << frames << " read nothing";
    EXPECT_LE(last + 1 - read, int(RTrackPos::MAX_DATAGRAMS_PER_FRAME)) << "frame " << frames;
    EXPECT_LE(display->GetMiniMapLoads() - loads, 1) << "frame " << frames;
    EXPECT_STREQ(last % 2 ? "ring" : "oval", display->GetCurrentTrack().GetCString());
    loads = display->GetMiniMapLoads();
    read = last + 1;
  }
  EXPECT_EQ(SENT, read);
  EXPECT_EQ((SENT + RTrackPos::MAX_DATAGRAMS_PER_FRAME - 1) / RTrackPos::MAX_DATAGRAMS_PER_FRAME,
            frames);
}

// Numbers a datagram may carry at the ends of their range, and positions
// beyond any pixel: the table and the minimap paint them, the table still
// shows.
TEST_F(TrackPosTest, NumbersAtTheEndsOfTheirRangePaint) {
  Make();
  RTrackPosPacket p = Field("oval", 4);
  p.car[0].currentLap = INT32_MAX;
  p.car[0].lastLap = INT32_MIN;
  p.car[0].bestLap = INT32_MIN;
  p.car[1].gap = INT32_MIN;
  p.car[1].currentLap = INT32_MIN;
  p.car[1].position[0] = 1e30f;
  p.car[2].position[2] = -INFINITY;
  p.car[3].position[0] = NAN;
  Send(p);
  ASSERT_TRUE(UpdateUntil(4));
  ASSERT_NE(display->GetMiniMap(), nullptr);
  display->SetMiniMapRect({10, 10, 400, 300});
  const std::vector<uint8_t> frame = PaintFrame();
  const RTrackPos::Rect &t = display->GetTimingRect();
  EXPECT_GT(CountNear(frame, t.x, H - t.y - 40, t.x + t.w, H - t.y, 85, 194, 192), 20);
}

// The timing table painted into the window and read back: the header in
// its colour over the table's rectangle, the highlighted row in white, the
// others grey; kept as a picture beside the test binary.
TEST_F(TrackPosTest, TimingTablePictureReadBack) {
  Make();
  Send(Field("oval", 8));
  ASSERT_TRUE(UpdateUntil(8));
  // The table alone over the background: the oval's map, which its
  // special.ini places, is left out.
  display->SetMiniMapRect({});
  const std::vector<uint8_t> frame = PaintFrame();
  QBitMap picture(32, W, H);
  for (int y = 0; y < H; y++)
    memcpy(picture.GetPixelPointer(0, y), &frame[size_t(y) * W * 4], size_t(W) * 4);
  EXPECT_TRUE(picture.Write(RTestHost::ArtifactPath("gps_timing_table.tga").c_str(), 1));
  auto count = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
    return CountNear(frame, x0, y0, x1, y1, r, g, b);
  };
  const RTrackPos::Rect &t = display->GetTimingRect();
  const int top = H - t.y; // the table's top edge, y up
  EXPECT_EQ(640, t.x);
  // The header row: the top font line of the table.
  EXPECT_GT(count(t.x, top - 40, t.x + t.w, top, 85, 194, 192), 20);
  // Below it rows of white (the leader) and grey text, and nothing of the
  // table left of it.
  EXPECT_GT(count(t.x + 20, 0, t.x + t.w, top - 40, 255, 255, 255), 20);
  EXPECT_GT(count(t.x + 20, 0, t.x + t.w, top - 40, 160, 160, 160), 20);
  EXPECT_EQ(0, count(0, 0, t.x, H, 85, 194, 192));
  // The background fills the rest.
  EXPECT_GT(count(0, 0, t.x, H, 0, 0, 40), W * H / 3);
}

} // namespace
