// The statistics client and the GPS display against services started here
// on 127.0.0.1 (the GPS frame needs a display: xvfb-run):
//   - the main thread's stall when a race result goes out in the background
//     (stall_us, to be far below a frame of 10 ms);
//   - competition standings of 50 drivers on 10 tracks: 502 requests to a
//     local HTTP server, ms a build;
//   - one frame of the GPS display with a full datagram: reading it, the
//     minimap's dots and the timing table painted, glFinish; ms a frame.
#include "engine/network/rstatsclient.h"
#include "engine/network/rtrackpos.h"
#include "engine/testing/rhttptestserver.h"
#include "engine/testing/rtesthost.h"
#include "platform/gl/pgl.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void Quiet(const char *) {}
// Points message, warning and error output at an empty function and clears the debug flags, so
// that printing takes no part in the timings.
void Silence() {
  qmsg_set_output(&Quiet);
  qwarn_set_output(&Quiet);
  qerr_set_output(&Quiet);
  qdbg_set_flags(0);
}

// The settings are set in code, with the port of the server the caller has just started. That
// server must be created first and stay alive as long as the client sends. The QInfo lives only
// until this function returns.
std::unique_ptr<RStatsClient> Client(const std::string &dir, int port) {
  QInfo info((dir + "/stats.ini").c_str(), QInfo::NO_WARN_MISSING);
  info.SetString("statsclient.enable", "1");
  info.SetString("statsclient.host", "127.0.0.1");
  info.SetInt("statsclient.port_http", port);
  auto c = std::make_unique<RStatsClient>();
  c->Load(&info, "statsclient");
  info.SetFlags(0);
  return c;
}

// Times only the handing over of a result: asynchronous mode on, one result added, mode off again.
// The server gives every request the same short reply, so its work stays small and even.
void BM_AsyncResultStall(benchmark::State &state) {
  Silence();
  RHttpTestServer server([](const std::string &) {
    return RHttpTestServer::Reply{200, "<ok/>", 5};
  });
  auto c = Client(std::filesystem::temp_directory_path().string(), server.GetPort());
  RResultRecord r;
  r.cid = "42";
  r.car = "coupe";
  r.track = "oval";
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c->WaitForCompletion(); // the last send finished: this one starts at once
    state.ResumeTiming();
    // The library reports a mean over the iterations, which would hide a single long stall. This
    // separate clock lets the largest one be kept, in microseconds.
    const auto t0 = std::chrono::steady_clock::now();
    c->SetAsync(true);
    c->AddRaceResult(r);
    c->SetAsync(false);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (us > worst) worst = us;
  }
  // The last result may still be on its way when the loop ends; it is waited for while client and
  // server both exist.
  c->WaitForCompletion();
  state.counters["worst_us"] = worst;
}
// A fixed count makes the worst case the largest of 50 samples on each run, rather than of a
// number the library picks.
BENCHMARK(BM_AsyncResultStall)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The server answers three kinds of request: the list of customers, the list of tracks, and
// otherwise one customer's result. The standings are built from these replies, and the whole build
// is one iteration.
void BM_Standings50x10(benchmark::State &state) {
  Silence();
  std::string cids, tracks;
  char word[16];
  // Gives "c0 c1 ... c49 ", ids parted by spaces. The server's handler holds this string and the
  // tracks by reference, so both are declared before the server and outlive it.
  for (int i = 0; i < 50; i++) {
    snprintf(word, sizeof word, "c%d ", i);
    cids += word;
  }
  for (int i = 0; i < 10; i++) {
    snprintf(word, sizeof word, "t%d ", i);
    tracks += word;
  }
  RHttpTestServer server([&](const std::string &target) {
    if (target.find("getcompcustomers") != std::string::npos)
      return RHttpTestServer::Reply{200, "<cids><cid>" + cids + "</cid></cids>"};
    if (target.find("getcomptracks") != std::string::npos)
      return RHttpTestServer::Reply{200, "<tracks><track>" + tracks + "</track></tracks>"};
    // The 6 skips "&cid=c", and atoi stops at the first character that is no digit: "&cid=c14&"
    // gives 14. A target without a customer gives 0.
    const size_t at = target.find("&cid=c");
    const int n = at == std::string::npos ? 0 : atoi(target.c_str() + at + 6);
    // The product is taken before the remainder, so customer 14 gets 60000 + 518 % 500 = 60018 and
    // a distance of 1014. As 37 and 500 share no factor, the 50 lap times all differ, and they
    // don't follow the order of the ids, which leaves the sort by lap time something to do.
    return RHttpTestServer::Reply{200, "<competitionresult><car>coupe</car><distance>" +
                                           std::to_string(1000 + n) + "</distance><laptime>" +
                                           std::to_string(60000 + 37 * n % 500) +
                                           "</laptime></competitionresult>"};
  });
  auto c = Client(std::filesystem::temp_directory_path().string(), server.GetPort());
  auto standings = std::make_unique<RStatsStandings>();
  for (auto _ : state) {
    c->GetCompetitionStandings("1", standings.get(), RStatsClient::SORT_LAPTIME, 0);
    benchmark::DoNotOptimize(standings->result[0][0].bestlap);
  }
  // Two lists and one result for each pair of customer and track, 502 in all. The number is worked
  // out here, not counted by the server.
  state.counters["requests"] = 2 + 50 * 10;
  // Looks at the standings of the last build; a short list marks the benchmark as failed, since
  // its time would cover less work.
  if (standings->customers != 50 || standings->tracks != 10)
    state.SkipWithError("standings incomplete");
}
BENCHMARK(BM_Standings50x10)->Unit(benchmark::kMillisecond);

