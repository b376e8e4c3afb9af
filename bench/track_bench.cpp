// The track's files and its most frequent query: special.ini with spline.ini
// of 2000 lines loaded (a track of about 10 km), and the position at a
// distance along the lap per call, on the same lines.
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "kzm/gl/dglobal.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int LINES = 2000;

void Quiet(const char *) {}

// A private data root with the default colour grade and a track "bench":
// a circle of 2000 spline lines (the last repeating the first), three timing
// lines, ten cameras.
struct Tree {
  Tree() {
    char tmpl[] = "/tmp/velkor-trackbench-XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::current_path(root);
    std::filesystem::create_directories("data/images");
    std::filesystem::copy_file(VELKOR_SOURCE_DIR "/data/images/colorgrade_default.tga",
                               "data/images/colorgrade_default.tga");
    std::filesystem::create_directories("data/tracks/bench");
    std::ofstream("data/tracks/bench/track.ini") << "track\n{\n  id=bench\n  version=100\n}\n";
    std::ofstream special("data/tracks/bench/special.ini");
    special << "timeline\n{\n  count=3\n}\ntcam\n{\n  count=10\n";
    for (int i = 0; i < 10; i++)
      special << "  cam" << i << "\n  {\n    radius=100\n    zoom_edge=30\n    zoom_close=20\n"
              << "    zoom_far=40\n  }\n";
    special << "}\n";
    std::ofstream spline("data/tracks/bench/spline.ini");
    spline << "lines\n{\n  count=" << LINES << "\n}\n";
    for (int i = 0; i < LINES; i++) {
      double a = 2 * M_PI * (i % (LINES - 1)) / (LINES - 1);
      char text[200];
      snprintf(text, sizeof text, "line%d\n{\n  cp0=%f 0 %f\n  cp1=%f 0 %f\n}\n", i,
               1600 * std::cos(a), 1600 * std::sin(a), 1590 * std::cos(a), 1590 * std::sin(a));
      spline << text;
    }
  }
  ~Tree() {
    std::filesystem::current_path("/");
    std::filesystem::remove_all(root);
  }
  std::string root;
};

Tree &Data() {
  static Tree tree;
  return tree;
}

void BM_LoadSpecialAndSplines(benchmark::State &state) {
  Data();
  kzmGetDGlobal();
  QOutputFunc old = qmsg_set_output(&Quiet);
  RTrack track;
  track.SetName("bench");
  for (auto _ : state) benchmark::DoNotOptimize(track.LoadSpecial());
  qmsg_set_output(old);
  state.counters["lines"] = track.GetSplineRep()->GetLineCount();
}
BENCHMARK(BM_LoadSpecialAndSplines)->Unit(benchmark::kMillisecond);

void BM_GetPosition(benchmark::State &state) {
  Data();
  RSplineRep rep;
  {
    QInfo info("data/tracks/bench/spline.ini");
    rep.Load(&info);
  }
  float length = rep.GetLength(), s = 0;
  DVector3 p, back;
  for (auto _ : state) {
    s += 97.31f;
    if (s > length) s -= length;
    benchmark::DoNotOptimize(rep.GetPosition(s, 0.5f, &p, &back));
  }
}
BENCHMARK(BM_GetPosition);

} // namespace
