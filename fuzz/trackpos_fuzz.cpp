// Live-timing datagrams to the GPS display as it runs: the input is a run
// of records, two bytes of length and that many bytes (cut at a message's
// size), each sent over 127.0.0.1 to the display's socket. The display's
// frames read them, a share a frame, showing the track's minimap (the
// sample oval's, or none for another name) and painting the minimap with
// its dots and labels, the timing table and the best laps. What the display
// shows is written as a datagram again and read back: the same cars.
#include "engine/network/rtrackpos.h"
#include "engine/testing/rtesthost.h"
#include "fuzz/fuzz_support.h"
#include "platform/gl/pgl.h"
#include "platform/window/pdisplayleaks.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

RTestHost *host = nullptr;
QInfo *settings = nullptr;
RTrackPos *display = nullptr;
int sender = -1, port = 0;

void Picture(const char *path, uint8_t r, uint8_t g, uint8_t b) {
  QBitMap bm(32, 8, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t *p = bm.GetPixelPointer(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  if (!bm.Write(path, 1)) abort();
}

// The display over the host's window, its pictures and fonts made, on a
// port of its own.
void Start() {
  fuzz::Silence();
  host = new RTestHost;
  if (!host->OpenWindow()) abort();
  host->WriteSettings("statsclient.enable=0\n");
  if (!host->Start()) abort();
  namespace fs = std::filesystem;
  fs::create_directories("images");
  fs::create_directories("fonts");
  Picture("images/bgr.tga", 0, 0, 40);
  Picture("images/car_dot.tga", 255, 255, 255);
  Picture("images/car_dot_leader.tga", 255, 255, 0);
  Picture("data/tracks/oval/gpstracker.tga", 40, 90, 40);
  for (const char *size : {"24", "14", "40"})
    for (const char *ext : {".dtf", ".tga"})
      fs::copy_file(std::string("data/fonts/arial24") + ext,
                    std::string("fonts/swansea") + size + ext,
                    fs::copy_options::overwrite_existing);
  qnInit();
  close(fuzz::LoopbackSocket(&port)); // a port nobody holds
  settings = new QInfo(fuzz::PrivateFile("gps.ini").c_str(), QInfo::NO_WARN_MISSING);
  settings->SetString("external.velkor", ".");
  settings->SetInt("gpstracker.port", port);
  settings->SetString("gpstracker.timing_rect", "960 60 900 700");
  settings->SetString("gpstracker.best_rect", "60 700 600 300");
  display = new RTrackPos(settings);
  display->Configure();
  sender = socket(AF_INET, SOCK_DGRAM, 0);
  if (sender < 0) abort();
  atexit([] {
    delete display;
    settings->SetFlags(0);
    delete settings;
    delete host;
  });
}

void Send(const uint8_t *data, size_t n) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sendto(sender, data, n, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0) abort();
}

void SameCars(const RTrackPosPacket &a, const RTrackPosPacket &b, int n) {
  if (!(a.trackName == b.trackName)) abort();
  for (int i = 0; i < n; i++) {
    const RTrackPosPacket::Car &p = a.car[i], &q = b.car[i];
    if (!(p.carName == q.carName) || !(p.driverName == q.driverName) ||
        p.currentLap != q.currentLap || p.highlight != q.highlight || p.gap != q.gap ||
        p.lastLap != q.lastLap || p.bestLap != q.bestLap)
      abort();
    // The message writes a float that is no number as 0.
    for (int k = 0; k < 3; k++)
      if (!fuzz::SameFloat(std::isfinite(p.position[k]) ? p.position[k] : 0, q.position[k]))
        abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!display) Start();
  display->Reset();
  display->SetMiniMapRect({40, 40, 500, 400});
  int sent = 0;
  for (size_t at = 0; at + 2 <= size && sent < 4 * RTrackPos::MAX_DATAGRAMS_PER_FRAME;) {
    size_t n = size_t(data[at] | data[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    if (n > size_t(QNMessage::MAX_SIZE)) n = QNMessage::MAX_SIZE;
    // An empty datagram reads as none waiting.
    if (n > 0) {
      Send(data + at, n);
      sent++;
    }
    at += n;
  }
  // Loopback delivers before sendto returns: every one waits on the socket.
  const int frames = sent / RTrackPos::MAX_DATAGRAMS_PER_FRAME + 1;
  host->GetApp()->GetShell()->GetCanvas()->Select();
  for (int f = 0; f < frames; f++) {
    display->Update();
    glViewport(0, 0, 320, 240);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    display->Paint();
  }
  const RTrackPosPacket &shown = display->GetPacket();
  if (shown.carCount < 0 || shown.carCount > RTrackPosPacket::MAX_CARS) abort();
  QNMessage m;
  const int written = RTrackPosPacket::Write(shown, &m);
  if (m.GetLength() > QNMessage::MAX_SIZE) abort();
  RTrackPosPacket back;
  if (display->Message2Packet(&m, &back) != RTrackPosPacket::POSITIONS || back.carCount != written)
    abort();
  SameCars(shown, back, written);
  return 0;
}
