// A particle system: a fixed pool of particles (smoke, dust, sparks) spawned
// at world positions, moved, grown, faded and removed each post-update, and
// drawn as camera-facing textured quads by a vertex and fragment program.
// One emitter per section of the particle settings ("particles.ini").
//
// Spawn comes from the simulation (often the physics thread) while the main
// thread walks and paints: spawning, stepping and loading take the scene's
// physics lock, which the scene's walks and render hold themselves.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

#include <vector>

class DShader;
class DTexture;
class QInfo;
class WorldParticleInfluence;

struct WorldParticle {
  DVector3 position;
  DVector3 velocity;     // per second
  DVector3 acceleration; // per second^2; only gravity writes it
  DVector3 size;         // quad width, height, and a third grown alike
  float color[4];
  float life;     // seconds left
  float lifeSpan; // what the fade measures the life against
  float growth;   // added to each size per second
  float floor;    // dies below this height
};

class WorldParticleEmitter : public WorldGraphicsNode {
public:
  enum { MAX_PARTICLES = 65535, MAX_INFLUENCES = 10, BATCH_VERTICES = 16380 };
  enum { FADE_LINEAR = 0, FADE_NONE = 1 };
  using SpawnHook = void (*)(WorldParticleEmitter *emitter, const DVector3 &position,
                             const DVector3 *color, const DVector3 *velocity, int count);

  WorldParticleEmitter(WorldScene *scene, QInfo *settings, const char *section,
                       const char *shaderFolder);
  ~WorldParticleEmitter() override;
  const char *GetTypeName() override { return "particleSystem"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;
  int PostUpdate(float dt) override;

  void LoadSettings(QInfo *settings, const char *section, const char *shaderFolder);
  void Reload(QInfo *settings, const char *shaderFolder);
  void AddInfluence(QInfo *settings, const char *section, const char *name);
  // count < 0 is one spawn; each spawn makes the section's particles per
  // spawn, plus one.
  void Spawn(const DVector3 &position, const DVector3 *color, const DVector3 *velocity, int count);

  // Written by the callers just before they spawn.
  SpawnHook spawnHook = nullptr;
  float lifeScale = 1;
  float floor = -9999;
  DMatrix4 orientation;

  // The pool, for the influences: live particles are particles[live[0 .. n-1]].
  WorldParticle *GetParticles() { return particles_.data(); }
  const int *GetLiveList() const { return liveList_.data(); }
  int GetLiveCount() const { return liveCount_; }
  const WorldParticle &GetLiveParticle(int i) const {
    return particles_[size_t(liveList_[size_t(i)])];
  }
  int GetMax() const { return max_; }
  int GetInfluenceCount() const { return influenceCount_; }
  WorldParticleInfluence *GetInfluence(int i) const { return influences_[i]; }
  int GetFadeMode() const { return fadeMode_; }
  int GetParticlesPerSpawn() const { return particlesPerSpawn_; }
  int GetSpawnRateLimit() const { return spawnRateLimit_; }
  float GetSpawnTimer() const { return spawnTimer_; }
  bool TakesVelocity() const { return takesVelocity_; }
  bool TakesColor() const { return takesColor_; }
  DShader *GetShader() const { return shader_; }
  DTexture *GetTexture() const { return texture_; }
  // Particles the last paint wrote (those with an alpha above 0).
  int GetPaintedCount() const { return paintedCount_; }

private:
  WorldParticle *Take();
  void Remove(int i);
  void DeleteInfluences();
  void ReleaseTexture();
  void ReleasePrograms();
  void AllocatePool();

  std::vector<WorldParticle> particles_;
  std::vector<int> freeList_; // 0 .. max - live - 1 valid, the rest -1
  std::vector<int> liveList_; // 0 .. live - 1 valid
  int liveCount_ = 0;
  WorldParticleInfluence *influences_[MAX_INFLUENCES] = {};
  int influenceCount_ = 0;
  DTexture *texture_ = nullptr;
  int textureRef_ = 0;
  bool takesVelocity_ = false;
  bool takesColor_ = false;
  DVector3 startVelocity_;
  DVector3 startVelocityVariance_;
  float size_ = 0, sizeVariance_ = 0;
  float growth_ = 0, growthVariance_ = 0;
  float life_ = 0, lifeVariance_ = 0;
  float maxAlpha_ = 1;
  int max_ = 0;
  int fadeMode_ = FADE_LINEAR;
  int particlesPerSpawn_ = 1;
  int spawnRateLimit_ = -1;
  int vertexProgram_ = 0, fragmentProgram_ = 0;
  // Four vertices a particle.
  std::vector<float> positions_;  // x, y, z
  std::vector<float> colors_;     // r, g, b, alpha; when the program takes colour
  std::vector<float> corners_;    // u, v
  std::vector<float> sizes_;      // width, height
  std::vector<float> velocities_; // x, y, z; when the program takes velocity
  DShader *shader_;
  WorldGeometry geometry_;
  float spawnTimer_ = 0;
  int paintedCount_ = 0;
};
