// What acts on an emitter's live particles every update: gravity, wind and
// air friction, each scaled by its factor. A factor of 0 would do nothing, so
// making one throws ZeroInfluenceException; the emitter catches it and goes
// on without that influence.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>

class WorldParticleEmitter;
class WorldWind;

class ZeroInfluenceException {
public:
  const char *text = "Adding a Particle Influence with factor zero is redundant. Please remove!\n";
};

class WorldParticleInfluence {
public:
  explicit WorldParticleInfluence(float factor);
  virtual ~WorldParticleInfluence() = default;
  virtual void Apply(WorldParticleEmitter *emitter, float dt) = 0;
  float GetFactor() const { return factor_; }

protected:
  float factor_;
};

// Sets (does not add) the vertical acceleration to factor x -9.81.
class GravityInfluence : public WorldParticleInfluence {
public:
  explicit GravityInfluence(float factor) : WorldParticleInfluence(factor) {}
  void Apply(WorldParticleEmitter *emitter, float dt) override;
};

// Carries the particles along with the current wind, if there is one.
class WindInfluence : public WorldParticleInfluence {
public:
  explicit WindInfluence(float factor) : WorldParticleInfluence(factor) {}
  void Apply(WorldParticleEmitter *emitter, float dt) override;

private:
  uint32_t spare_ = 0;
};

// Slows the particles by factor x dt of their speed; a crawl becomes a stop.
class AirFrictionInfluence : public WorldParticleInfluence {
public:
  explicit AirFrictionInfluence(float factor) : WorldParticleInfluence(factor) {}
  void Apply(WorldParticleEmitter *emitter, float dt) override;

private:
  DVector3 scratch_;
};

// The process-wide wind the wind influence reads; the track's environment
// loader registers it (null: no wind).
void WorldSetCurrentWind(WorldWind *wind);
WorldWind *WorldGetCurrentWind();
