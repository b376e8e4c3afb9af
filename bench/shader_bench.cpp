// GPU programs: compile and link time of every shipped program file, and a
// uniform set through the set-if-changed handle beside a raw
// glProgramUniform4fv. Needs a display (xvfb-run -a).
#include "kzm/shader/dgpuuniform.h"
#include "platform/cg/pcg.h"
#include "platform/window/pglcontext.h"
#include "platform/window/pwindow.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The constructor goes window, context, Cg context and stops at the first failure, leaving the
// later members null. A non-null cg therefore means that the window exists and its GL context was
// made current, so the benchmarks test cg alone.
struct GL {
  GL() {
    PWindowDesc d;
    d.width = d.height = 16;
    window.reset(PWindow::Create(d));
    if (!window) return;
    context = PGLCreateContext(window.get(), nullptr);
    if (context && pgl.MakeCurrent(window.get(), context)) cg = cgCreateContext();
  }
  std::unique_ptr<PWindow> window;
  PGLContext *context = nullptr;
  CGcontext cg = nullptr;
};

// Built on the first call, not at program start, so registering the benchmarks opens no window.
// All benchmarks here share the one context.
GL &Context() {
  static GL gl;
  return gl;
}

// The last two characters of the stem choose the stage: "sky_v" is a vertex program, "sky_g" a
// geometry program and "sky" a fragment program. A stem of just "_v" also counts as fragment,
// because something must come before the suffix.
CGprofile ProfileOf(const std::string &stem) {
  if (stem.size() > 2 && stem.compare(stem.size() - 2, 2, "_v") == 0) return CG_PROFILE_GLSLV;
  if (stem.size() > 2 && stem.compare(stem.size() - 2, 2, "_g") == 0) return CG_PROFILE_GLSLG;
  return CG_PROFILE_GLSLF;
}

void CompileAndLink(benchmark::State &state, const std::string &path) {
  if (!Context().cg) return state.SkipWithError("no GL context");
  CGprofile profile = ProfileOf(std::filesystem::path(path).stem().string());
  for (auto _ : state) {
    CGprogram p =
        cgCreateProgramFromFile(Context().cg, CG_SOURCE, path.c_str(), profile, "main", nullptr);
    if (!p) return state.SkipWithError(cgGetLastListing(Context().cg));
    cgGLLoadProgram(p);
    // Waits for the GL work issued so far, so that it falls inside this iteration's time.
    glFinish();
    cgDestroyProgram(p);
  }
}

// Kd takes part in gl_Position, so it stays an active uniform; a linker may drop an unused one,
// and its location would then be -1.
const char *UNIFORM_V = "#version 450 compatibility\nuniform vec4 Kd;\n"
                        "void main() { gl_Position = gl_Vertex + Kd; }\n";

void SetUnchanged(benchmark::State &state) {
  if (!Context().cg) return state.SkipWithError("no GL context");
  CGprogram p =
      cgCreateProgram(Context().cg, CG_SOURCE, UNIFORM_V, CG_PROFILE_GLSLV, "main", nullptr);
  cgGLLoadProgram(p);
  DGPUUniform kd(cgGetNamedParameter(p, "Kd"));
  // Primes the handle outside the timing, so that the first timed call already finds equal values.
  kd.Set4f(1, 2, 3, 4);
  for (auto _ : state) {
    kd.Set4f(1, 2, 3, 4);
    benchmark::ClobberMemory(); // the cached value is read again each time
  }
  state.SetItemsProcessed(state.iterations());
  cgDestroyProgram(p);
}

void RawProgramUniform(benchmark::State &state) {
  if (!Context().cg) return state.SkipWithError("no GL context");
  CGprogram p =
      cgCreateProgram(Context().cg, CG_SOURCE, UNIFORM_V, CG_PROFILE_GLSLV, "main", nullptr);
  GLuint id = cgGLGetProgramID(p);
  // Looked up once, so the loop times the set alone. glProgramUniform4fv names its program and
  // needs none bound.
  GLint location = glGetUniformLocation(id, "Kd");
  const float v[4] = {1, 2, 3, 4};
  for (auto _ : state) glProgramUniform4fv(id, location, 1, v);
  glFinish();
  state.SetItemsProcessed(state.iterations());
  cgDestroyProgram(p);
}

void SetChanging(benchmark::State &state) {
  if (!Context().cg) return state.SkipWithError("no GL context");
  CGprogram p =
      cgCreateProgram(Context().cg, CG_SOURCE, UNIFORM_V, CG_PROFILE_GLSLV, "main", nullptr);
  cgGLLoadProgram(p);
  DGPUUniform kd(cgGetNamedParameter(p, "Kd"));
  float x = 0;
  for (auto _ : state) kd.Set4f(x += 1, 2, 3, 4);
  // Runs after the timed loop, so the queued sets are finished before the program goes but are not
  // counted.
  glFinish();
  state.SetItemsProcessed(state.iterations());
  cgDestroyProgram(p);
}

BENCHMARK(SetUnchanged);
BENCHMARK(RawProgramUniform);
BENCHMARK(SetChanging);

// The initialiser runs before main, so the file benchmarks are registered by the time the library
// looks for them. The 0 has no use of its own. A missing folder makes the iterator throw here,
// which ends the program at start.
const int REGISTERED = [] {
  std::filesystem::path root = std::filesystem::path(VELKOR_SOURCE_DIR) / "data/renderer";
  for (const auto &e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().extension() == ".cg") {
      std::string path = e.path().string();
      // The folder's name keeps equal file names apart: data/renderer/sky/dome_v.cg becomes
      // "CompileAndLink/sky/dome_v.cg".
      std::string name = "CompileAndLink/" + e.path().parent_path().filename().string() + "/" +
                         e.path().filename().string();
      // The path is captured by value, since the benchmark runs long after this loop's strings are
      // gone.
      benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State &s) {
        CompileAndLink(s, path);
      })->Unit(benchmark::kMillisecond);
    }
  return 0;
}();

} // namespace
