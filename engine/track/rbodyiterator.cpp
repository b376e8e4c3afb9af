/*
 * Steps through rigid bodies one call at a time, keeping its place in position and bodyIndex. Next
 * either follows the physics world's ids or hands over to NextOfObject, where position only marks
 * whether the walk has begun.
 */
#include "engine/track/rbodyiterator.h"

#include "engine/track/ranimated.h"
#include "vaska/rigid/prigidbody.h"

RBodyIterator::RBodyIterator(RAnimated *obj) : objectWalk(true), position(-1), object(obj) {}

PRigidBody *RBodyIterator::Next() {
  if (objectWalk) return body = NextOfObject();
  position = position == -2 ? PRigidBody::GetFirstID() : PRigidBody::GetNextID(position);
  return body = PRigidBody::FindByID(position);
}

PRigidBody *RBodyIterator::NextOfObject() {
  // Outside the object's bodies the counter tells the first call from the
  // one after the walk.
  if (bodyIndex == -1 && position++ != -1) {
    // Put back to 0 so that further calls never bring the counter round to -1, which would restart
    // the walk.
    position = 0;
    return nullptr;
  }
  if (!object) return nullptr;
  switch (object->GetType()) {
    case RAnimated::ONE_BODY:
      return static_cast<RAnimatedPhy *>(object)->body;
    case RAnimated::MAPPED_BODIES:
    case RAnimated::MAPPED_BODIES_2: {
      const auto *bones = static_cast<const RAnimatedAniPhyBone *>(object);
      while (++bodyIndex < bones->bindingCount)
        if (PRigidBody *found = bones->GetBody(bodyIndex)) return found;
      bodyIndex = -1;
      return nullptr;
    }
    default:
      return nullptr;
  }
}
