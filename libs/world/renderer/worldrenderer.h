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
#include <memory>

class DCamera;
class DCubeMap;
class DGeob;
class DGPUShader;
class DTexture;
class DPipe;
class QInfo;
class DFBOTexture;
class WorldAutoExposure;
class WorldBlockSorter;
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
  // What the stencil pass does with the scene world's shadow volumes.
  enum {
    STENCIL_SHADOWS_OFF = 0,
    STENCIL_SHADOWS_ZPASS = 1, // side quads counted where they pass the depth test
    STENCIL_SHADOWS_ZFAIL = 2, // side quads and caps counted where they fail it
    STENCIL_SHADOWS_SOLID = 3, // the side quads drawn see-through, no counting
    STENCIL_SHADOWS_WIRE = 4,  // the volumes' outlines
    STENCIL_SHADOW_MODES = 5,
  };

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
  unsigned GetOptions() const override { return options_; }
  DDistorter *GetDistorter() const override;
  DMasker *GetMasker() const override;

  void SetOptions(unsigned o) { options_ = o; }
  void BloomSetup();
  DFBOTexture *GetBloomBright() const { return bloomBright_; }
  DFBOTexture *GetBloomBlur(int i) const { return i >= 0 && i < 3 ? bloomBlur_[i] : nullptr; }
  void SetBloomSize(int w, int h) { bloomWidth_ = w, bloomHeight_ = h; }
  // It measures the motion blur's scene target: asking for it makes that
  // target when the method has one and it is not made yet.
  WorldAutoExposure *GetAutoExposure();
  const char *GetFullscreenShaderFolder() const { return fullscreenShaderFolder_.GetCString(); }
  void SetInitState();
  void ResetTextureUnits();
  void StorePreviousMatrices();

  // Passes
  void RenderColourPass();
  void RenderDepthPass();
  void RenderShadowDepth();
  void RenderLights();
  void RenderVelocity();
  // After the colour and light passes; nothing in mode 0.
  void RenderShadowVolumes();
  void RenderBlocks(WorldRenderBlock *blocks, int count);

  // For nodes that draw with their own GL calls.
  void PrepareNodePaint(DShader *shader);
  void DrawCurrent();
  void SetGeometry(WorldRenderBlock *block);
  // The same straight from a geometry object, with no node behind it.
  void SetGeometryFromGeob(const DGeob *geob);
  // A program's standard parameters; a block without transform draws in world space.
  void SetShaderParameters(DShader *shader, DGPUShader *program, WorldRenderBlock *block);

  int GetStencilShadowMode() const { return stencilShadowMode_; }
  // Out of range gives mode 0.
  void SetStencilShadowMode(int mode);

  WorldScene *GetScene() const { return scene_; }
  DPipe *GetPipe() const override { return pipe_; }
  WorldRenderStats *GetStatistics() const { return statistics_; }
  const char *GetShaderFolder() const { return shaderFolder_.GetCString(); }
  void SetShaderFolder(const char *f) { shaderFolder_ = f; }
  void SetFullscreenShaderFolder(const char *f) { fullscreenShaderFolder_ = f; }
  WorldMotionBlur *GetMotionBlur() const { return motionBlur_; }
  float GetJitter(int i) const { return i >= 0 && i < MAX_JITTER ? jitter_[i] : 0; }
  int GetMaxLayers() const { return maxLayers_; }
  void SetMaxLayers(int n) { maxLayers_ = n; }
  const WorldGeometry &GetCurrent() const { return current_; }
  int GetPassMode() const { return passMode_; }
  // Cube map 0 is the track's environment map, 1 the sun map, 2 the
  // normalisation map; shader files name them "$cubemap0".."$cubemap2".
  DCubeMap *GetCubeMap(int i) const { return i >= 0 && i < MAX_CUBE_MAPS ? cubeMaps_[i] : nullptr; }
  int GetCubeMapCount() const { return cubeMapCount_; }
  // The engine's mirror texture for "$mirror" layers; the renderer does not own it.
  void SetMirrorTexture(DTexture *t) { mirrorTexture_ = t; }
  DTexture *GetMirrorTexture() const { return mirrorTexture_; }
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

  uint32_t options_ = PAINT_TRIANGLES | PREVIOUS_MATRICES | MATERIALS | ENVMAPS | VBO;
  int maxLayers_ = 100;
  WorldMotionBlur *motionBlur_ = nullptr;
  float jitter_[MAX_JITTER] = {};
  DCamera *camera_ = nullptr;
  WorldScene *scene_ = nullptr;
  int timeMilliseconds_ = 0;
  WorldGraphicsNode *currentNode_ = nullptr;
  WorldGeometry current_;
  DPipe *pipe_ = nullptr;
  int layersInPass_ = 0;
  int keptLayerUnits_ = 0; // units the run's block before left set up for its shader
  int passMode_ = PASS_COLOUR;
  WorldRenderLight currentLight_;
  qstring fullscreenShaderFolder_{"data/renderer/fullscreen_shaders"};
  qstring shaderFolder_{""};
  DMatrix4 identity_;
  DMatrix4 previousModelView_;
  DMatrix4 previousProjection_;
  DMatrix4 blocksModelView_; // GL modelview at the start of RenderBlocks
  int velocityVertexShader_ = 0, velocityFragmentShader_ = 0;
  int bloomWidth_ = 512, bloomHeight_ = 512;
  int bloomVertexShader_ = 0, bloomBrightShader_ = 0, bloomFilterShader_ = 0;
  DFBOTexture *bloomBright_ = nullptr;
  DFBOTexture *bloomBlur_[3] = {nullptr, nullptr, nullptr};
  int bloomSplitShader_ = 0;           // optional: the blur along one axis
  DFBOTexture *bloomAlongX_ = nullptr; // first half of the first blur step
  bool BlurInTwoDraws(DFBOTexture *src);
  WorldAutoExposure *autoExposure_ = nullptr;
  void ReleaseFullscreenEffects();
  void LoadAutoExposure(QInfo *info, const char *prefix);
  WorldRenderStats *statistics_ = nullptr;
  int emptyFragmentShader_ = 0;
  int curDepthFrame_ = -1, smFrame_ = -1;
  const WorldRenderBlock *bonesSentFor_ = nullptr; // the block whose bones the program holds
  std::unique_ptr<WorldBlockSorter> sorter_;
  // GL state outside the pipe that the block loop knows between draws; any
  // code it calls out to (a node's paint, a light's parameters) forgets it.
  bool arrayBufferZero_ = false; // GL_ARRAY_BUFFER holds 0
  bool colourWhite_ = false;     // the current colour is (1, 1, 1, 1)
  void ForgetLoopState() { arrayBufferZero_ = colourWhite_ = false; }
  bool velocityProgramsTried_ = false;
  DCubeMap *cubeMaps_[MAX_CUBE_MAPS] = {};
  int cubeMapCount_ = MAX_CUBE_MAPS;
  int cubeMapState_[MAX_CUBE_MAPS] = {};
  DTexture *mirrorTexture_ = nullptr;
  int stencilShadowMode_ = STENCIL_SHADOWS_OFF;
  bool toldNoStencil_ = false;
  void CountShadowVolumes(bool zFail);
  void DarkenCountedPixels();
};

// The renderer library's start-up: every scene made from now on builds its
// renderer and shadow mapper; installs the 3D library's hooks too
// (kzmRenderInstall). A program calls it once when it starts.
void WorldRendererInstall();
