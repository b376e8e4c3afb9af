// Rain and snow around the viewer: GPU particles in up to 20 boxes of 20
// units that wrap around the eye (method 1), or scrolling streak layers in
// front of the camera (method 0). The amount (0..1) says how many boxes draw.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

#include <cstdint>

class DShader;
class DTexture;
class QInfo;
class QTimer;

class WorldRainNode : public WorldGraphicsNode {
public:
  enum { MAX_TEXTURES = 5, BOXES = 20, MAX_PARTICLES_PER_BOX = 10900 };
  enum { RAIN = 0, SNOW = 1 };
  enum { STREAKS = 0, PARTICLES = 1 };
  enum { REVERSED = 0x1 }; // options
  struct RainBox {
    float x = 0, y = 0, z = 0;
    float speed = 1;
  };
  // How much of the box list the amount covers.
  struct ActiveBoxes {
    int count;
    float lastAlpha; // alpha factor of the last box
  };

  WorldRainNode(WorldScene *scene, const char *name);
  ~WorldRainNode() override;
  const char *GetTypeName() override { return "rain"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;
  int Update(float dt) override;

  void AddTexture(DTexture *texture);
  void SetStreakQ(float q0, float q1) { streakQ0_ = q0, streakQ1_ = q1; }
  void SetRain(float amount);
  void SetSnow(float amount);
  void LoadSettings(QInfo *settings, const char *prefix, const char *programFolder);
  void CreateParticles(const char *programFolder);

  static ActiveBoxes GetActiveBoxes(float amount);
  // The particle alpha's fade for an eye that moved this far since the last
  // paint (60 paints a second): 0 up to 10 units a second, 0.5 from 30 on.
  static float SpeedFade(float moved);

  int GetMethod() const { return method_; }
  void SetMethod(int m) { method_ = m; }
  int GetType() const { return type_; }
  float GetAmount() const { return amount_; }
  int GetParticlesPerBox() const { return particlesPerBox_; }
  const RainBox &GetBox(int i) const { return boxes_[i]; }
  RainBox &Box(int i) { return boxes_[i]; }
  const DVector3 &GetVelocity() const { return velocity_; }
  float GetAlphaBase() const { return alphaBase_; }
  float GetSizeX() const { return sizeX_; }
  float GetSizeY() const { return sizeY_; }
  int GetTextureCount() const { return textureCount_; }
  bool HasBuffers() const { return vertexBuffer_ && texcoordBuffer_ && indexBuffer_; }
  DShader *GetShader() const { return shader_; }

private:
  void SetPrecipitation(int type, float amount, float alpha, float fall, float width, float length);
  void PaintParticles(WorldRenderer *r);
  void PaintStreaks(WorldRenderer *r);

  DShader *shader_;
  WorldGeometry geometry_;
  DTexture *textures_[MAX_TEXTURES] = {};
  int32_t textureCount_ = 0;
  int32_t method_ = PARTICLES;
  uint32_t options_ = 0;
  int32_t type_ = RAIN;
  uint32_t vertexBuffer_ = 0, texcoordBuffer_ = 0, indexBuffer_ = 0;
  QTimer *timer_;
  float amount_ = 1.0f;
  float streakQ0_ = 1.0f, streakQ1_ = 1.0f;
  int32_t particlesPerBox_ = 10000;
  RainBox boxes_[BOXES];
  DVector3 velocity_{0, 8.5f, 0};
  int snowflakeTexture_ = 0;
  int vertexProgram_ = 0, fragmentProgram_ = 0;
  float alphaBase_ = 0.1f;
  float sizeX_ = 0.02f;
  float sizeY_ = 0.15f;
  DMatrix4 previousViewProjection_;
};
