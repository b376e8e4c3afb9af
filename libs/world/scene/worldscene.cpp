#include "world/scene/worldscene.h"

#include "kzm/camera/dcameramanager.h"
#include "kzm/display/dedgeblend.h"
#include "kzm/gl/dfps.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/render/dfrustum.h"
#include "kzm/render/dworld.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worlddetailcontroller.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscenehost.h"
#include "world/scene/worldscenerenderer.h"
#include "world/scene/worldsceneshadowmapper.h"
#include "world/scene/worldscenespare.h"

#include <cstring>
#include <string>

namespace {
WorldRendererFactory rendererFactory = nullptr;
WorldShadowMapperFactory shadowMapperFactory = nullptr;
} // namespace

void WorldSceneSetRendererFactory(WorldRendererFactory factory) { rendererFactory = factory; }
WorldRendererFactory WorldSceneGetRendererFactory() { return rendererFactory; }
void WorldSceneSetShadowMapperFactory(WorldShadowMapperFactory factory) { shadowMapperFactory = factory; }
WorldShadowMapperFactory WorldSceneGetShadowMapperFactory() { return shadowMapperFactory; }

WorldFrameClock &WorldGetFrameClock() {
  static WorldFrameClock clock;
  return clock;
}

WorldScene::WorldScene(WorldSceneHost *h) : host(h) {
  cameraManager = new DCameraManager();
  Init();
}

void WorldScene::Init() {
  viewProjection.SetIdentity();
  secondViewProjection.SetIdentity();
  modelViewProjection.SetIdentity();
  world = new DWorld();
  if (rendererFactory) renderer = rendererFactory();
  environment = new WorldEnvironment();
  culler = new DFrustum();
  pipe = new DPipe();
  pipe->Sync(); // the cache starts from what GL really holds
  if (shadowMapperFactory) shadowMapper = shadowMapperFactory(this);
  if (renderer) {
    renderer->SetPipe(pipe);
    renderer->CreateStatistics();
    renderer->SetScene(this);
  }
  int w = host ? host->GetOutputWidth() : 640, h = host ? host->GetOutputHeight() : 480;
  camera.vwid = w;
  camera.vhgt = h;
  camera.aspect = h ? float(w) / float(h) : 1.0f;
  camera.farZ = 10000;
  camera.nearZ = 0.2f;
  kzmSetCurrentWorld(world);
  sun = new WorldSun();
  spare = new WorldSceneSpare();
  detail = new WorldDetailController();
  edgeBlend = new DEdgeBlend();
  fps = new DFPS(1);
}

WorldScene::~WorldScene() {
  qmsg("WorldScene:dtor\n");
  delete culler;
  if (kzmGetCurrentWorld() == world) kzmSetCurrentWorld(nullptr);
  delete world;
  delete renderer;
  delete environment;
  delete pipe;
  delete fps;
  delete edgeBlend;
  delete detail;
  delete sun;
  delete shadowMapper;
  delete spare;
  delete cameraManager;
  DestroyTree();
}

void WorldScene::LoadSettings(QInfo *info, const char *prefix) {
  edgeBlend->LoadSettings(info, (std::string(prefix) + ".edge_blend").c_str());
  std::string key = std::string(prefix) + ".auto_exposure.enable";
  if (info->GetBool(key.c_str(), false)) flags |= AUTO_EXPOSURE;
  if (renderer) renderer->LoadSettings(info, prefix);
  if (shadowMapper) shadowMapper->LoadSettings(info, (std::string(prefix) + ".shadowmapping").c_str());
}

bool WorldScene::LoadShaders(const char *file) {
  DGlobal *g = kzmGetDGlobal();
  if (renderer && (renderer->GetOptions() & 0x2000))
    g->textureFlags |= DGlobal::GPU_SHADERS_ENABLED;
  else
    g->textureFlags &= ~uint32_t(DGlobal::GPU_SHADERS_ENABLED);
  return world->LoadShaders(file);
}

// Tree

void WorldScene::AddNode(WorldNode *node, WorldNode *parent) {
  std::lock_guard<std::recursive_mutex> lock(physicsLock);
  if (parent) {
    node->SetParent(parent);
    node->SetPrevious(nullptr);
    node->SetNext(parent->GetFirstChild());
    if (parent->GetFirstChild()) parent->GetFirstChild()->SetPrevious(node);
    parent->SetFirstChild(node);
  } else {
    node->SetParent(nullptr);
    node->SetPrevious(nullptr);
    node->SetNext(root);
    if (root) root->SetPrevious(node);
    root = node;
  }
  node->PropagateFlags();
  flags |= REBUILD_UPDATE | REBUILD_POST_FRAME;
}

void WorldScene::MarkTreeChanged() { flags |= REBUILD_UPDATE | REBUILD_POST_FRAME; }

static WorldNode *FindIn(WorldNode *n, const char *name) {
  for (; n; n = n->GetNext()) {
    if (strcmp(n->GetName(), name) == 0) return n;
    if (WorldNode *f = FindIn(n->GetFirstChild(), name)) return f;
  }
  return nullptr;
}

WorldNode *WorldScene::FindNode(const char *name) const { return name ? FindIn(root, name) : nullptr; }

