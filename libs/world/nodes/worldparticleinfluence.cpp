/*
 * Applies gravity, wind and friction to an emitter's live particles by walking the live list and
 * editing pool entries in place. Gravity writes acceleration and friction scales velocity, while
 * wind shifts positions directly and so leaves no speed behind for friction to slow. The wind is
 * one process-wide atomic pointer shared by all wind influences.
 */
#include "world/nodes/worldparticleinfluence.h"

#include "kzm/math/worldwind.h"
#include "world/nodes/worldparticleemitter.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<WorldWind *> currentWind{nullptr};

} // namespace

void WorldSetCurrentWind(WorldWind *wind) { currentWind = wind; }

WorldWind *WorldGetCurrentWind() { return currentWind; }

WorldParticleInfluence::WorldParticleInfluence(float f) : factor_(f) {
  if (f == 0) throw ZeroInfluenceException();
}

void GravityInfluence::Apply(WorldParticleEmitter *e, float dt) {
  (void)dt;
  const float a = factor_ * -9.81f;
  WorldParticle *particles = e->GetParticles();
  const int *live = e->GetLiveList();
  for (int i = 0, n = e->GetLiveCount(); i < n; i++) particles[live[i]].acceleration.y = a;
}

void WindInfluence::Apply(WorldParticleEmitter *e, float dt) {
  // Read once, so the null test and the use see the same pointer even if another thread sets a new
  // wind in between.
  WorldWind *wind = currentWind;
  if (!wind) return;
  const DVector3 push = wind->GetCurrentDirection() * (factor_ * dt * wind->GetCurrentPower());
  WorldParticle *particles = e->GetParticles();
  const int *live = e->GetLiveList();
  for (int i = 0, n = e->GetLiveCount(); i < n; i++) particles[live[i]].position += push;
}

void AirFrictionInfluence::Apply(WorldParticleEmitter *e, float dt) {
  // With a factor of 0.5 and a dt of 0.1, k is -0.05 and a speed of 10 becomes 9.5.
  const float k = -factor_ * dt;
  WorldParticle *particles = e->GetParticles();
  const int *live = e->GetLiveList();
  for (int i = 0, n = e->GetLiveCount(); i < n; i++) {
    DVector3 &v = particles[live[i]].velocity;
    if (!(v.x * v.x + v.y * v.y + v.z * v.z > 0)) continue;
    scratch_.Set(v.x + v.x * k, v.y + v.y * k, v.z + v.z * k);
    if (std::fabs(scratch_.x) < 0.001f && std::fabs(scratch_.y) < 0.001f &&
        std::fabs(scratch_.z) < 0.001f)
      v.Set(0, 0, 0);
    else
      v = scratch_;
  }
}
