#include "world/nodes/worldlodnode.h"

#include "kzm/camera/dcamera.h"
#include "kzm/gl/dglobal.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/log.h"
#include "world/nodes/worldgeodenode.h"

#include <cstdio>

WorldLODNode::WorldLODNode(WorldScene *s, const char *n) : WorldNode(s, n, "lod") { kind |= KIND_DRAWABLE; }

WorldLODNode::~WorldLODNode() {
  firstChild = nullptr; // the detail nodes are not linked children
  for (int i = 0; i < detailCount; i++) delete detailNodes[i];
}

bool WorldLODNode::AddGeode(DGeode *geode, float distance) {
  if (detailCount == MAX_DETAIL) {
    qwarn("WorldLODNode:AddGeode(); max LOD models reached (%d)", int(MAX_DETAIL));
    return false;
  }
  char name[512];
  snprintf(name, sizeof name, "%s_lod%d", geode->GetName(), detailCount);
  auto *n = new WorldGeodeNode(scene, name);
  n->MakeGeobNodes(geode, name);
  switchDistances[detailCount] = distance;
  detailNodes[detailCount] = n;
  n->PropagateFlags();
  detailCount++;
  return true;
}

int WorldLODNode::Enter(WorldTraversal *t) {
  float d = parent && parent->HasBounds() ? static_cast<WorldGraphicsNode *>(parent)->GetDistance() : 0;
  float fov = t->camera ? t->camera->fov : 50;
  float lodFactor = kzmGetDGlobal()->lodFactor;
  firstChild = nullptr;
  for (int i = 0; i < detailCount; i++) {
    float threshold = float(float(lodFactor * switchDistances[i]) * 50 / fov);
    if (d < threshold) {
      firstChild = detailNodes[i];
      break;
    }
  }
  return 0;
}