static int CountIn(const WorldNode *n) {
  int c = 0;
  for (; n; n = n->GetNext()) c += 1 + CountIn(n->GetFirstChild());
  return c;
}

int WorldScene::CountNodes() const { return CountIn(root); }

static void DumpIn(WorldNode *n, std::string &indent) {
  for (; n; n = n->GetNext()) {
    qmsg("%s- %s (%s) (%p, parent=%p, child=%p, next=%p, prev=%p, visible %d)\n", indent.c_str(),
         n->GetName(), n->GetTypeName(), static_cast<void *>(n), static_cast<void *>(n->GetParent()),
         static_cast<void *>(n->GetFirstChild()), static_cast<void *>(n->GetNext()),
         static_cast<void *>(n->GetPrevious()), n->IsVisible() ? 1 : 0);
    indent += "| ";
    DumpIn(n->GetFirstChild(), indent);
    indent.resize(indent.size() - 2);
  }
}

void WorldScene::DumpTree(const char *title) const {
  qmsg("WorldScene (%s)\n", title);
  qmsg("-------------------------\n");
  std::string indent;
  DumpIn(root, indent);
}

static void Orphan(WorldNode *n) {
  for (; n; n = n->GetNext()) {
    Orphan(n->GetFirstChild());
    n->SetScene(nullptr);
  }
}

void WorldScene::DestroyTree() {
  if (root) {
    qerr("WorldScene:DestroyTree(); nodes still present in the tree!");
    DumpTree("WorldScene:DestroyTree()");
    Orphan(root);
  }
  flags |= REBUILD_UPDATE | REBUILD_POST_FRAME;
  root = nullptr;
}

// Pools

WorldRenderBlock *WorldScene::ReserveRenderBlock() {
  if (renderBlockCount == MAX_RENDER_BLOCKS) {
    qwarn("WorldScene:ReserveRenderBlock(); out of render blocks (max=%d)", int(MAX_RENDER_BLOCKS));
    return &renderBlocks[MAX_RENDER_BLOCKS - 1];
  }
  WorldRenderBlock *b = &renderBlocks[renderBlockCount++];
  b->transform = nullptr;
  b->previousTransform = nullptr;
  b->geometry = nullptr;
  b->skin = nullptr;
  b->bones = nullptr;
  return b;
}

WorldRenderLight *WorldScene::ReserveRenderLight(WorldProjectedLight *light) {
  if (renderLightCount == MAX_RENDER_LIGHTS) {
    qwarn("WorldScene:ReserveRenderLight(); out of render lights (max=%d)", int(MAX_RENDER_LIGHTS));
    return &renderLights[MAX_RENDER_LIGHTS - 1];
  }
  WorldRenderLight *l = &renderLights[renderLightCount++];
  l->node = light;
  l->matrix.SetIdentity();
  return l;
}

// Variables

int WorldScene::AddVar(const char *name, int type) {
  if (varCount == MAX_VARS) {
    qwarn("WorldScene:AddVar(%s); out of var space", name);
    return -1;
  }
  vars[varCount].name = name;
  vars[varCount].type = type;
  vars[varCount].value.i = 0;
  return varCount++;
}

int WorldScene::FindVar(const char *name) const {
  for (int i = 0; i < varCount; i++)
    if (vars[i].name == name) return i;
  return -1;
}

void WorldScene::SetVarInt(int n, int value) {
  if (n < 0 || n >= varCount) {
    qwarn("WorldScene:SetVarInt(index %d) out of range (%d vars defined)", n, varCount);
    return;
  }
  vars[n].value.i = value;
}

void WorldScene::SetVarFloat(int n, float value) {
  if (n < 0 || n >= varCount) {
    qwarn("WorldScene:SetVarFloat(index %d) out of range (%d vars defined)", n, varCount);
    return;
  }
  vars[n].value.f = value;
}

int WorldScene::GetVarInt(int n) const {
  if (n < 0 || n >= varCount) {
    qerr("WorldScene:GetVarInt(index %d) out of range (%d vars defined)", n, varCount);
    return 0;
  }
  if (vars[n].type != WorldSceneVar::INT) {
    qerr("WorldScene:GetVarInt: var '%s' is not an int", vars[n].name.GetCString());
    return 0;
  }
  return vars[n].value.i;
}

float WorldScene::GetVarFloat(int n) const {
  if (n < 0 || n >= varCount) {
    qerr("WorldScene:GetVarFloat(index %d) out of range (%d vars defined)", n, varCount);
    return 0;
  }
  if (vars[n].type != WorldSceneVar::FLOAT) {
    qerr("WorldScene:GetVarFloat: var '%s' is not an float", vars[n].name.GetCString());
    return 0;
  }
  return vars[n].value.f;
}

int WorldScene::GetVarInt(const char *name) const {
  (void)name;
  qerr("WorldScene:GetVarInt(name) nyi");
  return 0;
}

float WorldScene::GetVarFloat(const char *name) const {
  (void)name;
  qerr("WorldScene:GetVarFloat(name) nyi");
  return 0;
}

int WorldScene::GetFrameportCount() const { return int(cameraManager->viewports.size()); }
