// What a GL call costs through the context wrappers and the dispatch table,
// beside the GL library called directly, and what the current-context record
// saves over making the context current every time. Needs a display (Xvfb).
#define PGL_NO_NAMES // glEnable below is the GL library's own
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QXWindow *Window() {
  static std::unique_ptr<QXWindow> window = [] {
    auto w = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 64);
    if (!PVideoInit() || !w->Create()) w.reset();
    return w;
  }();
  return window.get();
}

void BM_GLLibraryDirect(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  Window()->GetGLContext()->Select();
  for (auto _ : state) glEnable(GL_BLEND);
}
BENCHMARK(BM_GLLibraryDirect);

void BM_DispatchTable(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  Window()->GetGLContext()->Select();
  for (auto _ : state) pgl.Enable(GL_BLEND);
}
BENCHMARK(BM_DispatchTable);

void BM_ContextWrapper(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  QGLContext *c = Window()->GetGLContext();
  c->Select();
  for (auto _ : state) c->Enable(GL_BLEND);
}
BENCHMARK(BM_ContextWrapper);

void BM_SelectWhenCurrent(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  QGLContext *c = Window()->GetGLContext();
  for (auto _ : state) c->Select();
}
BENCHMARK(BM_SelectWhenCurrent);

void BM_SelectForced(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  QGLContext *c = Window()->GetGLContext();
  for (auto _ : state) c->Select(nullptr, 0, QGLContext::SELECT_FORCE);
}
BENCHMARK(BM_SelectForced);

} // namespace