// Writes one flat, opaque colour at 32 bits a pixel, enough for pictures whose content doesn't
// matter to the timing.
void WritePicture(const char *path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  QBitMap bm(32, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = bm.GetPixelPointer(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  bm.Write(path, 1);
}

void BM_GpsFrameFullPacket(benchmark::State &state) {
  Silence();
  RTestHost::Options o;
  o.width = 1280, o.height = 720;
  RTestHost host(o);
  host.WriteSettings("statsclient.enable=0\n");
  if (!host.Start()) {
    state.SkipWithError("no display");
    return;
  }
  namespace fs = std::filesystem;
  // These folders and the files below are relative to the current directory, the same place that
  // external.velkor names with ".".
  fs::create_directories("images");
  fs::create_directories("fonts");
  WritePicture("images/bgr.tga", 64, 64, 0, 0, 40);
  WritePicture("images/car_dot.tga", 8, 8, 255, 255, 255);
  WritePicture("images/car_dot_leader.tga", 8, 8, 255, 255, 0);
  WritePicture("data/tracks/oval/gpstracker.tga", 256, 256, 40, 90, 40);
  // Six copies of one font, a .dtf and a .tga for each of three names, so the text of all three
  // sizes uses the same glyphs. Overwriting lets the copy succeed where the files already exist.
  for (const char *size : {"24", "14", "40"})
    for (const char *ext : {".dtf", ".tga"})
      fs::copy_file(std::string("data/fonts/arial24") + ext,
                    std::string("fonts/swansea") + size + ext,
                    fs::copy_options::overwrite_existing);
  QInfo settings("gps.ini", QInfo::NO_WARN_MISSING);
  settings.SetString("external.velkor", ".");
  // A port of the system's choosing, free now.
  int port = 0;
  {
    // The zeroed address asks for port 0, for which the system picks a free one; getsockname then
    // tells which. The probe is closed before the display is made, so that the port can be bound
    // again.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    close(probe);
  }
  settings.SetInt("gpstracker.port", port);
  settings.SetString("gpstracker.timing_rect", "960 60 900 1000");
  qnInit();
  RTrackPos display(&settings);
  display.Configure();
  // The fullest packet one datagram holds: short names, as many cars as fit.
  RTrackPosPacket field;
  field.trackName = "oval";
  field.carCount = RTrackPosPacket::MAX_CARS;
  for (int i = 0; i < field.carCount; i++) {
    RTrackPosPacket::Car &c = field.car[i];
    c.carName = "coupe";
    char name[32];
    snprintf(name, sizeof name, "Driver %d", i);
    c.driverName = name;
    // Cars stand on a grid, ten to a row and 10 apart: car 23 is at x 30, z 20. The dots are thus
    // spread over the minimap instead of lying on one spot.
    c.position[0] = float(i % 10) * 10, c.position[2] = float(i / 10) * 10;
    c.lastLap = 61000 + i, c.bestLap = 60000 + i, c.gap = 1000 * i, c.currentLap = 3;
  }
  QNMessage message;
  // Write returns the number of cars it put in the message, which can be below MAX_CARS. That
  // number, not field.carCount, is what the display is checked against.
  const int cars = RTrackPosPacket::Write(field, &message);
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(display.GetPort()));
  auto send = [&] {
    sendto(fd, message.GetData(), size_t(message.GetLength()), 0, reinterpret_cast<sockaddr *>(&to),
           sizeof to);
  };
  send();
  display.Update(); // the track's minimap made on its first packet
  display.SetMiniMapRect({40, 40, 800, 800});
  host.GetApp()->GetShell()->GetCanvas()->Select();
  for (auto _ : state) {
    // Each frame gets a datagram of its own, so Update has a packet to read every time. The cost
    // of sending is part of the measured frame.
    send();
    display.Update();
    display.Paint();
    // Without it the time would cover little more than queueing the GL commands, not drawing them.
    glFinish();
  }
  close(fd);
  if (display.GetPacket().carCount != cars) state.SkipWithError("the packet did not arrive");
  state.counters["cars"] = cars;
  settings.SetFlags(0);
}
BENCHMARK(BM_GpsFrameFullPacket)->Unit(benchmark::kMillisecond);

} // namespace
