// What the scene needs of its renderer. The renderer lives in a library above
// this one: it derives from this class and installs a factory with
// WorldSceneSetRendererFactory when it starts; a scene made without a factory
// walks and collects but draws nothing.
#pragma once

class DCamera;
class DDistorter;
class DMasker;
class DPipe;
class QInfo;
class WorldScene;
struct WorldRenderBlock;

class WorldSceneRenderer {
public:
  virtual ~WorldSceneRenderer() = default;
  virtual void SetScene(WorldScene *scene) = 0;
  virtual void SetPipe(DPipe *pipe) = 0;
  virtual void CreateStatistics() = 0;
  virtual bool LoadSettings(QInfo *info, const char *prefix) = 0;
  virtual void ResetStatistics() = 0;
  virtual void SetCamera(DCamera *camera) = 0;
  virtual void SortBlocks(WorldRenderBlock *blocks, int count) = 0;
  virtual void RenderScene() = 0;
  virtual void ResetState() = 0;
  virtual void RenderBloomMap() = 0;
  virtual bool AccumulateFrame() = 0;
  virtual bool IsAutoExposureOn() = 0; // option and exposure object both present
  virtual void UpdateAutoExposure(float &exposure, float &luminance) = 0;
  virtual void CountFrame() = 0;
  virtual unsigned GetOptions() const = 0;
  // The motion blur's projector warp and mask, null without them.
  virtual DDistorter *GetDistorter() const = 0;
  virtual DMasker *GetMasker() const = 0;
};

typedef WorldSceneRenderer *(*WorldRendererFactory)();
void WorldSceneSetRendererFactory(WorldRendererFactory factory);
WorldRendererFactory WorldSceneGetRendererFactory();
