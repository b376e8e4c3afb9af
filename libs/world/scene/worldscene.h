// The root object of the scene graph: the node tree, the 3D library's world
// (shader library), the renderer, the scene camera and frameports, the fixed
// pools of render blocks and lights each frame is built into, ten named
// variables for shaders, the update and post-frame lists, fog, sun and
// environment values, the detail controller, a frame-rate meter and the GL
// state cache shared with the renderer.
//
// The engine calls Update from its simulation step and, per painted frame,
// UpdateCameraManager, RenderCameraManager and EndFrame. When the step runs on
// a physics thread both sides hold GetPhysicsLock() while they touch the
// tree and its lists; Update and Render take it themselves.
#pragma once

#include "kzm/camera/dcamera.h"
#include "kzm/math/dmatrix4.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qtimer.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldrenderblock.h"

#include <cstdint>
#include <mutex>

class DCameraManager;
class DEdgeBlend;
class DFPS;
class DFrustum;
class DPipe;
class DWorld;
class QInfo;
class WorldDetailController;
class WorldNode;
class WorldSceneHost;
class WorldSceneRenderer;
class WorldSceneShadowMapper;
struct WorldSceneSpare;
struct WorldTraversal;

struct WorldSceneVar {
  enum { FLOAT = 0, INT = 1 };
  qstring name;
  int32_t type = FLOAT;
  union {
    float f;
    int32_t i;
  } value{0};
};

class WorldScene {
public:
  enum {
    LODS_ALLOWED = 0x1,
    AUTO_EXPOSURE = 0x2,
    REBUILD_UPDATE = 0x100,
    REBUILD_POST_FRAME = 0x200,
    REBUILD_STEP = 0x400
  };
  enum { MAX_RENDER_BLOCKS = 3000, MAX_RENDER_LIGHTS = 500, MAX_VARS = 10, MAX_POST_FRAME = 1000 };

  explicit WorldScene(WorldSceneHost *host = nullptr);
  ~WorldScene();
  WorldScene(const WorldScene &) = delete;
  WorldScene &operator=(const WorldScene &) = delete;

  void LoadSettings(QInfo *info, const char *prefix);
  bool LoadShaders(const char *file);

  // Tree
  void AddNode(WorldNode *node, WorldNode *parent);
  void MarkTreeChanged();
  // A node in the step's walk turned out to have nothing to do there.
  void MarkStepListChanged() { flags_ |= REBUILD_STEP; }
  WorldNode *FindNode(const char *name) const;
  void DumpTree(const char *title) const;
  void DestroyTree();
  WorldNode *GetRoot() const { return root_; }
  void SetRoot(WorldNode *n) { root_ = n; }
  int CountNodes() const;

  // Pools
  WorldRenderBlock *ReserveRenderBlock();
  WorldRenderLight *ReserveRenderLight(WorldProjectedLight *light);
  WorldRenderBlock *GetRenderBlock(int i) { return &renderBlocks_[i]; }
  WorldRenderBlock *GetRenderBlocks() { return renderBlocks_; }
  int GetRenderBlockCount() const { return renderBlockCount_; }
  // Empties the frame's blocks and lights (a pass that collects again).
  void ResetRenderCounts() { renderBlockCount_ = renderLightCount_ = drawnBlockCount_ = 0; }
  // Blocks kept after the detail cut (the ones handed to the renderer).
  int GetDrawnBlockCount() const { return drawnBlockCount_; }
  WorldRenderLight *GetRenderLight(int i) { return &renderLights_[i]; }
  int GetRenderLightCount() const { return renderLightCount_; }

  // Variables
  int AddVar(const char *name, int type);
  int FindVar(const char *name) const;
  void SetVarInt(int n, int value);
  void SetVarFloat(int n, float value);
  int GetVarInt(int n) const;
  float GetVarFloat(int n) const;
  int GetVarInt(const char *name) const;
  float GetVarFloat(const char *name) const;
  int GetVarCount() const { return varCount_; }

