// The final composite at 1280 x 720: bloom, the render-target motion blur
// with two filter programs, and the auto-exposure reduction, per frame, on
// llvmpipe with a rasterizer thread per core the run is given
// (LP_NUM_THREADS, unless set).
//
// Times are wall-clock per frame ("Time"); "CPU" is the whole process's CPU
// time per frame, all rasterizer threads together, which stays comparable
// when other work shares the machine. "ratio" is the composite's wall time
// over a plain copy's, the two taking turns frame by frame. "oneDrawBlur" leaves the split blur
// program out of the folder: every blur step then takes 25 taps a pixel.
//
// BM_CompositePasses times each pass of the frame alone: every clear, quad
// and read-back is fenced by glFinish on both sides, and "NN_kind_WxH/copy" is
// that pass's wall time over the plain copy's (the two taking turns as
// above); "sum/copy" adds them up. The "_cpu" figures do the same with the
// process's CPU time, steadier when other work shares the cores.
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "platform/gl/pgl.h"
#include "platform/gl/pgltest.h"
#include "platform/window/pwindow.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "world/renderer/worldautoexposure.h"
#include "world/renderer/worldmotionblur.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include "benchwindow.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int W = 1280, H = 720;
namespace fs = std::filesystem;

// As many rasterizer threads as the cores the run is given (taskset), so the
// composite and its plain peer are measured on the same cores.
QXWindow *Window() {
  cpu_set_t cores;
  int given = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 8;
  setenv("LP_NUM_THREADS", std::to_string(given > 0 ? given : 1).c_str(),
         0); // read when the context is made
  return BenchWindow(W, H);
}

class Host : public WorldSceneHost {
public:
  int GetOutputWidth() override { return W; }
  int GetOutputHeight() override { return H; }
};

// The shipped full-screen programs plus two filters of the kind a track's
// set-up names: a tone map with the bloom added, and a vignette pass. Only
// the first filter receives "alpha"; the second keeps the alpha the first
// wrote.
std::string ShaderFolder(bool oneDrawBlur) {
  fs::path dir = fs::temp_directory_path() /
                 (oneDrawBlur ? "velkor-composite-bench-1" : "velkor-composite-bench");
  fs::create_directories(dir);
  for (auto &e :
       fs::directory_iterator(fs::path(VELKOR_SOURCE_DIR) / "data/renderer/fullscreen_shaders_hdr"))
    fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  // Without the split program every blur step runs in one draw.
  if (oneDrawBlur) fs::remove(dir / "bloom_filter_split_f.cg");
  std::ofstream(dir / "filter1_f.cg")
      << "#version 450 compatibility\n"
         "layout(binding = 0) uniform sampler2D scene;\n"
         "layout(binding = 2) uniform sampler2D bloom0;\n"
         "layout(binding = 3) uniform sampler2D bloom1;\n"
         "layout(binding = 4) uniform sampler2D bloom2;\n"
         "uniform float exposure;\nuniform float alpha;\n"
         "void main() {\n"
         "  vec2 uv = gl_TexCoord[0].st;\n"
         "  vec3 c = texture(scene, uv).rgb * exposure;\n"
         "  c += texture(bloom0, uv).rgb + texture(bloom1, uv).rgb + texture(bloom2, uv).rgb;\n"
         "  gl_FragColor = vec4(c / (c + vec3(1.0)), alpha);\n"
         "}\n";
  std::ofstream(dir / "filter2_f.cg") << "#version 450 compatibility\n"
                                         "layout(binding = 0) uniform sampler2D image;\n"
                                         "void main() {\n"
                                         "  vec2 uv = gl_TexCoord[0].st;\n"
                                         "  float v = 1.0 - 0.5 * dot(uv - 0.5, uv - 0.5);\n"
                                         "  vec4 c = texture(image, uv);\n"
                                         "  gl_FragColor = vec4(c.rgb * v, c.a);\n"
                                         "}\n";
  return dir.string();
}

