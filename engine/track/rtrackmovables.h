// Movable track objects as the geometry settings store them: each a tree of
// keys under a prefix ("objects.door"), loaded into the animated object of
// its type with its rigid bodies made and bound, and written back.
//
//   <p>.type       0 void (physics in the game), 1 one body, 2..4 skinned
//   <p>.file       the model; <p>.group the command group
//   <p>.rot_dyn.*, <p>.offset_dyn.*, <p>.trans_movable_to_zero  the pose
//   <p>.bonecount, <p>.bone<i>.bonename       the bone bodies (types 2, 3)
//   body keys: shape, rot_phys.*, offset_phys.*, size_phys.*, inertia.*,
//   mass, freeze, uniqueid, joint.{pivot.*, parentid, limitx, limity, dir}
#pragma once

class PRigidBody;
class QInfo;
class RAnimated;
class DGeode;

// The object under prefix, or null (reported). Body ids in the file are
// relative to idBase; owner is the car the object belongs to (null: the
// track's).
RAnimated *LoadMovableBody(const char *prefix, QInfo *info, int idBase = 0, void *owner = nullptr);

class RCar;
class RMovablePart;

class RTrackMovables {
public:
  // A car's movable part under path (RCTX->LoadMovablePart): the same
  // loader with the car as owner.
  static RMovablePart *LoadCarPart(const char *path, QInfo *info, int idBase, RCar *car);
  // A body from the keys under prefix (null for shape 3, or a hull without
  // geometry).
  static PRigidBody *LoadRigidBody(const char *prefix, const DGeode *geometry, QInfo *info);
  static void SaveObject(const char *prefix, RAnimated *object, QInfo *info);
  static void SaveRigidBody(const char *prefix, const PRigidBody *body, QInfo *info);

  // Of the load in progress.
  static int idBase;
  static void *owner;
  static const char *folder; // where a model is looked for first (null: none)
};
