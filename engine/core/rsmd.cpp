#include "engine/core/rsmd.h"

#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <string>

namespace {

constexpr float MIN_MASS = 0.00001f;
// Farther than this many squared maximum distances the point gives up
// chasing and jumps onto the target.
constexpr float JUMP_FACTOR = 10.5f;
// Excesses this small are left alone, so the point doesn't jitter on the limit.
constexpr float MIN_EXCESS = 0.01f;

std::string Key(const char *prefix, const char *name) { return std::string(prefix) + "." + name; }

DVector3 Vec(const float v[3]) { return v ? DVector3(v[0], v[1], v[2]) : DVector3(0, 0, 0); }

} // namespace

RSMD::RSMD(float mass_, float k_, float damping_) : mass(mass_), k(k_), damping(damping_) {}

void RSMD::Load(QInfo *info, const char *prefix) {
  k = info->GetFloat(Key(prefix, "k").c_str(), 0);
  const std::string massKey = Key(prefix, "mass");
  mass = info->GetFloat(massKey.c_str(), 1);
  damping = info->GetFloat(Key(prefix, "damping").c_str(), 10);
  maxDistance = info->GetFloat(Key(prefix, "maxdist").c_str(), 10);
  if (mass < MIN_MASS) {
    qwarn("RSMD: mass can't be close to 0; boosted to 1 kg (%s)", massKey.c_str());
    mass = 1;
  }
}

void RSMD::Save(QInfo *info, const char *prefix) const {
  // Each as Load reads a missing one.
  info->SetFloatUnlessDefault(Key(prefix, "k").c_str(), k, 0);
  info->SetFloatUnlessDefault(Key(prefix, "mass").c_str(), mass, 1);
  info->SetFloatUnlessDefault(Key(prefix, "damping").c_str(), damping, 10);
  info->SetFloatUnlessDefault(Key(prefix, "maxdist").c_str(), maxDistance, 10);
}

void RSMD::SetTarget(const float pos[3], const float vel[3]) {
  target.position = Vec(pos);
  target.velocity = Vec(vel);
  if (!IsOff()) return;
  position = target.position;
  force.Set(0, 0, 0);
}

void RSMD::Reset(const float pos[3], const float vel[3]) {
  target.position = position = Vec(pos);
  target.velocity = velocity = Vec(vel);
  force.Set(0, 0, 0);
}

void RSMD::Update(float dt) {
  if (IsOff()) return;
  target.position += target.velocity * dt;
  force = (target.position - position) * k;
  const DVector3 dampingForce = (velocity - target.velocity) * damping;
  const DVector3 a = (force - dampingForce) * (1 / mass);
  // The position moves with the velocity of before the step.
  position += velocity * dt + a * (0.5f * dt * dt);
  velocity += a * dt;
  DVector3 offset = position - target.position;
  const float s = offset.LengthSquared(), m2 = maxDistance * maxDistance;
  if (s > JUMP_FACTOR * m2) {
    position = target.position;
  } else if (s > m2 && sqrtf(s) - maxDistance > MIN_EXCESS) {
    offset.SetLength(maxDistance);
    position = target.position + offset;
  }
}
