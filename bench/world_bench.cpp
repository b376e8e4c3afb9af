// Frame time of the scene graph and renderer beside a plain loop issuing the
// same draw calls, and the collect walk of a 10,000-node tree.
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"
#include "world/scene/worldsceneshadowmapper.h"
#include "world/scene/worldtransformationnode.h"

#include "benchwindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int W = 640, H = 480;

QXWindow *Window() {
  static bool heap = mallopt(M_TRIM_THRESHOLD, 512 << 20); // as QApp sets it for the programs
  (void)heap;
  return BenchWindow(W, H);
}

class Host : public WorldSceneHost {
public:
  int GetOutputWidth() override { return W; }
  int GetOutputHeight() override { return H; }
};

DTexture *Solid(int r, int g, int b) {
  QBitMap bm(32, 4, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      uint8_t *p = bm.GetPixelPointer(x, y);
      p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = 255;
    }
  return new DBitMapTexture(&bm);
}

// A cube of 12 triangles (8 shared corners) in world space.
struct CubeMesh {
  float positions[24], texCoords[16];
  uint16_t indices[36];
  CubeMesh(float x, float y, float z, float h) {
    for (int i = 0; i < 8; i++) {
      positions[3 * i] = x + ((i & 1) ? -h : h);
      positions[3 * i + 1] = y + ((i & 2) ? -h : h);
      positions[3 * i + 2] = z + ((i & 4) ? -h : h);
      texCoords[2 * i] = float(i & 1);
      texCoords[2 * i + 1] = float((i >> 1) & 1);
    }
    static const uint16_t t[36] = {0, 1, 3, 0, 3, 2, 5, 1, 0, 0, 4, 5, 0, 2, 6, 0, 6, 4,
                                   1, 5, 7, 1, 7, 3, 7, 5, 4, 4, 6, 7, 2, 3, 7, 2, 7, 6};
    for (int i = 0; i < 36; i++) indices[i] = t[i];
  }
};

class Cube : public WorldGraphicsNode {
public:
  Cube(WorldScene *s, DShader *sh, const CubeMesh *m)
      : WorldGraphicsNode(s, "cube", "cube"), shader(sh) {
    flags_ |= HAS_BOUNDS;
    box_.Set(DVector3(m->positions[21], m->positions[22], m->positions[23]),
             DVector3(m->positions[0], m->positions[1], m->positions[2]));
    geometry.primitiveMode = GL_TRIANGLES;
    geometry.indexCount = 36;
    geometry.vertexCount = 8;
    geometry.indices = m->indices;
    geometry.positions = m->positions;
    geometry.texCoords = m->texCoords;
  }
  const char *GetTypeName() override { return "cube"; }
  int Enter(WorldTraversal *) override {
    WorldRenderBlock *b = ReserveRenderBlock();
    b->shader = shader;
    b->geometry = &geometry;
    return 0;
  }
  DShader *shader;
  WorldGeometry geometry;
};

// n cubes in view over 10 two-layer shaders.
struct World {
  Host host;
  std::unique_ptr<WorldScene> scene;
  std::vector<std::unique_ptr<DShader>> shaders;
  std::vector<CubeMesh> meshes;
  std::vector<Cube *> cubes;
  explicit World(int n) {
    WorldRendererInstall();
    scene = std::make_unique<WorldScene>(&host);
    DCamera *c = scene->GetCamera();
    c->from.Set(0, 0, 60);
    c->to.Set(0, 0, 0);
    c->fov = 50;
    for (int i = 0; i < 10; i++) {
      auto s = std::make_unique<DShader>();
      s->layerCount = 2;
      s->shaderFlags = DShader::CULL_BACK;
      s->layers[0].texture = Solid(25 * i, 100, 200);
      s->layers[1].texture = Solid(200, 200, 200);
      s->layers[1].texEnvMode = GL_MODULATE;
      shaders.push_back(std::move(s));
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-18, 18);
    meshes.reserve(size_t(n));
    for (int i = 0; i < n; i++) meshes.emplace_back(pos(rng), pos(rng), pos(rng), 0.5f);
    for (int i = 0; i < n; i++) {
      cubes.push_back(new Cube(scene.get(), shaders[size_t(i % 10)].get(), &meshes[size_t(i)]));
      scene->AddNode(cubes.back(), nullptr);
    }
  }
  ~World() {
    for (Cube *c : cubes) delete c;
    scene.reset();
    shaders.clear();
    WorldSceneSetRendererFactory(nullptr);
  }
};

void BM_SceneFrame(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  World w(int(state.range(0)));
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    w.scene->Render();
    glFinish();
  }
  state.counters["drawn"] = w.scene->GetDrawnBlockCount();
}
BENCHMARK(BM_SceneFrame)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The same draw calls: shader by shader, two units, client arrays, the cubes
// in the order they were made.
void PlainFrame(World &w) {
  DCamera *c = w.scene->GetCamera();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(c->projection.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(c->view.m);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (int s = 0; s < 10; s++) {
    DShader *sh = w.shaders[size_t(s)].get();
    for (int u = 0; u < 2; u++) {
      glActiveTextureARB(GL_TEXTURE0 + u);
      glEnable(GL_TEXTURE_2D);
      sh->layers[u].texture->Select();
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, u ? GL_MODULATE : GL_REPLACE);
    }
    for (size_t i = size_t(s); i < w.cubes.size(); i += 10) {
      const CubeMesh &m = w.meshes[i];
      glVertexPointer(3, GL_FLOAT, 0, m.positions);
      for (int u = 0; u < 2; u++) {
        glClientActiveTextureARB(GL_TEXTURE0 + u);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, m.texCoords);
      }
      glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, m.indices);
    }
  }
  glFinish();
}

