// The analyser's tests: a headless host with a window, the analyser's own
// signal definitions, run files made here, dash-link packets sent over
// 127.0.0.1 and pixels read back.
#pragma once

#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pgraphview.h"
#include "engine/controls/rdashlink.h"
#include "engine/testing/rtesthost.h"
#include "platform/gl/pgl.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace analysertest {

// Supplies the fixture for the analyser's tests and the helpers that make its input. SetUp starts
// the host and writes the signal definitions, a test makes run files or sends packets, and Open
// builds the analyser from settings text. Picture paints it at this window size, and Pixel and
// Count examine the bytes it returns. The analyser is handed a plain pointer to the settings
// object, so the fixture has to keep that object alive longer than the analyser.
constexpr int W = 1400, H = 900;

// Velocity and rpm have factors other than 1, so live values can differ from the packet's: an rpm
// of 5000 is stored as 500.
inline const char *DEFINITIONS =
    "signals\n{\n"
    "  time\n  {\n    name=Time\n    unit=s\n    max=1800\n    live=1\n  }\n"
    "  laptime\n  {\n    name=Lap time\n    unit=s\n    live=1\n  }\n"
    "  throttle\n  {\n    name=Throttle\n    unit=-\n    live=1\n    color=0 0 1\n  }\n"
    "  brakes\n  {\n    name=Brakes\n    unit=-\n    live=1\n  }\n"
    "  clutch\n  {\n    name=Clutch\n    live=1\n  }\n"
    "  velocity\n  {\n    name=Speed\n    unit=km/h\n    factor=3.6\n    max=300\n    live=1\n  }\n"
    "  rpm\n  {\n    name=Engine speed\n    factor=10\n    min=500\n    max=8000\n    live=1\n  }\n"
    "  gear\n  {\n    name=Gear\n    min=-1\n    max=6\n    live=1\n  }\n"
    "  lap\n  {\n    name=Lap\n    live=1\n  }\n"
    "  distance\n  {\n    name=Distance\n    max=5000\n    live=1\n  }\n"
    "  lapdistance\n  {\n    name=Lap distance\n    live=1\n  }\n"
    "  steering\n  {\n    name=Steering\n    min=-1\n    live=1\n  }\n"
    "  pos_x\n  {\n    live=1\n  }\n  pos_y\n  {\n    live=1\n  }\n  pos_z\n  {\n    live=1\n  }\n"
    "  acc_x\n  {\n    live=1\n  }\n"
    "  hidden\n  {\n    selectable=0\n  }\n"
    "  span50\n  {\n    min=50\n    max=100\n  }\n"
    "}\n";

// One run: samples every 0.1 s; the lap signal is -1 for the first 10
// samples, then each lap of lapSamples samples; distance rises 2 m a
// sample; lap and sector starts as meta-properties.
struct RunSpec {
  int laps = 4;
  int lapSamples = 50;
  // Five starts bound four laps of 60, 58.5, 60.5 and 61 s, so lap index 1 is the shortest. They
  // are independent of the samples, where a default lap lasts 50 samples, or 5 s.
  std::vector<int> lapStartMs = {1000, 61000, 119500, 180000, 241000};
  bool sectors = false;
  bool withDistance = true;
  bool throttleByLap = false; // each lap's saw-tooth shifted and scaled by its number
  std::string track;
};

inline void MakeRunFile(const std::string &path, const RunSpec &spec) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  PSignals run;
  // The defaults give 10 + 4 * 50 = 210 samples; sample 10 is the first of lap 0 and sample 60 the
  // first of lap 1.
  const int n = 10 + spec.laps * spec.lapSamples;
  const char *keys[] = {"time", "distance", "lap", "throttle", "velocity", "pos_x", "pos_z"};
  for (const char *key : keys) {
    if (!spec.withDistance && strcmp(key, "distance") == 0) continue;
    PSignal *s = run.AddSignal(key, n);
    for (int i = 0; i < n; i++) {
      const int lap = i < 10 ? -1 : (i - 10) / spec.lapSamples;
      // With throttleByLap the peak grows with the lap, from 0.9 * 0.4 = 0.36 in lap 0 to 0.9 *
      // 0.475 = 0.4275 in lap 1, so the curves can be told apart.
      float v = 0;
      if (strcmp(key, "time") == 0)
        v = float(i) * 0.1f;
      else if (strcmp(key, "distance") == 0)
        v = float(i) * 2;
      else if (strcmp(key, "lap") == 0)
        v = float(lap);
      else if (strcmp(key, "throttle") == 0)
        v = spec.throttleByLap && lap >= 0
                ? float((i + 3 * lap) % 10) / 10 * (0.4f + 0.075f * float(lap))
                : float(i % 10) / 10;
      else if (strcmp(key, "velocity") == 0)
        v = 20 + float(lap);
      else if (strcmp(key, "pos_x") == 0)
        v = float(i);
      else
        v = 1;
      s->Sample(v, (i + 1) * 100);
    }
  }
  for (size_t i = 0; i < spec.lapStartMs.size(); i++)
    run.AddMetaProperty(("lap_start_" + std::to_string(i)).c_str(),
                        std::to_string(spec.lapStartMs[i]).c_str());
  if (spec.sectors)
    for (size_t i = 0; i + 1 < spec.lapStartMs.size(); i++) {
      // The last start just closes the lap before it and gets no sectors. Lap 0 has sector starts
      // at 1000 and 32467, which split its 60000 ms into 31467 and 28533.
      const int t = spec.lapStartMs[i];
      run.AddMetaProperty(("sector_start_" + std::to_string(i) + "_0").c_str(),
                          std::to_string(t).c_str());
      run.AddMetaProperty(("sector_start_" + std::to_string(i) + "_1").c_str(),
                          std::to_string(t + 31467).c_str());
    }
  run.AddProperty("car", "coupe");
  if (!spec.track.empty()) run.AddProperty("track", spec.track.c_str());
  // A failed assertion returns from this function alone: the test is marked as failed but goes on.
  ASSERT_TRUE(run.Save(path.c_str()));
}

