// The movable objects of a track (or of the editor's scene): a model with a
// dynamic transform that the movable-body list steps, resets, commands and
// debug-draws. Four kinds, by GetType:
//
//   0  RAnimatedVoid        the model only; stays where it is placed
//   1  RAnimatedPhy         one rigid body; the model follows it under gravity
//   2  RAnimatedAniPhyBone  a skinned model whose bones follow rigid bodies
//   3  RAnimatedAniPhyBone  switches between animation and bodies ("toggleanim")
//   4  RAnimatedAniPhyBone  only plays animations
//
// A car's movable parts are such objects too (RMovablePart, the side of them
// the car body uses).
#pragma once

#include "engine/car/rmovablepart.h"

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dquaternion.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class DAnimController;
class DAnimation;
class DBone;
class DSkeleton;
class DSkin;
class PRigidBody;
class QInfo;
class RCar;
class RModel;

class RAnimated : public RMovablePart {
public:
  enum {
    VOID = 0,
    ONE_BODY = 1,
    MAPPED_BODIES = 2,
    MAPPED_BODIES_2 = 3,
    ANIMATION_ONLY = 4
  }; // types
  enum {
    CENTRED = 0x1,         // the model was moved so that its box centre is the origin
    MODEL_NOT_OWNED = 0x2, // the model is someone else's
  };

  RAnimated() = default;
  ~RAnimated() override;

  virtual int GetType() const = 0;
  void Step(int *deltaMs) override { (void)deltaMs; }
  void PaintDebug(const uint8_t *rgb) override { (void)rgb; } // null: white
  virtual void Command(const char *text) { (void)text; }
  virtual void Reset(const DMatrix4 *parent);
  void PlaceModel(const DMatrix4 &parent) override { (void)parent; }
  virtual void SetModel(RModel *newModel, const DVector3 *newOffset);
  // "<prefix>.<name>.*": the dynamic pose, then the model (for the car, or
  // the track's when null).
  virtual bool Load(QInfo *info, const char *prefix, const char *objectName, RCar *car);

  RModel *GetPartModel() const override { return model; }
  void CreateJoints() override; // every body of the object (RBodyIterator) to its parent

  void UpdateTransform();
  DVector3 &GetOffset() { return offset; }
  DQuaternion &GetRotation() { return rotation; }
  // The model's transformation node's matrix, or null without a model.
  DMatrix4 *GetModelMatrix() const;

  int32_t group = -1;
  int32_t flags = 0;
  qstring name;
  RModel *model = nullptr;
  DVector3 centre;
  DVector3 offset;
  DQuaternion rotation;
  DMatrix4 transform;

protected:
  void DeleteModel();
  void PlaceAt(const DMatrix4 *parent); // the model node = parent x transform
};

class RAnimatedVoid : public RAnimated {
public:
  explicit RAnimatedVoid(const char *objectName) { name = objectName; }
  int GetType() const override { return VOID; }
};

// A prop on one rigid body, which it owns.
class RAnimatedPhy : public RAnimated {
public:
  explicit RAnimatedPhy(const char *objectName) { name = objectName; }
  ~RAnimatedPhy() override;
  int GetType() const override { return ONE_BODY; }
  void Step(int *deltaMs) override;
  void PaintDebug(const uint8_t *rgb) override;
  void Reset(const DMatrix4 *parent) override;

  PRigidBody *body = nullptr;
};

// A skinned model with up to 75 bones bound to owned rigid bodies, one
// binding a bone slot, that animates, follows its bodies, or switches
// between the two by its type.
class RAnimatedAniPhyBone : public RAnimated {
public:
  enum { MAX_BINDINGS = 75 };
  struct Binding {
    DBone *bone = nullptr;
    PRigidBody *body = nullptr;
  };

  RAnimatedAniPhyBone(int objectType, const char *objectName);
  ~RAnimatedAniPhyBone() override;
  int GetType() const override { return type; }
  void Step(int *deltaMs) override;
  void PaintDebug(const uint8_t *rgb) override;
  // "toggleanim" (type 3), "stop", "play <n>", "playloop <n>".
  void Command(const char *text) override;
  void Reset(const DMatrix4 *parent) override;
  void PlaceModel(const DMatrix4 &parent) override;
  void SetModel(RModel *newModel, const DVector3 *newOffset) override;
  bool Load(QInfo *info, const char *prefix, const char *objectName, RCar *car) override;

  bool AddRigidBody(PRigidBody *body, const char *boneName);
  PRigidBody *FindRigidBody(const char *boneName) const;
  bool RemoveRigidBody(const char *boneName);
  PRigidBody *GetBody(int n) const; // of the n-th occupied slot, in slot order
  void GetBodyName(qstring &out, int n) const;
  int FindSlotOfBody(const PRigidBody *body) const;
  PRigidBody *FindBodyById(int id) const;
  bool IsAnimating() const { return animationMode; }
  DAnimController *GetController() const { return controller; }
  // The bodies at their stored poses (moved by parent when given), still.
  void ResetBodies(const DMatrix4 *parent);
  // The bodies where the posed bones are.
  void BodiesFromBones();

  bool animationMode = true;
  int32_t bindingCount = 0;
  Binding *bindings[MAX_BINDINGS] = {};  // by bone index
  DAnimation *animations = nullptr;      // the model's
  DAnimController *controller = nullptr; // owned
  DSkeleton *skeleton = nullptr;         // the model's
  DSkin *skin = nullptr;                 // the model's
  int32_t type;
  int32_t lastEntered = -1, lastCompleted = -1;
  DVector3 rootOffset;

private:
  void AnimationStep(int ms);
  void PhysicsStep();
  void UpdateBone(DBone *bone);
  void PoseRelativeTo(DBone *bone, int boundSlot);
  void Toggle();
  void DefaultAnimation();
  void PlayCommand(const char *text, int from, int count);
  bool HasAnimationCommands() const {
    return type == ANIMATION_ONLY || (type == MAPPED_BODIES_2 && animationMode);
  }
};
