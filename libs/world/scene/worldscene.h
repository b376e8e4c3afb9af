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
  enum { LODS_ALLOWED = 0x1, AUTO_EXPOSURE = 0x2, REBUILD_UPDATE = 0x100, REBUILD_POST_FRAME = 0x200 };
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
  WorldNode *FindNode(const char *name) const;
  void DumpTree(const char *title) const;
  void DestroyTree();
  WorldNode *GetRoot() const { return root; }
  void SetRoot(WorldNode *n) { root = n; }
  int CountNodes() const;

  // Pools
  WorldRenderBlock *ReserveRenderBlock();
  WorldRenderLight *ReserveRenderLight(WorldProjectedLight *light);
  WorldRenderBlock *GetRenderBlock(int i) { return &renderBlocks[i]; }
  WorldRenderBlock *GetRenderBlocks() { return renderBlocks; }
  int GetRenderBlockCount() const { return renderBlockCount; }
  // Empties the frame's blocks and lights (a pass that collects again).
  void ResetRenderCounts() { renderBlockCount = renderLightCount = drawnBlockCount = 0; }
  // Blocks kept after the detail cut (the ones handed to the renderer).
  int GetDrawnBlockCount() const { return drawnBlockCount; }
  WorldRenderLight *GetRenderLight(int i) { return &renderLights[i]; }
  int GetRenderLightCount() const { return renderLightCount; }

  // Variables
  int AddVar(const char *name, int type);
  int FindVar(const char *name) const;
  void SetVarInt(int n, int value);
  void SetVarFloat(int n, float value);
  int GetVarInt(int n) const;
  float GetVarFloat(int n) const;
  int GetVarInt(const char *name) const;
  float GetVarFloat(const char *name) const;
  int GetVarCount() const { return varCount; }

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

  const DMatrix4 &GetViewProjection() const { return viewProjection; }
  DMatrix4 &GetModelViewProjection() { return modelViewProjection; }
  int GetFrameportCount() const;
  DCameraManager *GetCameraManager() const { return cameraManager; }
  DCamera *GetCamera() { return &camera; }
  DWorld *GetWorld() const { return world; }
  WorldSceneSpare *GetSpare() const { return spare; }
  WorldSceneRenderer *GetRenderer() const { return renderer; }
  WorldSceneShadowMapper *GetShadowMapper() const { return shadowMapper; }
  DPipe *GetPipe() const { return pipe; }
  DFrustum *GetCuller() const { return culler; }
  DFPS *GetFPS() const { return fps; }
  DEdgeBlend *GetEdgeBlend() const { return edgeBlend; }
  WorldDetailController *GetDetail() const { return detail; }
  WorldEnvironment *GetEnvironment() const { return environment; }
  WorldFog *GetFog() { return &fog; }
  WorldSun *GetSun() const { return sun; }
  WorldSceneHost *GetHost() const { return host; }
  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t f) { flags = f; }
  int GetCollectMilliseconds() const { return collectMilliseconds; }
  int GetPostFrameCount() const { return postFrameCount; }
  std::recursive_mutex &GetPhysicsLock() { return physicsLock; }

private:
  void Init();
  void RebuildUpdateList();
  void FindPostFrameNodes(WorldNode *node);

  WorldNode *root = nullptr;
  QTimer collectTimer;
  uint32_t flags = LODS_ALLOWED;
  WorldSceneHost *host;
  DWorld *world = nullptr;
  WorldSceneRenderer *renderer = nullptr;
  WorldSceneShadowMapper *shadowMapper = nullptr;
  WorldEnvironment *environment = nullptr;
  WorldFog fog;
  WorldSun *sun = nullptr;
  WorldSceneSpare *spare = nullptr;
  DCamera camera;
  DCameraManager *cameraManager = nullptr;
  DFrustum *culler = nullptr;
  DPipe *pipe = nullptr;
  DFPS *fps = nullptr;
  DEdgeBlend *edgeBlend = nullptr;
  WorldRenderBlock renderBlocks[MAX_RENDER_BLOCKS];
  int renderBlockCount = 0;
  int drawnBlockCount = 0;
  WorldRenderLight renderLights[MAX_RENDER_LIGHTS];
  int renderLightCount = 0;
  WorldDetailController *detail = nullptr;
  DMatrix4 viewProjection;
  DMatrix4 secondViewProjection;
  DMatrix4 modelViewProjection;
  WorldSceneVar vars[MAX_VARS];
  int varCount = 0;
  WorldNode *postFrameNodes[MAX_POST_FRAME] = {};
  uint8_t postFrameIsLeave[MAX_POST_FRAME] = {};
  int postFrameCount = 0;
  bool postFrameFull = false;
  int collectMilliseconds = 0;
  WorldNode *updateTail = nullptr; // during a rebuild only
  std::recursive_mutex physicsLock;
};
