// Turns the render blocks a scene walk collected into OpenGL draw calls: the
// sort, the colour pass, one additive pass per projected light and the depth
// passes, the per-block GL and GPU-program set-up, and the mapping of shader
// layers onto texture units. Made by the scene through the factory that
// WorldRendererInstall hands it.
//
// Bloom, motion blur and auto exposure live beside it (worldrendererbloom.cpp,
// WorldMotionBlur, WorldAutoExposure); shadow maps are WorldShadowMapper's.
#pragma once

#include "kzm/gl/drendererlink.h"
#include "kzm/math/dmatrix4.h"
#include "vendax/core/qstring.h"
#include "world/scene/worldrenderblock.h"
#include "world/scene/worldscenerenderer.h"

#include <cstdint>

class DCamera;
class DCubeMap;
class DGPUShader;
class DTexture;
class DPipe;
class QInfo;
class DFBOTexture;
class WorldAutoExposure;
class WorldMotionBlur;
class WorldScene;
struct DShaderLayer;

struct WorldRenderStats {
  int indices = 0;
  int frame = 0;
  int drawCalls = 0;
  int blendedBlocks = 0; // first layer's source factor other than GL_ONE
  int oneBlocks = 0;     // first layer's source factor GL_ONE
  int shaderSetups = 0;  // SetupShaderState calls this frame
};

class WorldRenderer : public WorldSceneRenderer, public DRendererLink {
public:
  enum {
    SINGLE_PASS = 0x1,
    PAINT_TRIANGLES = 0x2,
    PAINT_NORMALS = 0x4,
    PAINT_WIREFRAME = 0x8,
    PREVIOUS_MATRICES = 0x10,
    MATERIALS = 0x20,
    ARRAY_ELEMENTS = 0x40,
    ENVMAPS = 0x80,
    SIMPLE_STENCIL = 0x100,
    VBO = 0x200,
    FOG_OFF = 0x400,
    DEPTH_OF_FIELD = 0x800,
    ATI = 0x1000,
    GPU_SHADERS = 0x2000,
    PROJECTED_LIGHTS = 0x4000,
    AUTO_EXPOSURE = 0x8000,
    BLOOM = 0x10000,
    PAINT_TANGENTS = 0x20000,
  };
  enum { PASS_COLOUR = 0, PASS_LIGHT = 3, PASS_VELOCITY = 4, PASS_DEPTH = 5, PASS_SHADOW = 6 };
  enum { MAX_JITTER = 100, MAX_JITTER_PASSES = 99 };
  enum { MAX_CUBE_MAPS = 10 };

  WorldRenderer();
  ~WorldRenderer() override;
  WorldRenderer(const WorldRenderer &) = delete;
  WorldRenderer &operator=(const WorldRenderer &) = delete;

  // WorldSceneRenderer
  // The first renderer given a scene becomes the 3D library's active one
  // (DGlobal::renderer) when none is: its full-screen quads draw through the
  // active renderer's state cache, and without one they draw nothing.
  void SetScene(WorldScene *s) override;
  void SetPipe(DPipe *pipe) override;
  void CreateStatistics() override;
  bool LoadSettings(QInfo *info, const char *prefix) override;
  void ResetStatistics() override;
  void SetCamera(DCamera *camera) override;
  void SortBlocks(WorldRenderBlock *blocks, int count) override;
  void RenderScene() override;
  void ResetState() override;
  void RenderBloomMap() override;
  bool AccumulateFrame() override;
  bool IsAutoExposureOn() override;
  void UpdateAutoExposure(float &exposure, float &luminance) override;
  void CountFrame() override;
  unsigned GetOptions() const override { return options; }
  DDistorter *GetDistorter() const override;
  DMasker *GetMasker() const override;

  void SetOptions(unsigned o) { options = o; }
  void BloomSetup();
  DFBOTexture *GetBloomBright() const { return bloomBright; }
  DFBOTexture *GetBloomBlur(int i) const { return i >= 0 && i < 3 ? bloomBlur[i] : nullptr; }
  void SetBloomSize(int w, int h) { bloomWidth = w, bloomHeight = h; }
  WorldAutoExposure *GetAutoExposure() const { return autoExposure; }
  const char *GetFullscreenShaderFolder() const { return fullscreenShaderFolder.GetCString(); }
  void SetInitState();
  void ResetTextureUnits();
  void StorePreviousMatrices();

  // Passes
  void RenderColourPass();
  void RenderDepthPass();
  void RenderShadowDepth();
  void RenderLights();
  void RenderVelocity();
  void RenderBlocks(WorldRenderBlock *blocks, int count);

  // For nodes that draw with their own GL calls.
  void PrepareNodePaint(DShader *shader);
  void DrawCurrent();
  void SetGeometry(WorldRenderBlock *block);
  // A program's standard parameters; a block without transform draws in world space.
  void SetShaderParameters(DShader *shader, DGPUShader *program, WorldRenderBlock *block);

