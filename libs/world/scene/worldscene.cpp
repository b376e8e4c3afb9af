/*
 * Builds and tears down the scene with its helper objects, and keeps the node tree, the per-frame
 * pools and the shader variables. Init creates the parts in dependency order, taking the renderer
 * and shadow mapper from factories that may be absent. AddNode links nodes under the physics lock
 * and flags the update and post-frame lists for rebuilding. Blocks and lights come from fixed
 * arrays that refill from the start once their counts are reset. Nodes belong to their users:
 * destroying the scene cuts off those still linked but does not free them.
 */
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
// Process-wide and read once per scene, in Init: install both before constructing a scene, as a
// later change does not reach it.
WorldRendererFactory rendererFactory = nullptr;
WorldShadowMapperFactory shadowMapperFactory = nullptr;
} // namespace

void WorldSceneSetRendererFactory(WorldRendererFactory factory) { rendererFactory = factory; }
WorldRendererFactory WorldSceneGetRendererFactory() { return rendererFactory; }
void WorldSceneSetShadowMapperFactory(WorldShadowMapperFactory factory) {
  shadowMapperFactory = factory;
}
WorldShadowMapperFactory WorldSceneGetShadowMapperFactory() { return shadowMapperFactory; }

WorldFrameClock &WorldGetFrameClock() {
  static WorldFrameClock clock;
  return clock;
}

WorldScene::WorldScene(WorldSceneHost *h) : host_(h) {
  cameraManager_ = new DCameraManager();
  Init();
}

void WorldScene::Init() {
  viewProjection_.SetIdentity();
  secondViewProjection_.SetIdentity();
  modelViewProjection_.SetIdentity();
  world_ = new DWorld();
  if (rendererFactory) renderer_ = rendererFactory();
  environment_ = new WorldEnvironment();
  culler_ = new DFrustum();
  pipe_ = new DPipe();
  pipe_->Sync(); // the cache starts from what GL really holds
  // The factory gets a half-built scene: world, renderer, environment, culler and pipe are set up,
  // but the sun, spare, detail, edge blend and frame-rate objects are still null.
  if (shadowMapperFactory) shadowMapper_ = shadowMapperFactory(this);
  if (renderer_) {
    renderer_->SetPipe(pipe_);
    renderer_->CreateStatistics();
    renderer_->SetScene(this);
  }
  int w = host_ ? host_->GetOutputWidth() : 640, h = host_ ? host_->GetOutputHeight() : 480;
  camera_.vwid = w;
  camera_.vhgt = h;
  // A zero height would divide by zero, so the aspect falls back to 1; 640 x 480 gives 1.33.
  camera_.aspect = h ? float(w) / float(h) : 1.0f;
  camera_.farZ = 10000;
  camera_.nearZ = 0.2f;
  kzmSetCurrentWorld(world_);
  sun_ = new WorldSun();
  spare_ = new WorldSceneSpare();
  detail_ = new WorldDetailController();
  edgeBlend_ = new DEdgeBlend();
  fps_ = new DFPS(1);
}

WorldScene::~WorldScene() {
  qmsg("WorldScene:dtor\n");
  delete culler_;
  // Another scene may have made its own world current since; that one must stay.
  if (kzmGetCurrentWorld() == world_) kzmSetCurrentWorld(nullptr);
  delete world_;
  delete renderer_;
  delete environment_;
  delete pipe_;
  delete fps_;
  delete edgeBlend_;
  delete detail_;
  delete sun_;
  delete shadowMapper_;
  delete spare_;
  delete cameraManager_;
  DestroyTree();
}

void WorldScene::LoadSettings(QInfo *info, const char *prefix) {
  edgeBlend_->LoadSettings(info, (std::string(prefix) + ".edge_blend").c_str());
  std::string key = std::string(prefix) + ".auto_exposure.enable";
  if (info->GetBool(key.c_str(), false)) flags_ |= AUTO_EXPOSURE;
  if (renderer_) renderer_->LoadSettings(info, prefix);
  if (shadowMapper_)
    shadowMapper_->LoadSettings(info, (std::string(prefix) + ".shadowmapping").c_str());
}

