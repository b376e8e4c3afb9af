/*
 * Finds the scene variable once, when the node is made, and writes to it by index on each Enter;
 * with an unknown name or no scene the index is negative and Enter writes nothing.
 */
#include "world/scene/worldvarnode.h"

#include "vendax/core/log.h"
#include "world/scene/worldscene.h"

WorldVarNode::WorldVarNode(WorldScene *s, const char *n) : WorldNode(s, n, "var") {
  varName_ = GetName();
  varIndex_ = s ? s->FindVar(varName_.GetCString()) : -1;
  if (varIndex_ < 0) qerr("WorldVarNode: param '%s' not found in scene", varName_.GetCString());
}

int WorldVarNode::Enter(WorldTraversal *t) {
  (void)t;
  if (varIndex_ >= 0) scene_->SetVarFloat(varIndex_, value);
  return 0;
}
