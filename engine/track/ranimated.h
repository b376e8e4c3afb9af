// The movable objects of a track: the base the movable-body list steps,
// resets and commands, and the two kinds that ride on rigid bodies (one
// body, or bodies bound to a skinned model's bones).
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class DBone;
class PRigidBody;

// What the list needs of a movable object; the animated objects derive from it.
class RAnimated {
public:
  enum { ONE_BODY = 1, MAPPED_BODIES = 2, MAPPED_BODIES_2 = 3 }; // types
  virtual ~RAnimated() = default;
  virtual int GetType() const { return 0; }
  virtual void Step(int *deltaMs) { (void)deltaMs; }
  virtual void PaintDebug(int flags) { (void)flags; }
  virtual void Command(const char *text) { (void)text; }
  virtual void Reset(int flags) { (void)flags; }

  int32_t group = 0;
  qstring name;
};

// A prop on one rigid body, which it owns.
class RAnimatedPhy : public RAnimated {
public:
  explicit RAnimatedPhy(const char *objectName) { name = objectName; }
  ~RAnimatedPhy() override;
  RAnimatedPhy(const RAnimatedPhy &) = delete;
  RAnimatedPhy &operator=(const RAnimatedPhy &) = delete;
  int GetType() const override { return ONE_BODY; }

  PRigidBody *body = nullptr;
};

// A skinned model whose bones are bound to rigid bodies, one binding per
// bone slot; it owns the bindings and their bodies.
class RAnimatedAniPhyBone : public RAnimated {
public:
  enum { MAX_BINDINGS = 75 };
  struct Binding {
    DBone *bone = nullptr;
    PRigidBody *body = nullptr;
  };

  RAnimatedAniPhyBone(int objectType, const char *objectName) : type(objectType) {
    name = objectName;
  }
  ~RAnimatedAniPhyBone() override;
  RAnimatedAniPhyBone(const RAnimatedAniPhyBone &) = delete;
  RAnimatedAniPhyBone &operator=(const RAnimatedAniPhyBone &) = delete;
  int GetType() const override { return type; }
  PRigidBody *GetBody(int n) const; // of the n-th occupied slot, in slot order

  int32_t bindingCount = 0;
  Binding *bindings[MAX_BINDINGS] = {}; // by bone index
  int32_t type;
};
