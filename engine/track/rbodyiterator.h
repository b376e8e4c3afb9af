// Walks rigid bodies: every body of the physics world by id, or the bodies
// of one movable object (its one body, or its bone-bound bodies in slot
// order). Next gives null at the end; an object walk stays ended, a world
// walk starts again on the call after its end.
#pragma once

#include <cstdint>

class PRigidBody;
class RAnimated;

class RBodyIterator {
public:
  RBodyIterator() = default;              // the world's bodies
  explicit RBodyIterator(RAnimated *obj); // obj's bodies, not owned
  PRigidBody *Next();

  bool objectWalk = false;
  int32_t position = -2;  // world: id last returned (-2 before the first); object: state counter
  int32_t bodyIndex = -1; // -1: not inside the object's bodies
  RAnimated *object = nullptr;
  PRigidBody *body = nullptr;

private:
  PRigidBody *NextOfObject();
};