struct World {
  Host host;
  std::unique_ptr<WorldScene> scene;
  WorldRenderer *renderer = nullptr;
  std::string folder;
  explicit World(bool oneDrawBlur = false) : folder(ShaderFolder(oneDrawBlur)) {
    WorldRendererInstall();
    scene = std::make_unique<WorldScene>(&host);
    renderer = static_cast<WorldRenderer *>(scene->GetRenderer());
    renderer->SetFullscreenShaderFolder(folder.c_str());
    kzmGetDGlobal()->renderer = renderer;
    std::string ini = folder + "/r.ini";
    std::ofstream(ini)
        << "renderer\n{\n bloom\n {\n enable=1\n }\n motion_blur\n {\n method=4\n"
           " blur_alpha=0.5\n fs_filter1=filter1_f.cg\n fs_filter2=filter2_f.cg\n }\n"
           " auto_exposure\n {\n time_per_sample=0\n }\n}\n";
    QInfo info(ini.c_str());
    scene->LoadSettings(&info, "renderer");
  }
  ~World() {
    kzmGetDGlobal()->renderer = nullptr;
    scene.reset();
    WorldSceneSetRendererFactory(nullptr);
  }
  // One frame's full-screen work after the scene was drawn into the target.
  void Frame(int n) {
    WorldMotionBlur *mb = renderer->GetMotionBlur();
    mb->SetViewport(QRect(0, 0, W, H));
    mb->BeginFrame();
    glViewport(0, 0, W, H);
    glClearColor(0.2f + 0.001f * float(n % 100), 1.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->RenderBloomMap();
    if (measure) renderer->GetAutoExposure()->Update();
    // The window's canvas in 2-D mode, as the engine's frame paint has it.
    QGLContext::GetCurrent()->BindFBO(nullptr, 0);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    mb->EndFrame();
    glFinish();
  }
  // The peer: the scene target cleared and drawn to the window once.
  void PlainCopy() {
    DFBOTexture *t = renderer->GetMotionBlur()->GetSceneTarget();
    QGLContext::GetCurrent()->BindFBO(t, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    QGLContext::GetCurrent()->BindFBO(nullptr, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    t->Paint(QRect(0, 0, W, H), 1, nullptr, false);
    glFinish();
  }
  bool measure = false;
};

void BM_Composite(benchmark::State &state) {
  if (!Window()) {
    state.SkipWithError("no GL window");
    return;
  }
  World w(state.range(1) != 0);
  w.measure = state.range(0) != 0;
  int n = 0;
  w.Frame(n++);
  // The plain copy runs between the timed frames, untimed, so both see the
  // same load and "ratio" (composite / plain, wall time) comes from one run.
  using Clock = std::chrono::steady_clock;
  Clock::duration composite{}, plain{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    w.Frame(n++);
    Clock::time_point t1 = Clock::now();
    state.PauseTiming();
    w.PlainCopy();
    plain += Clock::now() - t1;
    composite += t1 - t0;
    state.ResumeTiming();
  }
  double ratio = 0;
  if (plain.count() > 0) {
    state.counters["plain_ms"] =
        std::chrono::duration<double, std::milli>(plain).count() / double(state.iterations());
    ratio = double(composite.count()) / double(plain.count());
    state.counters["ratio"] = ratio;
  }
  std::string label =
      w.measure ? "bloom + motion blur + 2 filters + exposure" : "bloom + motion blur + 2 filters";
  const char *threads = getenv("LP_NUM_THREADS");
  state.SetLabel(label + (state.range(1) ? ", one-draw blur" : ", separable blur") + ", llvmpipe " +
                 (threads ? threads : "?") +
                 " threads, goal ratio <= 4.5: " + (ratio > 0 && ratio <= 4.5 ? "met" : "MISSED"));
}
BENCHMARK(BM_Composite)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"exposure", "oneDrawBlur"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The process's CPU time, every rasterizer thread's included.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Each clear, quad and read-back of a frame timed alone, in the order the
// frame issues them, through stand-ins in the GL dispatch table.
class PassClock {
public:
  using Clock = std::chrono::steady_clock;
  enum { MAX_PASSES = 32 };
  PassClock() : begin_(&Begin), end_(&End), clear_(&Clear), read_(&Read) { self_ = this; }
  ~PassClock() { self_ = nullptr; }
  PassClock(const PassClock &) = delete;
  PassClock &operator=(const PassClock &) = delete;

  void StartFrame() { next_ = 0; }
  void Fence(bool on) { on_ = on; }
  int Count() const { return count_; }
  double Total(int i) const { return std::chrono::duration<double, std::milli>(total_[i]).count(); }
  double TotalCpu(int i) const { return cpu_[i]; }
  const std::string &Name(int i) const { return names_[i]; }

private:
  static void Start() {
    if (!self_->on_) return;
    pgl.Finish();
    GLint vp[4] = {};
    pgl.GetIntegerv(GL_VIEWPORT, vp);
    self_->size_[0] = vp[2], self_->size_[1] = vp[3];
    self_->t0_ = Clock::now();
    self_->cpu0_ = CpuMs();
  }
  static void Stop(const char *kind) {
    PassClock &c = *self_;
    if (!c.on_) return;
    pgl.Finish();
    if (c.next_ >= MAX_PASSES) return;
    c.total_[c.next_] += Clock::now() - c.t0_;
    c.cpu_[c.next_] += CpuMs() - c.cpu0_;
    if (c.names_[c.next_].empty()) {
      char name[48];
      std::snprintf(name, sizeof name, "%02d_%s_%dx%d/copy", c.next_, kind, c.size_[0], c.size_[1]);
      c.names_[c.next_] = name;
    }
    c.next_++;
    c.count_ = std::max(c.count_, c.next_);
  }
  static void Begin(GLenum mode) {
    Start();
    self_->begin_.Original()(mode);
  }
  static void End() {
    self_->end_.Original()();
    Stop("quad");
  }
  static void Clear(GLbitfield mask) {
    Start();
    self_->clear_.Original()(mask);
    Stop("clear");
  }
  static void Read(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *p) {
    Start();
    self_->read_.Original()(x, y, w, h, format, type, p);
    Stop("read");
  }

  static inline PassClock *self_ = nullptr;
  PGLReplace<&PGLDispatch::Begin> begin_;
  PGLReplace<&PGLDispatch::End> end_;
  PGLReplace<&PGLDispatch::Clear> clear_;
  PGLReplace<&PGLDispatch::ReadPixels> read_;
  Clock::time_point t0_;
  double cpu0_ = 0;
  double cpu_[MAX_PASSES] = {};
  int size_[2] = {};
  int next_ = 0, count_ = 0;
  bool on_ = true;
  Clock::duration total_[MAX_PASSES] = {};
  std::string names_[MAX_PASSES];
};

void BM_CompositePasses(benchmark::State &state) {
  if (!Window()) {
    state.SkipWithError("no GL window");
    return;
  }
  World w;
  w.measure = true;
  int n = 0;
  w.Frame(n++);
  using Clock = std::chrono::steady_clock;
  Clock::duration plain{};
  double plainCpu = 0;
  PassClock passes;
  for (auto _ : state) {
    passes.StartFrame();
    w.Frame(n++);
    state.PauseTiming();
    Clock::time_point t0 = Clock::now();
    double cpu0 = CpuMs();
    passes.Fence(false); // the peer as in BM_Composite, unfenced
    w.PlainCopy();
    passes.Fence(true);
    plain += Clock::now() - t0;
    plainCpu += CpuMs() - cpu0;
    state.ResumeTiming();
  }
  double copy = std::chrono::duration<double, std::milli>(plain).count();
  if (copy <= 0) return;
  state.counters["plain_ms"] = copy / double(state.iterations());
  double sum = 0, sumCpu = 0;
  for (int i = 0; i < passes.Count(); i++) {
    state.counters[passes.Name(i)] = passes.Total(i) / copy;
    state.counters[passes.Name(i) + "_cpu"] = passes.TotalCpu(i) / plainCpu;
    sum += passes.Total(i);
    sumCpu += passes.TotalCpu(i);
  }
  state.counters["sum/copy"] = sum / copy;
  state.counters["sum/copy_cpu"] = sumCpu / plainCpu;
}
BENCHMARK(BM_CompositePasses)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The plain peer alone: the same target drawn to the window once, no
// effects.
void BM_PlainCopy(benchmark::State &state) {
  if (!Window()) {
    state.SkipWithError("no GL window");
    return;
  }
  World w;
  for (auto _ : state) w.PlainCopy();
}
BENCHMARK(BM_PlainCopy)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
