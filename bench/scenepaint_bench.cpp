// Frame time of the engine's frame paint (RScene::Paint: the camera choice,
// shadow and mirror passes when on, the world scene's render through the
// chase camera, the overlays) at 800 x 600 with 1 and 10 shipped coupes on
// the shipped oval, beside a plain loop that draws the same triangles: the
// render blocks the paint's last render collected, each with its matrix and
// its first texture, through client arrays. The ratio is the scene's
// overhead (goal: at most 1.2).
// Needs a display (xvfb-run); run on the cores kept for measuring.
#include "engine/car/rcar.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rtrack.h"
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "world/scene/worldrenderblock.h"
#include "world/scene/worldscene.h"

#include "benchoval.h"
#include <benchmark/benchmark.h>

#include <vector>
#include <chrono>
#include <memory>

namespace {

constexpr int FRAMES_PER_ROUND = 10;

void Quiet(const char *) {}

struct Session {
  std::unique_ptr<RTestHost> host;
  RManager *m = nullptr;
  bool Start(int cars, benchmark::State &state) {
    qmsg_set_output(Quiet);
    qwarn_set_output(Quiet);
    qerr_set_output(Quiet);
    RTestHost::Options options;
    options.width = 800, options.height = 600;
    host = std::make_unique<RTestHost>(options);
    if (!StartOvalWithCoupes(state, *host,
                             "resolution.width=800\nresolution.height=600\nfx.visibility=2000\n"
                             "limits.max_sim_time_per_frame=200\n",
                             cars, 0, 0, RScene::ADD_KEEP_FOCUS))
      return false;
    m = host->GetManager();
    // The first car's chase camera looking on.
    PutCoupesTwoAbreast(m);
    m->scene->SetCamMode(RScene::CAM_CAR, -1, 0);
    m->scene->SelectCamera(1);
    for (int frame = 0; frame < 20; frame++) m->scene->Paint(); // the chase spring trails out
    glFinish();
    return true;
  }
};

// The blocks of the last render, drawn with nothing but their matrix and
// first texture: what any renderer must at least do for these triangles.
void PlainDraw(WorldScene *world, const std::vector<WorldRenderBlock> &blocks) {
  DCamera *c = world->GetCamera();
  glViewport(0, 0, 800, 600);
  glClearColor(0.5f, 0.7f, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(c->projection.m);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const WorldRenderBlock &b : blocks) {
    const WorldGeometry *g = b.geometry;
    if (!g || g->indexCount <= 0) continue;
    glLoadMatrixf(c->view.m);
    if (b.transform) glMultMatrixf(b.transform->m);
    if (b.shader && b.shader->layerCount > 0 && b.shader->layers[0].texture)
      b.shader->layers[0].texture->Select();
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->positionBuffer);
    glVertexPointer(3, GL_FLOAT, 0, g->positionBuffer ? nullptr : g->positions);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, g->texCoordBuffer ? nullptr : g->texCoords);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, g->indexBuffer);
    glDrawElements(GLenum(g->primitiveMode), g->indexCount, GL_UNSIGNED_SHORT,
                   g->indexBuffer ? nullptr : g->indices);
  }
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Each round: ten frames painted by the scene, then ten of the plain loop
// over the blocks the last paint collected; both timed to glFinish.
void ScenePaint(benchmark::State &state) {
  Session s;
  if (!s.Start(int(state.range(0)), state)) return;
  WorldScene *world = s.m->worldScene;
  using Clock = std::chrono::steady_clock;
  double sceneSeconds = 0, plainSeconds = 0;
  size_t blockCount = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int f = 0; f < FRAMES_PER_ROUND; f++) s.m->scene->Paint();
    glFinish();
    const Clock::time_point t1 = Clock::now();
    const std::vector<WorldRenderBlock> blocks(
        world->GetRenderBlocks(), world->GetRenderBlocks() + world->GetRenderBlockCount());
    blockCount = blocks.size();
    const Clock::time_point t2 = Clock::now();
    for (int f = 0; f < FRAMES_PER_ROUND; f++) PlainDraw(world, blocks);
    glFinish();
    const Clock::time_point t3 = Clock::now();
    world->GetPipe()->Sync();
    sceneSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double frames = double(state.iterations()) * FRAMES_PER_ROUND;
  state.counters["scene ms/frame"] = sceneSeconds * 1000 / frames;
  state.counters["plain ms/frame"] = plainSeconds * 1000 / frames;
  state.counters["x plain"] = plainSeconds > 0 ? sceneSeconds / plainSeconds : 0;
  state.counters["blocks"] = double(blockCount);
}
BENCHMARK(ScenePaint)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