bool WorldScene::LoadShaders(const char *file) {
  // The global flag is written either way before loading, so a value left by another scene does
  // not carry over; without a renderer it is cleared.
  DGlobal *g = kzmGetDGlobal();
  if (renderer_ && (renderer_->GetOptions() & 0x2000))
    g->textureFlags |= DGlobal::GPU_SHADERS_ENABLED;
  else
    g->textureFlags &= ~uint32_t(DGlobal::GPU_SHADERS_ENABLED);
  return world_->LoadShaders(file);
}

// Tree

void WorldScene::AddNode(WorldNode *node, WorldNode *parent) {
  // The lock is recursive, so a caller already holding GetPhysicsLock() can add nodes.
  std::lock_guard<std::recursive_mutex> lock(physicsLock_);
  if (parent) {
    node->SetParent(parent);
    node->SetPrevious(nullptr);
    // New nodes go in front: adding A, B, C gives the order C, B, A. The old first child is read
    // here, before SetFirstChild replaces it.
    node->SetNext(parent->GetFirstChild());
    if (parent->GetFirstChild()) parent->GetFirstChild()->SetPrevious(node);
    parent->SetFirstChild(node);
  } else {
    node->SetParent(nullptr);
    node->SetPrevious(nullptr);
    node->SetNext(root_);
    if (root_) root_->SetPrevious(node);
    root_ = node;
  }
  // Has to follow the linking, since it climbs the parent links.
  node->PropagateFlags();
  flags_ |= REBUILD_UPDATE | REBUILD_POST_FRAME;
}

void WorldScene::MarkTreeChanged() { flags_ |= REBUILD_UPDATE | REBUILD_POST_FRAME; }

// Depth first: a node, then its children, then its next sibling. With duplicate names the first
// met wins, which among siblings added by AddNode is the newest.
static WorldNode *FindIn(WorldNode *n, const char *name) {
  for (; n; n = n->GetNext()) {
    if (strcmp(n->GetName(), name) == 0) return n;
    if (WorldNode *f = FindIn(n->GetFirstChild(), name)) return f;
  }
  return nullptr;
}

WorldNode *WorldScene::FindNode(const char *name) const {
  return name ? FindIn(root_, name) : nullptr;
}

static int CountIn(const WorldNode *n) {
  int c = 0;
  for (; n; n = n->GetNext()) c += 1 + CountIn(n->GetFirstChild());
  return c;
}

int WorldScene::CountNodes() const { return CountIn(root_); }

static void DumpIn(WorldNode *n, std::string &indent) {
  for (; n; n = n->GetNext()) {
    qmsg("%s- %s (%s) (%p, parent=%p, child=%p, next=%p, prev=%p, visible %d)\n", indent.c_str(),
         n->GetName(), n->GetTypeName(), static_cast<void *>(n),
         static_cast<void *>(n->GetParent()), static_cast<void *>(n->GetFirstChild()),
         static_cast<void *>(n->GetNext()), static_cast<void *>(n->GetPrevious()),
         n->IsVisible() ? 1 : 0);
    indent += "| ";
    DumpIn(n->GetFirstChild(), indent);
    indent.resize(indent.size() - 2);
  }
}

void WorldScene::DumpTree(const char *title) const {
  qmsg("WorldScene (%s)\n", title);
  qmsg("-------------------------\n");
  std::string indent;
  DumpIn(root_, indent);
}

static void Orphan(WorldNode *n) {
  for (; n; n = n->GetNext()) {
    Orphan(n->GetFirstChild());
    // A node without a scene follows no links in its destructor, so its user can still delete it
    // later, in any order.
    n->SetScene(nullptr);
  }
}

void WorldScene::DestroyTree() {
  if (root_) {
    qerr("WorldScene:DestroyTree(); nodes still present in the tree!");
    DumpTree("WorldScene:DestroyTree()");
    Orphan(root_);
  }
  flags_ |= REBUILD_UPDATE | REBUILD_POST_FRAME;
  root_ = nullptr;
}

