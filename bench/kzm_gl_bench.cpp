// The 3D library's GL core beside plain GL: a 1024x1024 RGBA upload through
// DBitMapTexture against glTexImage2D of the same bytes, a redundant DPipe
// Enable against glEnable, and texture-font glyphs per second. Needs a
// display (Xvfb, Mesa llvmpipe).
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"

#include "benchwindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Sets wrapper calls beside the plain GL calls they stand for, counted in the same units, bytes
// for uploads and calls for enables, so that the rates compare directly. Font painting has no
// plain peer and is counted in characters. Each benchmark asks for the shared window before its
// first GL call and is skipped without one. Uploads and painting end each iteration with glFinish,
// so the time covers finished work and not just queued commands.
constexpr int SIZE = 1024;

QXWindow *Window() { return BenchWindow(256, 256); }

QBitMap &Picture() {
  static QBitMap picture(32, SIZE, SIZE);
  // The static initializer fills the picture once, on the first call. Each byte keeps the low
  // eight bits of i * 7, so i = 37 gives 259 and stores 3.
  static bool filled = [] {
    uint8_t *p = picture.GetPixelPointer(0, 0);
    for (int i = 0; i < SIZE * SIZE * 4; i++) p[i] = uint8_t(i * 7);
    return true;
  }();
  (void)filled;
  return picture;
}

void BM_RawTexImage2D(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  for (auto _ : state) {
    // The same texture name is specified again in each iteration, so creating and deleting names
    // stays out of the time. Rows of 1024 * 4 bytes meet GL's default unpack alignment of 4.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, SIZE, SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 Picture().GetPixelPointer(0, 0));
    glFinish();
  }
  glDeleteTextures(1, &name);
  state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}
BENCHMARK(BM_RawTexImage2D)->Unit(benchmark::kMillisecond);

void BM_BitMapTextureUpload(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  auto *t = new DBitMapTexture;
  // Compression and mipmaps are turned off before the first upload, or the wrapper would be timed
  // on work that the raw upload doesn't do.
  t->DisableCompression();
  t->EnableMipmap(false); // the raw upload makes no mipmaps either
  // One upload before the loop keeps first-time costs out of the measurement.
  t->FromBitMap(&Picture());
  for (auto _ : state) {
    t->FromBitMap(&Picture());
    glFinish();
  }
  // The texture is deleted only when Detach() returns true.
  if (t->Detach()) delete t;
  state.SetBytesProcessed(int64_t(state.iterations()) * SIZE * SIZE * 4);
}
BENCHMARK(BM_BitMapTextureUpload)->Unit(benchmark::kMillisecond);

// Sixteen calls an iteration, so that the loop's own cost doesn't hide the
// per-call difference.
#define TIMES16(x)                                                                                 \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x;                                                                                               \
  x

void BM_RawEnable(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  for (auto _ : state) {
    // TIMES16 expands to sixteen separate statements without braces of its own, so the loop needs
    // its braces: without them only the first call would be repeated.
    TIMES16(glEnable(GL_BLEND));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 16);
}
BENCHMARK(BM_RawEnable);

void BM_PipeEnableRedundant(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  DPipe pipe;
  // Blending is switched on here so that all the calls in the loop ask for a state the pipe has
  // already been given.
  pipe.Enable(DPipe::BLEND);
  DPipe *p = &pipe;
  for (auto _ : state) {
    // Passing the pointer through DoNotOptimize, with ClobberMemory after each call, makes the
    // compiler assume that the pipe's memory may have changed. Otherwise it could merge the
    // sixteen redundant checks into one or drop them. The macro argument may hold two statements
    // because it has no comma outside parentheses.
    benchmark::DoNotOptimize(p);
    TIMES16(p->Enable(DPipe::BLEND); benchmark::ClobberMemory());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 16);
}
BENCHMARK(BM_PipeEnableRedundant);

void BM_TexFontPaint(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  // The process id keeps the font files of runs going on at the same time apart.
  std::string base = "/tmp/kzm_gl_bench_font." + std::to_string(getpid());
  DTexFont maker;
  if (!maker.Create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, 256, 256, 32, 126,
                    base.c_str(), 1, 1))
    return state.SkipWithError("can't build the font");
  DTexFont font(base.c_str());
  // The files may go only after the font above has been constructed from their base name.
  remove((base + ".dtf").c_str());
  remove((base + ".tga").c_str());
  glMatrixMode(GL_PROJECTION);
  // glOrtho multiplies the current matrix, and the library may call this function several times
  // while it settles the iteration count. Without the reset the projections would pile up.
  glLoadIdentity();
  glOrtho(0, 256, 0, 256, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const char *text = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ";
  // Spaces count as glyphs as well: the text has 65 characters, so 1000 iterations report 65,000
  // items.
  const int glyphs = int(strlen(text));
  for (auto _ : state) {
    font.Paint(text, 0, 100);
    glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * glyphs);
}
// Wall-clock time also covers drawing that the GL driver does on threads of its own, which the
// benchmark thread's CPU time would miss.
BENCHMARK(BM_TexFontPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
