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
  using SpawnHook = void (*)(WorldParticleEmitter *emitter, const DVector3 &position, const DVector3 *color,
                             const DVector3 *velocity, int count);

  WorldParticleEmitter(WorldScene *scene, QInfo *settings, const char *section, const char *shaderFolder);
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
  WorldParticle *GetParticles() { return particles.data(); }
  const int *GetLiveList() const { return liveList.data(); }
  int GetLiveCount() const { return liveCount; }
  const WorldParticle &GetLiveParticle(int i) const { return particles[size_t(liveList[size_t(i)])]; }
  int GetMax() const { return max; }
  int GetInfluenceCount() const { return influenceCount; }
  WorldParticleInfluence *GetInfluence(int i) const { return influences[i]; }
  int GetFadeMode() const { return fadeMode; }
  int GetParticlesPerSpawn() const { return particlesPerSpawn; }
  int GetSpawnRateLimit() const { return spawnRateLimit; }
  float GetSpawnTimer() const { return spawnTimer; }
  bool TakesVelocity() const { return takesVelocity; }
  bool TakesColor() const { return takesColor; }
  DShader *GetShader() const { return shader; }
  DTexture *GetTexture() const { return texture; }
  // Particles the last paint wrote (those with an alpha above 0).
  int GetPaintedCount() const { return paintedCount; }

private:
  WorldParticle *Take();
  void Remove(int i);
  void DeleteInfluences();
  void ReleaseTexture();
  void ReleasePrograms();
  void AllocatePool();

  std::vector<WorldParticle> particles;
  std::vector<int> freeList; // 0 .. max - live - 1 valid, the rest -1
  std::vector<int> liveList; // 0 .. live - 1 valid
  int liveCount = 0;
  WorldParticleInfluence *influences[MAX_INFLUENCES] = {};
  int influenceCount = 0;
  DTexture *texture = nullptr;
  int textureRef = 0;
  bool takesVelocity = false;
  bool takesColor = false;
  DVector3 startVelocity;
  DVector3 startVelocityVariance;
  float size = 0, sizeVariance = 0;
  float growth = 0, growthVariance = 0;
  float life = 0, lifeVariance = 0;
  float maxAlpha = 1;
  int max = 0;
  int fadeMode = FADE_LINEAR;
  int particlesPerSpawn = 1;
  int spawnRateLimit = -1;
  int vertexProgram = 0, fragmentProgram = 0;
  // Four vertices a particle.
  std::vector<float> positions;  // x, y, z
  std::vector<float> colors;     // r, g, b, alpha; when the program takes colour
  std::vector<float> corners;    // u, v
  std::vector<float> sizes;      // width, height
  std::vector<float> velocities; // x, y, z; when the program takes velocity
  DShader *shader;
  WorldGeometry geometry;
  float spawnTimer = 0;
  int paintedCount = 0;
};
