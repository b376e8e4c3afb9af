// The car's body: the sprung mass as a rigid body of the physics world. It
// loads its mass, inertia, aerodynamics and collision shape from the car's
// settings, and every step gathers the forces on the car (tyres, springs,
// engine reaction, drag, wings) into the rigid body's sums, which the world
// integrates in its next update.
//
//   PreStep      sums cleared, slipstream zone moved to the body
//   CalcForces   gravity, drag with the neighbours' slipstream
//   ApplyForces  everything into the sums, at the points where it acts
//   EndStep      the step's contact marker cleared
#pragma once

#include "kzm/math/dbox.h"
#include "vaska/rigid/prigidbody.h"

class PDraftZone;
class PSystem;
class QInfo;
class RCar;
class RGenericModel;
class RModel;

class RBody : public PRigidBody {
public:
  enum { MAX_HOVER_WHEELS = 4, MAX_GENERIC = 50 };

  explicit RBody(RCar *car); // needs the engine's physics world
  ~RBody() override;
  bool Predicate1(void *) override { return true; }
  bool Predicate2(void *) override { return true; }

  bool Load(QInfo *info, const char *prefix); // null prefix: "body"
  bool Verify(const char *) { return true; }
  void DestroyModels();
  void ApplyDebugVelocity();
  void SyncMovables();

  void PreStep();
  void CalcForces();
  void ApplyForces();
  void EndStep();
  void UpdateGenericModels();
  void PostStep(); // the model set of the current camera
  void ScaleModels(float s);

  RCar *car;
  float mass = 750; // body.mass; the rigid body's mass is the car's total
  PSystem *aeroParams = nullptr;
  float boxSize[3] = {1, 0.4f, 3}; // width, height, length of the collision box
  float restitution = 1;
  DVector3 aeroCenter; // body axes: where the drag acts
  float cy = 0, cz = 0, cx = 0; // along body x (side), y (up), z (forward)
  float area = 0;               // frontal, m^2
  PDraftZone *draftZone = nullptr;
  DVector3 gravityForce; // world axes
  DVector3 aeroForce;    // body axes
  DVector3 hoverForce[MAX_HOVER_WHEELS];
  DVector3 hoverExtraForce;
  RModel *modelBody = nullptr;    // the exterior model, for its box and hull
  RModel *modelCollide = nullptr; // the collision hull's model, while in use
  RModel *modelIncar = nullptr;
  // Left (0) and right (1) lights.
  RModel *modelBraking[2] = {}, *modelLight[2] = {}, *modelReverse[2] = {}, *modelLightRoad[2] = {};
  RGenericModel *genericModel[MAX_GENERIC] = {};
  DBox *box = nullptr;            // collision box corners, body axes
};
