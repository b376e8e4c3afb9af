// Ball joints with an optional cone and twist limit.
#include "platform/newton/newtoninternal.h"

#include <algorithm>
#include <cmath>

namespace {

// Limits this wide are off: a plain ball joint serves.
constexpr float OPEN_LIMIT = float(M_PI) * 0.999f;

// The dynamics world holds a bare pointer, so the constraint has to leave it before the reset
// frees it. The world is reached through body0, which must still exist at this point.
void Remove(NewtonJoint *joint) {
  if (joint->constraint) joint->body0->world->dynamics->removeConstraint(joint->constraint.get());
  joint->constraint.reset();
}

void Add(NewtonJoint *joint) {
  // Joined bodies don't collide with each other.
  joint->body0->world->dynamics->addConstraint(joint->constraint.get(), true);
}

// Without a parent body the joint hangs on the world, whose frame is the identity, so world
// coordinates serve as parent coordinates unchanged.
btTransform ParentFrame(const NewtonJoint *joint) {
  return joint->body1 ? joint->body1->rb->getCenterOfMassTransform() : btTransform::getIdentity();
}

btRigidBody &ParentBody(const NewtonJoint *joint) {
  return joint->body1 ? *joint->body1->rb : btTypedConstraint::getFixedBody();
}

} // namespace

// The pivot comes in world coordinates and is turned into each body's own: with an unrotated child
// at (0, 2, 0) and a pivot at (0, 3, 0), the child's side is (0, 1, 0). A null parent ties the
// child to the world. The joint is entered in world->joints, where NewtonDestroyJoint looks for
// it.
NewtonJoint *NewtonConstraintCreateBall(NewtonWorld *world, const float *pivotPoint,
                                        NewtonBody *childBody, NewtonBody *parentBody) {
  if (!world || !childBody || childBody == parentBody) return nullptr;
  auto *joint = new NewtonJoint;
  joint->kind = NewtonJoint::BALL;
  joint->body0 = childBody;
  joint->body1 = parentBody;
  joint->pivot = btVector3(pivotPoint[0], pivotPoint[1], pivotPoint[2]);
  btVector3 inChild = childBody->rb->getCenterOfMassTransform().inverse() * joint->pivot;
  btVector3 inParent = ParentFrame(joint).inverse() * joint->pivot;
  joint->constraint = std::make_unique<btPoint2PointConstraint>(*childBody->rb, ParentBody(joint),
                                                                inChild, inParent);
  Add(joint);
  world->joints.push_back(joint);
  return joint;
}

void NewtonBallSetConeLimits(NewtonJoint *joint, const float *pin, float maxConeAngle,
                             float maxTwistAngle) {
  if (!joint || joint->kind != NewtonJoint::BALL) return;
  btVector3 axis(pin[0], pin[1], pin[2]);
  // The negated comparisons make a NaN limit count as open. Both limits must be open to drop the
  // cone: a cone of 0.5 with a twist of 10 still builds one, its twist clamped to pi.
  bool open = !(maxConeAngle < OPEN_LIMIT) && !(maxTwistAngle < OPEN_LIMIT);
  if (!(axis.length2() > 1e-12f) || !std::isfinite(axis.length2())) open = true;
  const btTransform child = joint->body0->rb->getCenterOfMassTransform();
  // The pivot where the joint holds it now.
  btVector3 pivot = joint->pivot;
  // The bodies may have moved since creation, so the pivot comes from the child's side of the live
  // constraint. This has to happen before Remove frees it.
  if (auto *ball = dynamic_cast<btPoint2PointConstraint *>(joint->constraint.get()))
    pivot = child * ball->getPivotInA();
  else if (auto *cone = dynamic_cast<btConeTwistConstraint *>(joint->constraint.get()))
    pivot = child * cone->getAFrame().getOrigin();
  Remove(joint);
  if (open) {
    joint->constraint = std::make_unique<btPoint2PointConstraint>(
        *joint->body0->rb, ParentBody(joint), child.inverse() * pivot,
        ParentFrame(joint).inverse() * pivot);
  } else {
    // The cone's axis is the frames' x axis.
    btVector3 x = axis.normalized(), y, z;
    btPlaneSpace1(x, y, z);
    // The constructor takes its values row by row, so this order puts x, y and z into the columns.
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    btTransform frame(basis, pivot);
    // Both frames come from the same world frame, so swing and twist are measured from the pose at
    // this call.
    auto cone = std::make_unique<btConeTwistConstraint>(*joint->body0->rb, ParentBody(joint),
                                                        child.inverse() * frame,
                                                        ParentFrame(joint).inverse() * frame);
    float swing = std::clamp(maxConeAngle, 0.0f, OPEN_LIMIT);
    float twist = std::clamp(maxTwistAngle, 0.0f, float(M_PI));
    cone->setLimit(swing, swing, twist);
    joint->constraint = std::move(cone);
  }
  Add(joint);
}

void NewtonDestroyJoint(NewtonWorld *world, NewtonJoint *joint) {
  // A joint already gone with one of its bodies is not touched again.
  if (!world || !joint ||
      std::find(world->joints.begin(), world->joints.end(), joint) == world->joints.end())
    return;
  Remove(joint);
  world->joints.erase(std::remove(world->joints.begin(), world->joints.end(), joint),
                      world->joints.end());
  delete joint;
}

void NewtonJointsOfBodyDestroy(NewtonWorld *world, NewtonBody *body) {
  std::vector<NewtonJoint *> doomed;
  // Collected first, since each destroy erases from world->joints and would upset a loop over it.
  for (NewtonJoint *j : world->joints)
    if (j->body0 == body || j->body1 == body) doomed.push_back(j);
  for (NewtonJoint *j : doomed) NewtonDestroyJoint(world, j);
}
