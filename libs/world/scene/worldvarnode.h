// Writes its value into the scene variable of its own name whenever the walk
// reaches it, so shaders see the value of the last such node walked.
#pragma once

#include "world/scene/worldnode.h"

class WorldVarNode : public WorldNode {
public:
  WorldVarNode(WorldScene *scene, const char *name);
  const char *GetTypeName() override { return "var"; }
  int Enter(WorldTraversal *t) override;
  int GetVarIndex() const { return varIndex_; }

  float value = 0;

private:
  qstring varName_;
  int varIndex_ = -1;
};
