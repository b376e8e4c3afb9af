/*
 * Multiplies a node's local transforms into the walk on the way down and restores the walk on the
 * way up. Enter saves the walk's transforms in the node itself, so a second Enter before the Leave
 * would overwrite them.
 */
#include "world/scene/worldtransformationnode.h"

WorldTransformationNode::WorldTransformationNode(WorldScene *s, const char *n)
    : WorldNode(s, n, "transformation") {
  flags_ |= POST_FRAME;
}

void WorldTransformationNode::SetPosition(const DVector3 &p) {
  local.SetIdentity();
  local.m[12] = p.x;
  local.m[13] = p.y;
  local.m[14] = p.z;
}

int WorldTransformationNode::Enter(WorldTraversal *t) {
  if (options & FOLLOW_EYE) SetPosition(t->eye);
  savedTransform_ = t->transform;
  t->transform.PostMultiply(local);
  savedPreviousTransform_ = t->previousTransform;
  t->previousTransform.PostMultiply(previousLocal);
  t->depth++;
  return 0;
}

int WorldTransformationNode::Leave(WorldTraversal *t) {
  t->transform = savedTransform_;
  t->previousTransform = savedPreviousTransform_;
  t->depth--;
  return 0;
}

int WorldTransformationNode::PostFrameEnter(WorldTraversal *t) {
  Enter(t);
  // Follows Enter, which still needs the old previousLocal for the walk's previous transform.
  previousLocal = local;
  return 0;
}

void WorldTransformationNode::PostFrameLeave(WorldTraversal *t) { Leave(t); }