// Pools

WorldRenderBlock *WorldScene::ReserveRenderBlock() {
  if (renderBlockCount_ == MAX_RENDER_BLOCKS) {
    qwarn("WorldScene:ReserveRenderBlock(); out of render blocks (max=%d)", int(MAX_RENDER_BLOCKS));
    // When the pool is full the last slot is handed out again and the count stays at 3000: callers
    // get no null, but share that block.
    return &renderBlocks_[MAX_RENDER_BLOCKS - 1];
  }
  WorldRenderBlock *b = &renderBlocks_[renderBlockCount_++];
  // Slots are reused once ResetRenderCounts has set the count to 0. Pointers from the earlier use
  // are cleared here; shader and node are left for the caller.
  b->transform = nullptr;
  b->previousTransform = nullptr;
  b->geometry = nullptr;
  b->skin = nullptr;
  b->bones = nullptr;
  return b;
}

WorldRenderLight *WorldScene::ReserveRenderLight(WorldProjectedLight *light) {
  if (renderLightCount_ == MAX_RENDER_LIGHTS) {
    qwarn("WorldScene:ReserveRenderLight(); out of render lights (max=%d)", int(MAX_RENDER_LIGHTS));
    return &renderLights_[MAX_RENDER_LIGHTS - 1];
  }
  WorldRenderLight *l = &renderLights_[renderLightCount_++];
  l->node = light;
  l->matrix.SetIdentity();
  return l;
}

// Variables

int WorldScene::AddVar(const char *name, int type) {
  if (varCount_ == MAX_VARS) {
    qwarn("WorldScene:AddVar(%s); out of var space", name);
    return -1;
  }
  vars_[varCount_].name = name;
  vars_[varCount_].type = type;
  // Zero bits also read as 0.0f, so this serves both types.
  vars_[varCount_].value.i = 0;
  return varCount_++;
}

int WorldScene::FindVar(const char *name) const {
  for (int i = 0; i < varCount_; i++)
    if (vars_[i].name == name) return i;
  // -1 fails the range check of the setters and getters, so passing it on logs a message and
  // touches no variable.
  return -1;
}

void WorldScene::SetVarInt(int n, int value) {
  if (n < 0 || n >= varCount_) {
    qwarn("WorldScene:SetVarInt(index %d) out of range (%d vars defined)", n, varCount_);
    return;
  }
  vars_[n].value.i = value;
}

void WorldScene::SetVarFloat(int n, float value) {
  if (n < 0 || n >= varCount_) {
    qwarn("WorldScene:SetVarFloat(index %d) out of range (%d vars defined)", n, varCount_);
    return;
  }
  vars_[n].value.f = value;
}

int WorldScene::GetVarInt(int n) const {
  if (n < 0 || n >= varCount_) {
    qerr("WorldScene:GetVarInt(index %d) out of range (%d vars defined)", n, varCount_);
    return 0;
  }
  // The union holds raw bits, so the type is checked first: a float 1.0 read as an int would give
  // 1065353216.
  if (vars_[n].type != WorldSceneVar::INT) {
    qerr("WorldScene:GetVarInt: var '%s' is not an int", vars_[n].name.GetCString());
    return 0;
  }
  return vars_[n].value.i;
}

float WorldScene::GetVarFloat(int n) const {
  if (n < 0 || n >= varCount_) {
    qerr("WorldScene:GetVarFloat(index %d) out of range (%d vars defined)", n, varCount_);
    return 0;
  }
  if (vars_[n].type != WorldSceneVar::FLOAT) {
    qerr("WorldScene:GetVarFloat: var '%s' is not an float", vars_[n].name.GetCString());
    return 0;
  }
  return vars_[n].value.f;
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

// Counted anew from the camera manager's viewports, so no copy has to be kept in step.
int WorldScene::GetFrameportCount() const { return int(cameraManager_->viewports.size()); }
