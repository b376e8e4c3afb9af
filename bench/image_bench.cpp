// Decoding a 2048 x 2048 picture from TGA (32-bit, plain) and JPEG
// (quality 90), beside libjpeg-turbo alone (in this process, the same work
// without the bitmap), djpeg and ImageMagick's convert decoding the same
// files in the same run. The programs are timed as whole processes (wall
// clock); convert runs on one thread (MAGICK_THREAD_LIMIT=1) like the reader.
// Throughput counts the decoded RGBA bytes.
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Times decoding of one generated picture, held as TGA and as JPEG in a temporary directory. The
// first benchmark to call GetFiles() makes both files before its timed loop starts, and the static
// object removes them at normal exit. The in-process benchmarks open and decode the file in each
// iteration, while the others start a program through Run() and wait for it. All rates use
// PIXEL_BYTES, so they compare pixel for pixel whatever format a decoder writes. A failed step
// aborts the run, so that no time is reported for work that wasn't done.
extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr int SIZE = 2048;
constexpr int64_t PIXEL_BYTES = int64_t(SIZE) * SIZE * 4;

// A photo-like picture: smooth gradients, a few shapes and some noise.
struct Files {
  fs::path work, tga, jpg;
  Files() {
    char tmpl[] = "/tmp/image_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    work = tmpl;
    tga = work / "picture.tga";
    jpg = work / "picture.jpg";
    QBitMap bm(32, SIZE, SIZE);
    // The pointer runs straight through the picture, so the rows must follow one another without
    // padding, four bytes a pixel.
    uint8_t *p = bm.GetPixelPointer(0, 0);
    // The fixed seed gives the same noise in each run. It must not be zero, because the xorshift
    // steps below would then yield only zeros.
    uint32_t x = 12345;
    for (int y = 0; y < SIZE; y++)
      for (int i = 0; i < SIZE; i++, p += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        int noise = int(x & 15) - 8;
        bool disc = (i - 900) * (i - 900) + (y - 1100) * (y - 1100) < 400 * 400;
        // Clamping comes before the narrowing: at i = 0 with noise -8 the sum is -8, which would
        // wrap to 248 but is stored as 0.
        p[0] = uint8_t(std::clamp(i / 8 + noise + (disc ? 60 : 0), 0, 255));
        p[1] = uint8_t(std::clamp(y / 8 + noise, 0, 255));
        p[2] = uint8_t(std::clamp(((i + y) / 16) + noise - (disc ? 40 : 0), 0, 255));
        p[3] = 255;
      }
    if (!bm.WriteTGA(tga.c_str(), QBitMap::TGA_32) || !bm.WriteJPG(jpg.c_str(), 90)) abort();
  }
  ~Files() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(work, ec);
  }
};

Files &GetFiles() {
  static Files files;
  return files;
}

// Runs a program with its output to /dev/null; aborts when it fails.
void Run(std::vector<std::string> args, bool oneThread = false) {
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char **e = environ; *e; e++) envs.push_back(*e);
  if (oneThread) envs.push_back("MAGICK_THREAD_LIMIT=1");
  std::vector<char *> envp;
  // The pointers are taken only once envs is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (auto &e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = 0;
  // posix_spawn doesn't search PATH, so argv[0] has to be a full path. A program ended by a signal
  // counts as failed too, as WIFEXITED is then false.
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    abort();
  posix_spawn_file_actions_destroy(&fa);
}

void Decode(benchmark::State &state, const fs::path &file) {
  for (auto _ : state) {
    QImage img(file.c_str());
    if (!img.IsOK()) abort();
    benchmark::DoNotOptimize(img.GetPixelPointer(0, 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * PIXEL_BYTES);
}

void BM_QImageTGA(benchmark::State &state) { Decode(state, GetFiles().tga); }
void BM_QImageJPEG(benchmark::State &state) { Decode(state, GetFiles().jpg); }

// libjpeg-turbo alone: the same file decoded to RGB rows in one buffer.
void BM_LibjpegTurboJPEG(benchmark::State &state) {
  const fs::path &file = GetFiles().jpg;
  std::vector<uint8_t> out(size_t(SIZE) * SIZE * 3);
  for (auto _ : state) {
    FILE *fp = fopen(file.c_str(), "rb");
    if (!fp) abort();
    jpeg_decompress_struct ci;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_decompress, which may already report
    // through it.
    ci.err = jpeg_std_error(&err);
    jpeg_create_decompress(&ci);
    jpeg_stdio_src(&ci, fp);
    jpeg_read_header(&ci, TRUE);
    jpeg_start_decompress(&ci);
    while (ci.output_scanline < ci.output_height) {
      // jpeg_read_scanlines advances output_scanline, so the row address is worked out afresh: row
      // 2 starts at byte 2 * 2048 * 3 = 12288.
      JSAMPROW row = out.data() + size_t(ci.output_scanline) * SIZE * 3;
      jpeg_read_scanlines(&ci, &row, 1);
    }
    jpeg_finish_decompress(&ci);
    jpeg_destroy_decompress(&ci);
    fclose(fp);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * PIXEL_BYTES);
}

void BM_DjpegJPEG(benchmark::State &state) {
  const fs::path &file = GetFiles().jpg;
  for (auto _ : state) Run({"/usr/bin/djpeg", "-outfile", "/dev/null", file.string()});
  state.SetBytesProcessed(int64_t(state.iterations()) * PIXEL_BYTES);
}

void Convert(benchmark::State &state, const fs::path &file) {
  for (auto _ : state)
    Run({"/usr/bin/convert", file.string(), "-depth", "8", "rgba:/dev/null"}, true);
  state.SetBytesProcessed(int64_t(state.iterations()) * PIXEL_BYTES);
}

void BM_ConvertTGA(benchmark::State &state) { Convert(state, GetFiles().tga); }
void BM_ConvertJPEG(benchmark::State &state) { Convert(state, GetFiles().jpg); }

} // namespace

// Wall-clock time is needed because a child's work doesn't show in this process's CPU time. The
// readers use it too, so that the figures compare.
BENCHMARK(BM_QImageTGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertTGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegTurboJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DjpegJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
