// A node that moves its subtree: its local transform is multiplied into the
// walk's transform while the walk is below it. Post-frame node: after each
// frame it remembers this frame's transform as the previous one.
#pragma once

#include "world/scene/worldnode.h"

class WorldTransformationNode : public WorldNode {
public:
  enum { FOLLOW_EYE = 0x1 }; // options

  WorldTransformationNode(WorldScene *scene, const char *name);
  const char *GetTypeName() override { return "transformation"; }
  int Enter(WorldTraversal *t) override;
  int Leave(WorldTraversal *t) override;
  int PostFrameEnter(WorldTraversal *t) override;
  void PostFrameLeave(WorldTraversal *t) override;

  void SetPosition(const DVector3 &p);

  uint32_t options = 0;
  // On a cache line of its own: the frames' writes of moving nodes touch
  // one line, not the two a matrix across a boundary takes.
  alignas(64) DMatrix4 local;
  DMatrix4 previousLocal;

private:
  DMatrix4 savedTransform_;
  DMatrix4 savedPreviousTransform_;
};
