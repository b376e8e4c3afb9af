// A point mass on a damped spring that chases a moving target: what a
// camera or a controller follows when it should lag smoothly rather than
// stick. The owner moves the target (SetTarget), steps the spring (Update)
// and reads `position`. A spring constant of 0 or a maximum distance of 0
// switches the spring off: the point then sits on the target.
//
//   RSMD eye(1, 20, 5);         // mass, k, damping; max distance 10
//   eye.Load(info, "camera.eye");
//   eye.SetTarget(pos, vel);    // each frame
//   eye.Update(dt);
#pragma once

#include "kzm/math/dvector3.h"

class QInfo;

class RSMD {
public:
  // The mass is taken as given: a spring built with mass 0 must stay off.
  RSMD(float mass, float k, float damping);

  // "%s.k" (0), "%s.mass" (1), "%s.damping" (10), "%s.maxdist" (10); a mass
  // below 0.00001 becomes 1 with a warning.
  void Load(QInfo *info, const char *prefix);
  void Save(QInfo *info, const char *prefix) const;

  void SetTarget(const float pos[3], const float vel[3]); // vel null: at rest
  void Reset(const float pos[3], const float vel[3]);     // on the target, moving with it
  void Update(float dt);
  float GetDistanceToTarget() const { return position.DistanceTo(target.position); }
  bool IsOff() const { return k == 0 || maxDistance == 0; }

  struct Target {
    DVector3 position, velocity;
    float spare[3] = {0, 0, 0};
  };

  float mass, k, damping;
  float maxDistance = 10;
  DVector3 position;
  Target target;
  DVector3 velocity;
  DVector3 force; // k x (target - position) of the last step
};
