// Cascaded shadow maps: the scene's depth as seen along the light, one render
// target per profile split into up to four square tiles, each covering a
// region of its own size in front of the viewer. Profiles are named parameter
// sets from the settings; a camera picks one by its sm_profile.
#pragma once

#include "kzm/camera/dcamera.h"
#include "kzm/math/dmatrix4.h"
#include "vendax/core/qstring.h"
#include "world/scene/worldsceneshadowmapper.h"

#include <cstdint>

class DFBOTexture;
class DPipe;
class QInfo;
class WorldRenderer;
class WorldScene;

struct WorldShadowMapProfile {
  enum { DEBUG = 0x1, PARTIAL_REFRESH = 0x2 };
  qstring name;
  uint32_t flags = 0;
  int frameCounter = 0;
  uint16_t splits = 1;
  uint16_t mapSize = 1024;
  uint16_t renderOffsets[4] = {};
  uint16_t renderPeriods[4] = {2, 2, 2, 2};
  float splitDistances[4] = {0, 10, 20, 30};
  float splitCorrections[4] = {0.0001f, 0.0001f, 0.0001f, 0.0001f};
  float splitFovs[4] = {};
  DMatrix4 textureMatrices[4];
  DCamera splitCameras[4];
  DFBOTexture *map = nullptr;

  WorldShadowMapProfile() = default;
  ~WorldShadowMapProfile();
  WorldShadowMapProfile(const WorldShadowMapProfile &) = delete;
  WorldShadowMapProfile &operator=(const WorldShadowMapProfile &) = delete;
  int MapWidth() const { return ((splits > 1) + 1) * mapSize; }
  int MapHeight() const { return ((splits > 2) + 1) * mapSize; }
  int TileX(int k) const { return (k % 2) * mapSize; }
  int TileY(int k) const { return (k / 2) * mapSize; }
  // Whether split k renders this frame.
  bool IsDue(int k) const;
};

class WorldShadowMapper : public WorldSceneShadowMapper {
public:
  enum { ENABLED = 0x1, DEBUG = 0x2 };
  enum { MAX_PROFILES = 20 };

  WorldShadowMapper(WorldScene *scene, WorldRenderer *renderer);
  // The scene's factory: a mapper on the scene's renderer.
  static WorldSceneShadowMapper *Make(WorldScene *scene);
  ~WorldShadowMapper() override;
  WorldShadowMapper(const WorldShadowMapper &) = delete;
  WorldShadowMapper &operator=(const WorldShadowMapper &) = delete;

  // With the renderer's shader folder.
  void LoadSettings(QInfo *info, const char *prefix) override;
  void LoadSettings(QInfo *info, const char *prefix, const char *shaderFolder);
  void LoadProfiles(QInfo *info, const char *prefix);
  void DeleteProfiles();
  void GenerateBufferObjects(int index);
  void EnableProfile(int index);
  int FindProfile(const char *name) const;
  void Enable() { flags_ |= ENABLED; }
  void Disable() { flags_ &= ~uint32_t(ENABLED); }
  void UpdateSplitCameras();
  void Render() override;
  void BindShadowMap() override;
  void PaintDebug() override;
  int GetSplitCount() const override;
  const DMatrix4 *GetSplitTextureMatrices() const override;

  void SetCamera(DCamera *c) override { camera_ = c; }
  uint32_t GetFlags() const { return flags_; }
  int GetProfileCount() const { return profileCount_; }
  WorldShadowMapProfile *GetProfile(int i) const {
    return i >= 0 && i < profileCount_ ? profiles_[i] : nullptr;
  }
  WorldShadowMapProfile *GetCurrentProfile() const { return current_; }
  int GetDebugSize() const { return debugSize_; }
  // What the depth pass pushes every surface back by, so a lit surface
  // never shadows itself: glPolygonOffset's slope factor and units.
  float GetSlopeBias() const { return slopeBias_; }
  float GetDepthBias() const { return depthBias_; }
  // The light's heading and elevation (radians) from a direction.
  static void LightAngles(const float *d, float &heading, float &elevation);

private:
  uint32_t flags_ = 0;
  WorldRenderer *renderer_;
  WorldScene *scene_;
  int debugFragmentShader_ = 0, debugVertexShader_ = 0;
  DCamera *camera_ = nullptr;
  int profileCount_ = 0;
  WorldShadowMapProfile *profiles_[MAX_PROFILES] = {};
  WorldShadowMapProfile *current_ = nullptr;
  int debugSize_ = 128;
  float slopeBias_ = 2.0f, depthBias_ = 4.0f;
};
