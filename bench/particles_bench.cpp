// Particle systems: one post-update of a full pool of 65,535 particles
// (gravity and air friction on), painting them under the GL at hand, and a
// rain frame at its largest (20 boxes of 10,900 particles).
#include "kzm/camera/dcamera.h"
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/nodes/worldrainnode.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include "benchwindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int W = 640, H = 480;
// Built from the source folder's macro and not from the working folder, which Folder() changes.
const std::string SHADERS = std::string(VELKOR_SOURCE_DIR) + "/data/renderer/shaders";

QXWindow *Window() { return BenchWindow(W, H); }

class Host : public WorldSceneHost {
public:
  // The scene is told the same size as the bench window's, W x H.
  int GetOutputWidth() override { return W; }
  int GetOutputHeight() override { return H; }
};

// A working folder holding the images the nodes read.
const std::string &Folder() {
  // The static's initialiser runs on the first call only; later calls just return the path.
  static const std::string folder = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "velkor-particles-bench").string();
    std::filesystem::create_directories(dir + "/data/images");
    QBitMap bm(32, 16, 16);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) std::memcpy(bm.GetPixelPointer(x, y), "\xc0\xc0\xc0\x80", 4);
    bm.WriteTGA((dir + "/smoke.tga").c_str(), QBitMap::TGA_32);
    bm.WriteTGA((dir + "/data/images/snowflake.tga").c_str(), QBitMap::TGA_32);
    // This moves the whole process into the folder, so relative names such as
    // data/images/snowflake.tga resolve there from now on.
    std::filesystem::current_path(dir);
    return dir;
  }();
  return folder;
}

struct Smoke {
  // Declared first so that it outlives the scene, which is given its address.
  Host host;
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<QInfo> info;
  std::unique_ptr<WorldParticleEmitter> emitter;
  explicit Smoke(int count) {
    // The renderer is installed before the scene is made, and the destructor clears the factory
    // only once the scene is gone.
    WorldRendererInstall();
    scene = std::make_unique<WorldScene>(&host);
    DCamera *c = scene->GetCamera();
    c->from.Set(0, 5, 30);
    c->to.Set(0, 0, 0);
    // No particles.ini is written here: the setters below supply the settings, and the flag is
    // there for the missing file.
    info = std::make_unique<QInfo>((Folder() + "/particles.ini").c_str(), QInfo::NO_WARN_MISSING);
    info->SetString("smoke.texture", (Folder() + "/smoke.tga").c_str());
    info->SetInt("smoke.max", count);
    // One spawn asks for one particle less than the pool's maximum: for an argument of 1000, 999
    // of 1000. The counters therefore read the live count from the emitter instead of repeating
    // the argument.
    info->SetInt("smoke.particles_per_spawn", count - 1);
    // Far longer than the 0.001 steps of the update benchmark can use up, so particles do not
    // expire while it is timed.
    info->SetFloat("smoke.life", 1e6f);
    info->SetFloat("smoke.size", 0.5f);
    info->SetString("smoke.startvelocity", "0 1 0");
    info->SetString("smoke.startvelocity_var", "3 1 3");
    info->SetFloat("smoke.influences.gravity", 0.1f);
    info->SetFloat("smoke.influences.airfriction", 0.5f);
    emitter =
        std::make_unique<WorldParticleEmitter>(scene.get(), info.get(), "smoke", SHADERS.c_str());
    scene->AddNode(emitter.get(), nullptr);
    // Seeded right before the spawn, so its random draws start from the same state for each Smoke.
    QRandomSeed(1);
    emitter->Spawn({0, 0, 0}, nullptr, nullptr, 1);
  }
  ~Smoke() {
    // The emitter was made with a raw pointer to the scene, so it must go first.
    emitter.reset();
    scene.reset();
    WorldSceneSetRendererFactory(nullptr);
  }
};

void BM_ParticleUpdate(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  Smoke s(int(state.range(0)));
  // Calls the emitter directly, so neither the scene's update nor any painting is in the time.
  for (auto _ : state) s.emitter->PostUpdate(0.001f);
  state.counters["live"] = s.emitter->GetLiveCount();
  // The rate flag divides by the elapsed time and the invert flag takes the reciprocal, giving
  // seconds per particle update: 100 updates of 1,000 live particles in 1 ms come out as 10 ns.
  state.counters["per_particle"] =
      benchmark::Counter(double(state.iterations()) * s.emitter->GetLiveCount(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleUpdate)->Arg(1000)->Arg(65535)->Unit(benchmark::kMicrosecond);

void BM_ParticlePaint(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  Smoke s(int(state.range(0)));
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Nothing is updated between frames, so the particles stay where the spawn put them and only
    // painting is measured.
    s.scene->Render();
    glFinish();
  }
  state.counters["painted"] = s.emitter->GetPaintedCount();
}
BENCHMARK(BM_ParticlePaint)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

// Rain at full amount: every box of the largest size drawn.
void BM_RainFrame(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  // Called for its side effects: the images are written and the working folder is changed before
  // the rain node is made.
  Folder();
  WorldRendererInstall();
  Host host;
  auto scene = std::make_unique<WorldScene>(&host);
  QInfo info((Folder() + "/rain.ini").c_str(), QInfo::NO_WARN_MISSING);
  info.SetInt("renderer.rain.method", WorldRainNode::PARTICLES);
  info.SetInt("renderer.rain.particles_per_box", int(state.range(0)));
  auto rain = std::make_unique<WorldRainNode>(scene.get(), "rain");
  // The prefix must match the one the keys above were set under, and those must be set before this
  // call.
  rain->LoadSettings(&info, "renderer.rain", SHADERS.c_str());
  rain->SetRain(1);
  scene->AddNode(rain.get(), nullptr);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Unlike the paint benchmark, each timed frame also moves the scene on, by 16 ms.
    scene->Update(0.016f);
    scene->Render();
    glFinish();
  }
  // Uses the node's own count per box, read back after loading; 20 boxes of 10,900 give 218,000.
  state.counters["particles"] = double(rain->GetParticlesPerBox() * int(WorldRainNode::BOXES));
  // Same order as in Smoke: the node, then the scene it points to, then the factory.
  rain.reset();
  scene.reset();
  WorldSceneSetRendererFactory(nullptr);
}
BENCHMARK(BM_RainFrame)->Arg(WorldRainNode::MAX_PARTICLES_PER_BOX)->Unit(benchmark::kMillisecond);

} // namespace
