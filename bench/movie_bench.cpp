// Delivering movie frames of 640 x 480 into a bitmap, the way a program shows
// a movie: Motion-JPEG (quality 85) through the AVI reader and QMovie beside
// libjpeg-turbo alone decoding the same frames to the same RGBA pixels in
// this process (the floor), and uncompressed 24-bit frames. Ten frames are played in turn, so
// every call decodes. Throughput counts the delivered RGBA bytes.
#include "vendax/app/qmovie.h"
#include "vendax/app/tests/avi_support.h"
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include "threadclock.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr int W = 640, H = 480, FRAMES = 10;

// Smooth gradients with a moving disc and some noise, like filmed material.
atest::Picture Frame(int f) {
  atest::Picture p{W, H, std::vector<uint8_t>(size_t(W) * H * 4)};
  uint32_t x = 12345u + uint32_t(f);
  for (int row = 0; row < H; row++)
    for (int i = 0; i < W; i++) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      int noise = int(x & 7) - 4;
      int dx = i - 200 - f * 20, dy = row - 240;
      bool disc = dx * dx + dy * dy < 90 * 90;
      uint8_t *px = p.At(i, row);
      px[0] = uint8_t(std::clamp(i / 3 + noise + (disc ? 50 : 0), 0, 255));
      px[1] = uint8_t(std::clamp(row / 2 + noise, 0, 255));
      px[2] = uint8_t(std::clamp((i + row) / 5 + noise, 0, 255));
      px[3] = 255;
    }
  return p;
}

struct Files {
  std::filesystem::path work, mjpg, raw;
  std::vector<std::string> jpegs;
  Files() {
    auto quiet = [](const char *) {};
    qmsg_set_output(quiet);
    char tmpl[] = "/tmp/movie_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    work = tmpl;
    mjpg = work / "m.avi";
    raw = work / "r.avi";
    atest::Movie m, r;
    m.width = r.width = W;
    m.height = r.height = H;
    m.compression = atest::MJPG;
    m.chunkId = "00dc";
    for (int f = 0; f < FRAMES; f++) {
      atest::Picture p = Frame(f);
      jpegs.push_back(atest::Jpeg(p, 85));
      m.frames.push_back(jpegs.back());
      r.frames.push_back(atest::Dib(p, 24));
    }
    m.Write(mjpg.string());
    r.Write(raw.string());
  }
  ~Files() { std::filesystem::remove_all(work); }
};

Files &Data() {
  static Files files;
  return files;
}

void PlayFrames(benchmark::State &state, const std::filesystem::path &file) {
  QMovie movie(file.c_str());
  if (!movie.IsOK()) abort();
  QBitMap bm(32, W, H);
  movie.SetLoop(true);
  movie.Play(0, FRAMES - 2);
  for (auto _ : state) {
    movie.GetFrame(&bm);
    movie.Step();
    benchmark::DoNotOptimize(bm.GetPixelPointer(0, 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

void BM_MovieMJPEG(benchmark::State &state) { PlayFrames(state, Data().mjpg); }
void BM_MovieRaw24(benchmark::State &state) { PlayFrames(state, Data().raw); }

// libjpeg-turbo alone: one frame into the same RGBA pixels a movie
// delivers (libjpeg-turbo's own fast path to that layout), nothing else.
void LibjpegFrame(const std::string &j, uint8_t *out) {
  jpeg_decompress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, reinterpret_cast<const unsigned char *>(j.data()), j.size());
  jpeg_read_header(&ci, TRUE);
  ci.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&ci);
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = &out[size_t(ci.output_scanline) * W * 4];
    jpeg_read_scanlines(&ci, &row, 1);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
}

void BM_LibjpegAlone(benchmark::State &state) {
  const auto &jpegs = Data().jpegs;
  std::vector<uint8_t> out(size_t(W) * H * 4);
  int f = 0;
  for (auto _ : state) {
    LibjpegFrame(jpegs[size_t(f++ % (FRAMES - 1))], out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

// Both in one run, each frame timed on its own in the thread's processor
// time: the time is the movie's, "movie/libjpeg" the ratio of the sums.
void BM_MovieMJPEGVsLibjpeg(benchmark::State &state) {
  const auto &jpegs = Data().jpegs;
  QMovie movie(Data().mjpg.c_str());
  if (!movie.IsOK()) abort();
  QBitMap bm(32, W, H);
  movie.SetLoop(true);
  movie.Play(0, FRAMES - 2);
  std::vector<uint8_t> out(size_t(W) * H * 4);
  double ours = 0, peer = 0;
  int f = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    movie.GetFrame(&bm);
    movie.Step();
    benchmark::DoNotOptimize(bm.GetPixelPointer(0, 0));
    const double t1 = ThreadSeconds();
    LibjpegFrame(jpegs[size_t(f++ % (FRAMES - 1))], out.data());
    benchmark::DoNotOptimize(out.data());
    const double t2 = ThreadSeconds();
    const double o = t1 - t0;
    ours += o;
    peer += t2 - t1;
    state.SetIterationTime(o);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
  state.counters["libjpeg_ms"] = peer * 1e3 / double(state.iterations());
  state.counters["movie/libjpeg"] = peer > 0 ? ours / peer : 0;
}

BENCHMARK(BM_MovieMJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieMJPEGVsLibjpeg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MovieRaw24)->Unit(benchmark::kMillisecond);

} // namespace
