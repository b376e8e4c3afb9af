// What the scene and its renderer need of the shadow mapper. The mapper lives
// in the renderer's library above this one: it derives from this class and
// installs a factory with WorldSceneSetShadowMapperFactory (the renderer's
// install does both); a scene made without a factory has no shadow maps.
#pragma once

class DCamera;
class DMatrix4;
class QInfo;
class WorldScene;

class WorldSceneShadowMapper {
public:
  virtual ~WorldSceneShadowMapper() = default;
  // Reads the settings at prefix (the scene's prefix + ".shadowmapping");
  // the debug programs come from the renderer's shader folder.
  virtual void LoadSettings(QInfo *info, const char *prefix) = 0;
  virtual void SetCamera(DCamera *camera) = 0;
  // Renders the due tiles along the light; before the scene is drawn.
  virtual void Render() = 0;
  // The map as an overlay in the current 2-D projection.
  virtual void PaintDebug() = 0;
  // Binds the map on texture unit 7 for the colour pass; unit 0 is active after.
  virtual void BindShadowMap() = 0;
  // For the GPU programs: the current profile's split count (0 without a
  // profile or while disabled) and its four split texture matrices.
  virtual int GetSplitCount() const = 0;
  virtual const DMatrix4 *GetSplitTextureMatrices() const = 0;
};

typedef WorldSceneShadowMapper *(*WorldShadowMapperFactory)(WorldScene *scene);
void WorldSceneSetShadowMapperFactory(WorldShadowMapperFactory factory);
WorldShadowMapperFactory WorldSceneGetShadowMapperFactory();
