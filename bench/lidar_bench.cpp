// Informational: a LIDAR point file read (MB/s, 2 million points in 20
// blocks) and 10 million points drawn from their vertex buffer (needs a
// display: xvfb-run).
#include "engine/track/rlidar.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

#include "benchwindow.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes a synthetic scan into a fresh temporary folder, then times either loading it or drawing
// its points. Both benchmarks silence messages, get their file from WriteScan and delete its
// folder themselves, with the writing and deleting outside the timed loop.
void Quiet(const char *) {}

// An .rld of n points in 20 equal blocks, on a spiral.
std::string WriteScan(int32_t n) {
  // mkdtemp overwrites the X's in place, so the template must be a writable array. Each call makes
  // a new folder, which the caller removes through the parent of the returned path.
  char tmpl[] = "/tmp/velkor-lidarbench-XXXXXX";
  const std::string path = std::string(mkdtemp(tmpl)) + "/scan.rld";
  std::vector<float> xyz(size_t(n) * 3);
  for (int32_t i = 0; i < n; i++) {
    const float a = float(i) * 0.001f;
    xyz[size_t(3 * i)] = 0.9f * float(i) / float(n) * std::cos(a);
    xyz[size_t(3 * i + 1)] = 0.9f * float(i) / float(n) * std::sin(a);
    xyz[size_t(3 * i + 2)] = 0;
  }
  const int32_t blocks = 20;
  FILE *f = fopen(path.c_str(), "wb");
  fwrite("RLD0HEAD", 8, 1, f);
  fwrite(&n, 4, 1, f);
  fwrite("DATA", 4, 1, f);
  fwrite(xyz.data(), 12, size_t(n), f);
  fwrite("BLKI", 4, 1, f);
  fwrite(&blocks, 4, 1, f);
  for (int32_t b = 0; b < blocks; b++) {
    // Integer division: 2,000,000 points give blocks of 100,000, so block 3 starts at 300,000.
    // Keep n a multiple of 20, or the last points belong to no block.
    const int32_t start = b * (n / blocks);
    fwrite(&start, 4, 1, f);
  }
  for (int32_t b = 0; b < blocks; b++) {
    const int32_t size = n / blocks;
    fwrite(&size, 4, 1, f);
  }
  fclose(f);
  return path;
}

void BM_LidarLoad(benchmark::State &state) {
  qmsg_set_output(&Quiet);
  const int32_t n = 2000000;
  const std::string path = WriteScan(n);
  RLidar lidar;
  for (auto _ : state) lidar.RelocateRLD(path.c_str());
  // 12 bytes per point, 24 for the tags and the two counts (8 + 4 + 4 + 4 + 4), and 160 for 20
  // starts and 20 sizes.
  state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(n) * 12 + 24 + 160));
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_LidarLoad)->Unit(benchmark::kMillisecond);

void BM_LidarPaint10M(benchmark::State &state) {
  qmsg_set_output(&Quiet);
  if (!BenchWindow(256, 256)) {
    state.SkipWithError("no display");
    return;
  }
  const int32_t n = 10000000;
  const std::string path = WriteScan(n);
  RLidar lidar;
  if (!lidar.RelocateRLD(path.c_str())) state.SkipWithError("the scan did not load");
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  lidar.Paint(); // the vertex buffer, once
  for (auto _ : state) {
    lidar.Paint();
    // Waits until the drawing has finished, so the time covers more than queueing the commands.
    glFinish();
  }
  state.counters["points"] = n;
}
BENCHMARK(BM_LidarPaint10M)->Unit(benchmark::kMillisecond);

} // namespace
