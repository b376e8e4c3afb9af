#include "world/scene/worldvarnode.h"

#include "vendax/core/log.h"
#include "world/scene/worldscene.h"

WorldVarNode::WorldVarNode(WorldScene *s, const char *n) : WorldNode(s, n, "var") {
  varName = GetName();
  varIndex = s ? s->FindVar(varName.GetCString()) : -1;
  if (varIndex < 0) qerr("WorldVarNode: param '%s' not found in scene", varName.GetCString());
}

int WorldVarNode::Enter(WorldTraversal *t) {
  (void)t;
  if (varIndex >= 0) scene->SetVarFloat(varIndex, value);
  return 0;
}