inline void SendData(int port, const RDashData &d) {
  RDashLinkClient client("127.0.0.1", port);
  client.SendData(&d);
}

// The default gear 2 is stored as 1 by PRun::ReceiveLive. Distance follows time, so 5000 ms gives
// 50.
inline RDashData Packet(int lap, int simTimeMs, int gear = 2) {
  RDashData d;
  d.Clear();
  d.lap = lap;
  d.simTime = simTimeMs;
  d.gear = gear;
  d.speed = 30;
  d.throttle = 0.5f;
  d.rpm = 5000;
  d.lapDistance = 100;
  d.distanceDriven = float(simTimeMs) / 100;
  return d;
}

class AnalyserTest : public ::testing::Test {
protected:
  void SetUp() override {
    RTestHost::Options o;
    o.width = W, o.height = H;
    host = std::make_unique<RTestHost>(o);
    // The skip returns from this SetUp alone, so a derived SetUp must test IsSkipped before it
    // goes on to use the host.
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
    host->WriteSettings("statsclient.enable=0\n");
    ASSERT_TRUE(host->Start());
    host->WriteFile("telemetry_signals.ini", DEFINITIONS);
  }
  void TearDown() override {
    // The analyser goes before the settings it points to, and the host goes last. This also runs
    // after a skip, when the first two pointers are still null and resetting them does nothing.
    analyser.reset();
    info.reset();
    host.reset();
  }
  // An analyser as its console command opens it, with these settings lines.
  void Open(bool heat = false, const std::string &settings = "") {
    host->WriteFile("analyser.ini", settings);
    info = std::make_unique<QInfo>("analyser.ini", QInfo::NO_WARN_MISSING);
    analyser = std::make_unique<PAnalyzer>(heat);
    analyser->SetInfo(info.get());
    analyser->LoadSettings();
    analyser->SetRect(QRect(0, 0, W, H));
  }
  // Paints the analyser and reads the window back, rows from the top.
  std::vector<uint8_t> Picture(const char *artifact = nullptr) {
    QCanvas *c = host->GetApp()->GetShell()->GetCanvas();
    c->Select();
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    analyser->Paint();
    std::vector<uint8_t> up(size_t(W) * H * 4), down(size_t(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    // OpenGL returns the bottom row first, so the rows are turned over: row 0 of the result is row
    // 899 as read.
    for (int y = 0; y < H; y++)
      memcpy(&down[size_t(y) * W * 4], &up[size_t(H - 1 - y) * W * 4], size_t(W) * 4);
    (void)artifact;
    return down;
  }
  // Nothing checks the bounds: x must be 0 to 1399 and y 0 to 899. Pixel (10, 2) starts at byte (2
  // * 1400 + 10) * 4 = 11240. The pointer is valid only while p lives.
  static const uint8_t *Pixel(const std::vector<uint8_t> &p, int x, int y) {
    return &p[(size_t(y) * W + size_t(x)) * 4];
  }
  // The right and bottom edges are left out, so 2, 2, 340, 10 covers 338 * 8 = 2704 pixels. Each
  // colour channel may be off by up to 11, and alpha is ignored.
  static int Count(const std::vector<uint8_t> &p, int x0, int y0, int x1, int y1, int r, int g,
                   int b) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint8_t *q = Pixel(p, x, y);
        if (std::abs(q[0] - r) < 12 && std::abs(q[1] - g) < 12 && std::abs(q[2] - b) < 12) n++;
      }
    return n;
  }

  // Members are destroyed in reverse order, so this order matches TearDown: analyser, settings,
  // host.
  std::unique_ptr<RTestHost> host;
  std::unique_ptr<QInfo> info;
  std::unique_ptr<PAnalyzer> analyser;
};

} // namespace analysertest
