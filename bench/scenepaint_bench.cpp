// Frame time of the engine's frame paint (RScene::Paint: the camera choice,
// shadow and mirror passes when on, the world scene's render through the
// chase camera, the overlays) at 800 x 600 with 1 and 10 shipped coupes on
// the shipped oval, beside two plain loops over the render blocks the
// paint's last render collected:
// - "plain": each block drawn with its own programs and their parameters,
//   its layers' textures and its first layer's state, the same pixels as the
//   world pass (checked before timing). "ratio" = scene / plain is the
//   scene's overhead (goal: at most 1.2).
// - "fixed": each block with nothing but its matrix and first texture,
//   fixed-function. "ratio_fixed" = scene / fixed also counts the per-pixel
//   lighting of the programs, which the fixed loop does not do.
// Needs a display (xvfb-run); run on the cores kept for measuring.
#include "engine/car/rcar.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rtrack.h"
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dgpushader.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"
#include "world/scene/worldsceneshadowmapper.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include "benchoval.h"
#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

// The same loop, but each block drawn as the world renderer's colour pass
// draws it: its own programs with the parameters the renderer gives them
// (WorldRenderer::SetShaderParameters), every layer's texture on its unit,
// the first layer's blend, alpha, depth and cull state and material, normals
// and tangents, through the pipe's state cache; a node that paints itself
// paints as it does there. Left out is the renderer's own work around the
// draws: the sort, the layer passes and kept layers, the statistics.
void ProgramDraw(WorldScene *world, const std::vector<WorldRenderBlock> &blocks,
                 const float clear[4]) {
  auto *renderer = static_cast<WorldRenderer *>(world->GetRenderer());
  DGPUShaderManager *programs = kzmGetGPUShaderManager();
  DPipe *pipe = world->GetPipe();
  const int units = pipe->GetTextureUnitCount();
  DCamera *c = world->GetCamera();
  glViewport(0, 0, 800, 600);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  pipe->SetMatrixMode(GL_PROJECTION);
  glLoadMatrixf(c->projection.m);
  // The frame's lights and fog, as the scene's render sets them.
  pipe->SetMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(c->view.m);
  if (WorldSceneHost *host = world->GetHost()) host->SetupLights(world);
  const WorldFog *fog = world->GetFog();
  glFogi(GL_FOG_MODE, fog->mode);
  glFogfv(GL_FOG_COLOR, fog->color);
  glFogf(GL_FOG_DENSITY, fog->density);
  glFogf(GL_FOG_START, fog->start);
  glFogf(GL_FOG_END, fog->end);
  for (const WorldRenderBlock &b : blocks) {
    const WorldGeometry *g = b.geometry;
    DShader *s = b.shader;
    const bool self = b.node && b.node->PaintsItself();
    if (!g || !s || s->layerCount <= 0 || (!self && g->indexCount <= 0)) continue;
    pipe->SetMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(c->view.m);
    if (b.transform) {
      glMultMatrixf(b.transform->m);
      world->GetModelViewProjection().SetProduct(world->GetViewProjection(), *b.transform);
    }
    pipe->SetMatrixMode(GL_TEXTURE);
    if (s->shaderFlags & (DShader::CULL_BACK | DShader::CULL_FRONT)) {
      pipe->Enable(DPipe::CULL_FACE);
      pipe->SetCullFace((s->shaderFlags & DShader::CULL_BACK) ? GL_BACK : GL_FRONT);
    } else {
      pipe->Disable(DPipe::CULL_FACE);
    }
    if (!s->vertexShader && (s->shaderFlags & DShader::FOG))
      pipe->Enable(DPipe::FOG);
    else
      pipe->Disable(DPipe::FOG);
    if (s->shaderFlags & DShader::POLYGON_OFFSET)
      pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
    else
      pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
    if (s->vertexShader) {
      for (int ref : {s->vertexShader, s->fragmentShader}) {
        DGPUShader *p = ref ? programs->GetGPUShader(ref) : nullptr;
        if (!p) continue;
        programs->Bind(ref);
        renderer->SetShaderParameters(s, p, const_cast<WorldRenderBlock *>(&b));
      }
      if (!s->fragmentShader) programs->UnbindKind(DGPUShader::FRAGMENT);
    } else {
      programs->Unbind();
    }
    if (self) {
      renderer->SetGeometry(const_cast<WorldRenderBlock *>(&b));
      b.node->Paint(renderer);
      continue;
    }
    const DShaderLayer &l = s->layers[0];
    if (l.layerFlags & DShaderLayer::BLEND) {
      glBlendFunc(GLenum(l.blendSrc), GLenum(l.blendDst));
      pipe->Enable(DPipe::BLEND);
    } else {
      pipe->Disable(DPipe::BLEND);
    }
    if (l.alphaFunc != GL_ALWAYS) {
      pipe->SetAlphaFunc(l.alphaFunc, l.alphaRef);
      pipe->Enable(DPipe::ALPHA_TEST);
    } else {
      pipe->Disable(DPipe::ALPHA_TEST);
    }
    pipe->SetDepthFunc(l.depthFunc);
    if (l.layerFlags & DShaderLayer::DEPTH_ALWAYS)
      pipe->Disable(DPipe::DEPTH_TEST);
    else
      pipe->Enable(DPipe::DEPTH_TEST);
    if (l.layerFlags & DShaderLayer::DEPTH_WRITE)
      pipe->Enable(DPipe::DEPTH_WRITE);
    else
      pipe->Disable(DPipe::DEPTH_WRITE);
    if (!s->vertexShader) {
      pipe->SetShininess(l.shininess);
      pipe->SetMaterialAmbient(l.ambient[0], l.ambient[1], l.ambient[2], l.ambient[3]);
      pipe->SetMaterialDiffuse(l.diffuse[0], l.diffuse[1], l.diffuse[2], l.diffuse[3]);
      pipe->SetMaterialSpecular(l.specular[0], l.specular[1], l.specular[2], l.specular[3]);
      pipe->SetMaterialEmission(l.emission[0], l.emission[1], l.emission[2], l.emission[3]);
      glColor4f(1, 1, 1, 1);
    } else {
      glMultiTexCoord4f(GL_TEXTURE6_ARB, 0, 0, 0, 0);
      glMultiTexCoord4f(GL_TEXTURE7_ARB, 0, 0, 0, 0);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->positionBuffer);
    glVertexPointer(3, GL_FLOAT, 0, g->positionBuffer ? nullptr : g->positions);
    pipe->EnableClientState(DPipe::VERTEX_ARRAY);
    if (g->colorBuffer || g->colors) {
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->colorBuffer);
      glColorPointer(3, GL_FLOAT, 0, g->colorBuffer ? nullptr : g->colors);
      pipe->EnableClientState(DPipe::COLOR_ARRAY);
    } else {
      pipe->DisableClientState(DPipe::COLOR_ARRAY);
    }
    if (g->normalBuffer || g->normals) {
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->normalBuffer);
      glNormalPointer(GL_FLOAT, 0, g->normalBuffer ? nullptr : g->normals);
      pipe->EnableClientState(DPipe::NORMAL_ARRAY);
    } else {
      pipe->DisableClientState(DPipe::NORMAL_ARRAY);
    }
    if ((s->shaderFlags & DShader::TANGENTS) && (g->tangentBuffer || g->tangents)) {
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->tangentBuffer);
      glVertexAttribPointerARB(DPipe::TANGENT_ATTRIB, 4, GL_FLOAT, GL_FALSE, 0,
                               g->tangentBuffer ? nullptr : g->tangents);
      pipe->EnableClientState(DPipe::TANGENT_ARRAY);
    } else {
      pipe->DisableClientState(DPipe::TANGENT_ARRAY);
    }
    const int layers = std::min(s->layerCount, units);
    for (int u = 0; u < units; u++) {
      pipe->SetTexUnit(u);
      DPipe::TexUnit &unit = pipe->CurrentUnit();
      DTexture *t = u < layers ? s->layers[u].texture : nullptr;
      if (!t) {
        unit.DisableTexture2D();
        unit.DisableTexCoordArray();
        continue;
      }
      if (!s->vertexShader) {
        const float *scale = s->layers[u].texScale;
        glLoadIdentity();
        if (scale[0] != 1 || scale[1] != 1 || scale[2] != 1 || scale[3] != 1)
          glScalef(scale[0], scale[1], scale[2]);
      }
      t->Select();
      unit.EnableTexture2D();
      pipe->SetTexEnvMode(s->layers[u].texEnvMode);
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->texCoordBuffer);
      glTexCoordPointer(2, GL_FLOAT, 0, g->texCoordBuffer ? nullptr : g->texCoords);
      unit.EnableTexCoordArray();
    }
    pipe->SetTexUnit(0);
    if (WorldSceneShadowMapper *shadows = world->GetShadowMapper()) shadows->BindShadowMap();
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, g->indexBuffer);
    glDrawElements(GLenum(g->primitiveMode), g->indexCount, GL_UNSIGNED_SHORT,
                   g->indexBuffer ? nullptr : g->indices);
  }
  programs->Unbind();
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  renderer->ResetTextureUnits();
  pipe->SetMatrixMode(GL_MODELVIEW);
  pipe->Enable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::ALPHA_TEST);
}