void BM_PlainFrame(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  World w(int(state.range(0)));
  w.scene->Render(); // the camera's matrices
  glFinish();
  for (auto _ : state) PlainFrame(w);
  w.scene->GetPipe()->Sync();
}
BENCHMARK(BM_PlainFrame)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The two frames above taken in turns on one world: on a shared machine the
// load and the heap change between two benchmarks, not between two turns.
// "ratio" is the scene frame's median time over the plain frame's.
void BM_SceneOverPlain(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  World w(int(state.range(0)));
  using Clock = std::chrono::steady_clock;
  auto render = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    w.scene->Render();
    glFinish();
  };
  render(); // the camera's matrices, and each path once before timing
  PlainFrame(w);
  w.scene->GetPipe()->Sync();
  std::vector<double> scene, plain;
  scene.reserve(4096);
  plain.reserve(4096);
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    render();
    Clock::time_point t1 = Clock::now();
    PlainFrame(w);
    Clock::time_point t2 = Clock::now();
    w.scene->GetPipe()->Sync(); // untimed: the plain loop leaves the pipe's copy behind
    if (scene.size() < scene.capacity()) {
      scene.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      plain.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
  }
  auto median = [](std::vector<double> &v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  double sceneMs = median(scene), plainMs = median(plain);
  state.counters["scene_ms"] = sceneMs;
  state.counters["plain_ms"] = plainMs;
  state.counters["ratio"] = sceneMs / plainMs;
}
BENCHMARK(BM_SceneOverPlain)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// 1,000 transformation nodes of 9 cubes each, about a quarter in view.
void BM_Collect10000(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  Host host;
  WorldScene scene(&host); // no renderer: the walk alone
  DCamera *c = scene.GetCamera();
  c->from.Set(0, 0, 60);
  c->to.Set(0, 0, 0);
  c->fov = 50;
  DShader shader;
  std::vector<CubeMesh> meshes;
  meshes.reserve(9000);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> pos(-60, 60);
  std::vector<WorldNode *> nodes;
  for (int g = 0; g < 1000; g++) {
    auto *t = new WorldTransformationNode(&scene, "t");
    t->SetPosition(DVector3(pos(rng), pos(rng), pos(rng) * 0.2f));
    scene.AddNode(t, nullptr);
    nodes.push_back(t);
    for (int i = 0; i < 9; i++) {
      meshes.emplace_back(float(i % 3), float(i / 3), 0.0f, 0.5f);
      auto *cube = new Cube(&scene, &shader, &meshes.back());
      scene.AddNode(cube, t);
      nodes.push_back(cube);
    }
  }
  for (auto _ : state) {
    scene.Render();
    benchmark::DoNotOptimize(scene.GetRenderBlockCount());
  }
  state.counters["nodes"] = scene.CountNodes();
  state.counters["blocks"] = scene.GetRenderBlockCount();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
}
BENCHMARK(BM_Collect10000)->Unit(benchmark::kMillisecond);

// The same scene with every cube casting shadows into a 4-split map of
// 1024-texel tiles, all splits refreshed every frame; shadows off gives the
// frame the split passes are added to.
struct ShadowWorld : World {
  // jump 1: each split every other frame, splits 0 and 2 on one, 1 and 3 on the next.
  explicit ShadowWorld(int n, int jump = 0) : World(n) {
    for (auto &s : shaders) s->shaderFlags |= DShader::CAST_SHADOW;
    std::filesystem::path ini =
        std::filesystem::temp_directory_path() / "velkor-world-bench-shadows.ini";
    std::ofstream out(ini);
    out << "renderer\n{\nshadowmapping\n{\nenable=1\nprofile0\n{\nsplits=4\nmapsize=1024\n"
           "splitdist0=10\nsplitdist1=20\nsplitdist2=40\nsplitdist3=80\n";
    for (int k = 0; k < 4; k++)
      out << "splitrenderjump" << k << "=" << jump << "\nsplitrenderoffset" << k << "=" << k % 2
          << "\n";
    out << "}\n}\n}\n";
    out.close();
    QInfo info(ini.string().c_str());
    scene->LoadSettings(&info, "renderer");
    const float light[3] = {0.3f, 1, 0.4f}; // towards the light
    for (int i = 0; i < 3; i++) scene->GetEnvironment()->shadowLightDirection[i] = light[i];
    scene->GetCamera()->focus = 1; // the splits centre on the cubes
    mapper = scene->GetShadowMapper();
    mapper->SetCamera(scene->GetCamera());
  }
  ~ShadowWorld() { WorldSceneSetShadowMapperFactory(nullptr); }
  WorldSceneShadowMapper *mapper;
};

// Arguments: cubes, shadows (1) or not (0).
void BM_ShadowedFrame(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  ShadowWorld w(int(state.range(0)));
  bool shadows = state.range(1) != 0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (shadows) w.mapper->Render();
    w.scene->Render();
    glFinish();
  }
  state.counters["splits"] = shadows ? w.mapper->GetSplitCount() : 0;
}
BENCHMARK(BM_ShadowedFrame)
    ->ArgsProduct({{100, 1000, 3000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The split passes alone. Arguments: cubes, every split every frame (0) or
// every other frame (1).
void BM_ShadowMaps(benchmark::State &state) {
  if (!Window()) return state.SkipWithError("no display");
  ShadowWorld w(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    w.mapper->Render();
    glFinish();
  }
}
BENCHMARK(BM_ShadowMaps)->ArgsProduct({{100, 1000, 3000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