  WorldScene *GetScene() const { return scene; }
  DPipe *GetPipe() const override { return pipe; }
  WorldRenderStats *GetStatistics() const { return statistics; }
  const char *GetShaderFolder() const { return shaderFolder.GetCString(); }
  void SetShaderFolder(const char *f) { shaderFolder = f; }
  void SetFullscreenShaderFolder(const char *f) { fullscreenShaderFolder = f; }
  WorldMotionBlur *GetMotionBlur() const { return motionBlur; }
  float GetJitter(int i) const { return i >= 0 && i < MAX_JITTER ? jitter[i] : 0; }
  int GetMaxLayers() const { return maxLayers; }
  void SetMaxLayers(int n) { maxLayers = n; }
  const WorldGeometry &GetCurrent() const { return current; }
  int GetPassMode() const { return passMode; }
  // Cube map 0 is the track's environment map, 1 the sun map, 2 the
  // normalisation map; shader files name them "$cubemap0".."$cubemap2".
  DCubeMap *GetCubeMap(int i) const { return i >= 0 && i < MAX_CUBE_MAPS ? cubeMaps[i] : nullptr; }
  int GetCubeMapCount() const { return cubeMapCount; }
  // The engine's mirror texture for "$mirror" layers; the renderer does not own it.
  void SetMirrorTexture(DTexture *t) { mirrorTexture = t; }
  DTexture *GetMirrorTexture() const { return mirrorTexture; }
  // The texture a shader file's special map names, or null.
  DTexture *GetSpecialMap(const char *map) const override;

private:
  void SetupShaderState(DShader *shader, WorldRenderBlock *block);
  void SetVertexArrays(DShader *shader);
  void SetLayerArrays(DShader *shader, int unit); // unit: the client-active one
  void SetSkinArrays(DShader *shader, WorldRenderBlock *block);
  void SetVelocityParameters(DShader *shader, WorldRenderBlock *block);
  int SetupLayer(const DShaderLayer *layer, DShader *shader);
  int SelectLayerTexture(const DShaderLayer *layer);
  void DrawLayersMultiPass(DShader *shader, WorldRenderBlock *block);
  void DrawLayersMultiTexture(DShader *shader, WorldRenderBlock *block);
  void DrawWithKeptLayers(DShader *shader, WorldRenderBlock *block);
  void DrawFirstLayer(DShader *shader, WorldRenderBlock *block);
  void DrawOverlays();
  void BindArray(unsigned buffer, const void *data, int what, int size);

  uint32_t options = PAINT_TRIANGLES | PREVIOUS_MATRICES | MATERIALS | ENVMAPS | VBO;
  int maxLayers = 100;
  WorldMotionBlur *motionBlur = nullptr;
  float jitter[MAX_JITTER] = {};
  DCamera *camera = nullptr;
  WorldScene *scene = nullptr;
  int timeMilliseconds = 0;
  WorldGraphicsNode *currentNode = nullptr;
  WorldGeometry current;
  DPipe *pipe = nullptr;
  int layersInPass = 0;
  int keptLayerUnits = 0; // units the run's block before left set up for its shader
  int passMode = PASS_COLOUR;
  WorldRenderLight currentLight;
  qstring fullscreenShaderFolder{"data/renderer/fullscreen_shaders"};
  qstring shaderFolder{""};
  DMatrix4 identity;
  DMatrix4 previousModelView;
  DMatrix4 previousProjection;
  DMatrix4 blocksModelView; // GL modelview at the start of RenderBlocks
  int velocityVertexShader = 0, velocityFragmentShader = 0;
  int bloomWidth = 512, bloomHeight = 512;
  int bloomVertexShader = 0, bloomBrightShader = 0, bloomFilterShader = 0;
  DFBOTexture *bloomBright = nullptr;
  DFBOTexture *bloomBlur[3] = {nullptr, nullptr, nullptr};
  int bloomSplitShader = 0;            // optional: the blur along one axis
  DFBOTexture *bloomAlongX = nullptr; // first half of the first blur step
  bool BlurInTwoDraws(DFBOTexture *src);
  WorldAutoExposure *autoExposure = nullptr;
  void ReleaseFullscreenEffects();
  void LoadAutoExposure(QInfo *info, const char *prefix);
  WorldRenderStats *statistics = nullptr;
  int emptyFragmentShader = 0;
  int curDepthFrame = -1, smFrame = -1;
  const WorldRenderBlock *bonesSentFor = nullptr; // the block whose bones the program holds
  bool velocityProgramsTried = false;
  DCubeMap *cubeMaps[MAX_CUBE_MAPS] = {};
  int cubeMapCount = MAX_CUBE_MAPS;
  int cubeMapState[MAX_CUBE_MAPS] = {};
  DTexture *mirrorTexture = nullptr;
};

// The renderer library's start-up: every scene made from now on builds its
// renderer and shadow mapper; installs the 3D library's hooks too
// (kzmRenderInstall). A program calls it once when it starts.
void WorldRendererInstall();