std::vector<unsigned char> ReadPixels() {
  std::vector<unsigned char> rgb(size_t(800) * 600 * 3);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

int Differing(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 3) n += std::memcmp(&a[i], &b[i], 3) != 0;
  return n;
}

// The program loop must draw the world pass's pixels, or its time is not
// the time of the same picture: the scene's world pass alone (the track's
// sky cleared, the scene rendered through the chase camera the paint left),
// then the loop over the blocks it collected, then the loop again after the
// fixed-function loop (it must not lean on state the world pass left).
// Returns the most pixels either loop frame differs in.
int ProgramDrawDifference(RManager *m) {
  WorldScene *world = m->worldScene;
  const float *sky = m->GetTrack()->sky;
  glViewport(0, 0, 800, 600);
  glClearColor(sky[0], sky[1], sky[2], sky[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  world->Render();
  const std::vector<unsigned char> scene = ReadPixels();
  const std::vector<WorldRenderBlock> blocks(
      world->GetRenderBlocks(), world->GetRenderBlocks() + world->GetDrawnBlockCount());
  ProgramDraw(world, blocks, sky);
  const int first = Differing(scene, ReadPixels());
  PlainDraw(world, blocks);
  world->GetPipe()->Sync();
  ProgramDraw(world, blocks, sky);
  return std::max(first, Differing(scene, ReadPixels()));
}

// One timed round of each; not inlined so that a callgrind run can count
// each one's instructions (--toggle-collect='*SceneRound*' and so on).
[[gnu::noinline]] void SceneRound(RManager *m) {
  for (int f = 0; f < FRAMES_PER_ROUND; f++) m->scene->Paint();
  glFinish();
}

[[gnu::noinline]] void PlainRound(WorldScene *world, const std::vector<WorldRenderBlock> &blocks) {
  for (int f = 0; f < FRAMES_PER_ROUND; f++) PlainDraw(world, blocks);
  glFinish();
}

[[gnu::noinline]] void ProgramRound(RManager *m, const std::vector<WorldRenderBlock> &blocks) {
  for (int f = 0; f < FRAMES_PER_ROUND; f++) ProgramDraw(m->worldScene, blocks, m->GetTrack()->sky);
  glFinish();
}

// Each round: ten frames painted by the scene, then ten of each loop over
// the blocks the last paint collected; all timed to glFinish. Both loops are
// drawn once, untimed, before the rounds, as the scene's warm-up frames are:
// otherwise the first round pays for llvmpipe compiling their state.
void ScenePaint(benchmark::State &state) {
  Session s;
  if (!s.Start(int(state.range(0)), state)) return;
  WorldScene *world = s.m->worldScene;
  const int differ = ProgramDrawDifference(s.m);
  if (differ != 0) {
    std::fprintf(stderr, "program loop: %d pixels differ from the world pass\n", differ);
    state.SkipWithError("the program loop does not draw the world pass's pixels");
    return;
  }
  s.m->scene->Paint();
  glFinish();
  {
    const std::vector<WorldRenderBlock> blocks(
        world->GetRenderBlocks(), world->GetRenderBlocks() + world->GetDrawnBlockCount());
    PlainDraw(world, blocks);
    world->GetPipe()->Sync();
    ProgramDraw(world, blocks, s.m->GetTrack()->sky);
    glFinish();
  }
  using Clock = std::chrono::steady_clock;
  double sceneSeconds = 0, plainSeconds = 0, programSeconds = 0;
  size_t blockCount = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    SceneRound(s.m);
    const Clock::time_point t1 = Clock::now();
    const std::vector<WorldRenderBlock> blocks(
        world->GetRenderBlocks(), world->GetRenderBlocks() + world->GetDrawnBlockCount());
    blockCount = blocks.size();
    const Clock::time_point t2 = Clock::now();
    PlainRound(world, blocks);
    const Clock::time_point t3 = Clock::now();
    world->GetPipe()->Sync();
    const Clock::time_point t4 = Clock::now();
    ProgramRound(s.m, blocks);
    const Clock::time_point t5 = Clock::now();
    sceneSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t3 - t2).count();
    programSeconds += std::chrono::duration<double>(t5 - t4).count();
  }
  const double frames = double(state.iterations()) * FRAMES_PER_ROUND;
  state.counters["scene ms/frame"] = sceneSeconds * 1000 / frames;
  state.counters["plain ms/frame"] = programSeconds * 1000 / frames;
  state.counters["fixed ms/frame"] = plainSeconds * 1000 / frames;
  state.counters["ratio"] = programSeconds > 0 ? sceneSeconds / programSeconds : 0;
  state.counters["ratio_fixed"] = plainSeconds > 0 ? sceneSeconds / plainSeconds : 0;
  state.counters["blocks"] = double(blockCount);
}
BENCHMARK(ScenePaint)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
