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
//   PostStep     once a frame: the dented textures uploaded
//
// Movable parts ("graphics.movable.model<i>", at most 50 in a row) are
// loaded by the track's loader through RCTX's car makers (LoadMovablePart); the car
// places them with the body each frame and at a warp (SyncMovables) and
// steps them by the frame's elapsed time.
//
// Contacts (rbodycontact.cpp): the physics materials call ContactCallback
// from inside the world's update; the contact's damage goes to the car's
// chassis damage and, with texture damage on, a ray from the contact into
// the exterior model paints a dent into the damageable texture it hits.
// The pixels change on the stepping thread; only PostStep touches GL.
#pragma once

#include "kzm/math/dbox.h"
#include "vaska/rigid/prigidbody.h"

#include <cstdint>

class DGeode;
class DTexture;
struct DShaderLayer;
class PDraftZone;
class PSystem;
class QInfo;
class RCar;
struct RPhysMatContact;
class RGenericModel;
class RModel;
class RMovablePart;
class WorldTransformationNode;

class RBody : public PRigidBody {
public:
  enum { MAX_HOVER_WHEELS = 4, MAX_GENERIC = 50, MAX_MOVABLE = 50 };

  explicit RBody(RCar *car); // needs the engine's physics world
  ~RBody() override;
  bool Predicate1(void *) override { return true; }
  bool Predicate2(void *) override { return true; }

  bool Load(QInfo *info, const char *prefix); // null prefix: "body"
  bool Verify(const char *) { return true; }
  void DestroyModels();
  void ApplyDebugVelocity();
  void SyncMovables(); // the cached matrix from the world's, and every movable part placed with it

  void PreStep();
  void CalcForces();
  void CalcHoverForces(float g); // with the car's hover flag; applied by ApplyForces
  // The current GL matrix times the exterior model's placement: what is
  // drawn next sits in the car body's frame.
  void PaintSetup();
  void ApplyForces();
  void EndStep();
  void UpdateGenericModels();
  void PostStep(); // the model set of the current camera, the dents' uploads
  void ScaleModels(float s);

  // Contacts and texture damage
  enum { MAX_DAMAGED_TEXTURES = 16 };
  static void ContactCallback(int side, RPhysMatContact *contact, void *user);
  void OnContact(int side, RPhysMatContact *contact);
  // One impact of intensity w; origin and direction in body axes. True when
  // a dent was painted (or the texture marked with a radius of 0).
  bool DamageTexture(float w, const DVector3 &origin, const DVector3 &direction);

  RCar *car;
  float mass = 750; // body.mass; the rigid body's mass is the car's total
  PSystem *aeroParams = nullptr;
  float boxSize[3] = {1, 0.4f, 3}; // width, height, length of the collision box
  float restitution = 1;
  DVector3 aeroCenter;          // body axes: where the drag acts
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
  // The transformation nodes of the exterior, interior and lamp models
  // (null: not loaded), side by side: the frame shows, hides and places
  // them without reading each model's object.
  struct LampNodes {
    WorldTransformationNode *braking = nullptr, *light = nullptr, *reverse = nullptr,
                            *lightRoad = nullptr;
  };
  LampNodes lampNodes[2];
  WorldTransformationNode *bodyNode = nullptr, *incarNode = nullptr;
  RGenericModel *genericModel[MAX_GENERIC] = {};
  // Bit i: genericModel[i] has its model loaded. The frame places only
  // those; a car without generic parts reads none of its empty slots.
  uint64_t genericLoaded = 0;
  static_assert(MAX_GENERIC <= 64, "a bit of genericLoaded for each slot");
  RMovablePart *movable[MAX_MOVABLE] = {}; // owned; the first movableCount are used
  int movableCount = 0;
  DBox *box = nullptr; // collision box corners, body axes

  // Textures painted since the last upload (not owned) and the shader
  // layers they were found in, and the texture damage settings
  // (damage.chassis.texture_damage.*). A car of the same model loading
  // meanwhile gives the layer a new texture: the upload goes to what the
  // layer holds, never through the texture listed.
  DTexture *damagedTextures[MAX_DAMAGED_TEXTURES] = {};
  const DShaderLayer *damagedLayers[MAX_DAMAGED_TEXTURES] = {};
  int damagedTextureCount = 0;
  int damageRayLod = -1; // detail level the ray is tested against; -1: off
  float dentFactor = 0, dentLinearity = 0;
  float radiusFactor = 0;
  int radiusMin = 0;
  float uvRandomness = 0;

private:
  // Load's steps in their order; p is the body's section.
  void LoadMass(QInfo *info, const char *p);       // mass (at least 0.1) and inertia
  void LoadAero(QInfo *info);                      // aero.body and the draft zone
  void LoadShape(QInfo *info, const char *p);      // restitution, box, body model, collision shape
  void LoadPartModels(QInfo *info, const char *p); // lamps, cockpit and generic models
  void LoadMaterialGroup(QInfo *info, const char *prefix);
  void LoadMovables(QInfo *info);
  void LoadTextureDamage(QInfo *info);
  void UploadDamagedTextures(); // the only GL work: on the painting thread
};

// A debug box of the given size in the current GL frame, standing on z = 0
// and reaching to z = length, centred on x and y; its outline only when
// wire is set. Polygons are drawn filled again afterwards.
void vkPaintBox(float width, float height, float length, bool wire);