  // Per step and per frame
  void Update(float dt);
  void UpdateDirectors(float dt);
  void PostUpdate(float dt);
  bool UpdateCameraManager();
  void RenderCameraManager();
  void Render();
  void Collect(DCamera *cam);
  void EndFrame();
  void PostFrame();
  void Traverse(WorldNode *node, WorldTraversal *t);
  // The engine's paint: the shadow maps, following the first frameport's
  // current camera, before RenderCameraManager; their overlay after the
  // composite.
  void RenderShadowMaps();
  void PaintShadowMapDebug();

  const DMatrix4 &GetViewProjection() const { return viewProjection_; }
  DMatrix4 &GetModelViewProjection() { return modelViewProjection_; }
  int GetFrameportCount() const;
  DCameraManager *GetCameraManager() const { return cameraManager_; }
  DCamera *GetCamera() { return &camera_; }
  DWorld *GetWorld() const { return world_; }
  WorldSceneSpare *GetSpare() const { return spare_; }
  WorldSceneRenderer *GetRenderer() const { return renderer_; }
  WorldSceneShadowMapper *GetShadowMapper() const { return shadowMapper_; }
  DPipe *GetPipe() const { return pipe_; }
  DFrustum *GetCuller() const { return culler_; }
  DFPS *GetFPS() const { return fps_; }
  DEdgeBlend *GetEdgeBlend() const { return edgeBlend_; }
  WorldDetailController *GetDetail() const { return detail_; }
  WorldEnvironment *GetEnvironment() const { return environment_; }
  WorldFog *GetFog() { return &fog_; }
  WorldSun *GetSun() const { return sun_; }
  WorldSceneHost *GetHost() const { return host_; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t f) { flags_ = f; }
  int GetCollectMilliseconds() const { return collectMilliseconds_; }
  int GetPostFrameCount() const { return postFrameCount_; }
  std::recursive_mutex &GetPhysicsLock() { return physicsLock_; }

private:
  void Init();
  void RebuildUpdateList();
  void FindPostFrameNodes(WorldNode *node);

  WorldNode *root_ = nullptr;
  friend class WorldNode;
  WorldNode *stepHead_ = nullptr;
  QTimer collectTimer_;
  uint32_t flags_ = LODS_ALLOWED;
  WorldSceneHost *host_;
  DWorld *world_ = nullptr;
  WorldSceneRenderer *renderer_ = nullptr;
  WorldSceneShadowMapper *shadowMapper_ = nullptr;
  WorldEnvironment *environment_ = nullptr;
  WorldFog fog_;
  WorldSun *sun_ = nullptr;
  WorldSceneSpare *spare_ = nullptr;
  DCamera camera_;
  DCameraManager *cameraManager_ = nullptr;
  DFrustum *culler_ = nullptr;
  DPipe *pipe_ = nullptr;
  DFPS *fps_ = nullptr;
  DEdgeBlend *edgeBlend_ = nullptr;
  WorldRenderBlock renderBlocks_[MAX_RENDER_BLOCKS];
  int renderBlockCount_ = 0;
  int drawnBlockCount_ = 0;
  WorldRenderLight renderLights_[MAX_RENDER_LIGHTS];
  int renderLightCount_ = 0;
  WorldDetailController *detail_ = nullptr;
  DMatrix4 viewProjection_;
  DMatrix4 secondViewProjection_;
  DMatrix4 modelViewProjection_;
  WorldSceneVar vars_[MAX_VARS];
  int varCount_ = 0;
  WorldNode *postFrameNodes_[MAX_POST_FRAME] = {};
  uint8_t postFrameIsLeave_[MAX_POST_FRAME] = {};
  int postFrameCount_ = 0;
  bool postFrameFull_ = false;
  int collectMilliseconds_ = 0;
  WorldNode *updateTail_ = nullptr; // during a rebuild only
  std::recursive_mutex physicsLock_;
};
