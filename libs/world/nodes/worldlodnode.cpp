/*
 * Chooses one detail model per walk by pointing firstChild_ at it, so the rest of the walk sees an
 * ordinary child. AddGeode wraps each model in a node that this class owns, and Enter takes the
 * first level whose distance limit is not yet reached.
 */
#include "world/nodes/worldlodnode.h"

#include "kzm/camera/dcamera.h"
#include "kzm/gl/dglobal.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/log.h"
#include "world/nodes/worldgeodenode.h"

#include <cstdio>

WorldLODNode::WorldLODNode(WorldScene *s, const char *n) : WorldNode(s, n, "lod") {
  kind_ |= KIND_DRAWABLE;
}

WorldLODNode::~WorldLODNode() {
  firstChild_ = nullptr; // the detail nodes are not linked children
  for (int i = 0; i < detailCount_; i++) delete detailNodes_[i];
}

bool WorldLODNode::AddGeode(DGeode *geode, float distance) {
  if (detailCount_ == MAX_DETAIL) {
    qwarn("WorldLODNode:AddGeode(); max LOD models reached (%d)", int(MAX_DETAIL));
    return false;
  }
  char name[512];
  snprintf(name, sizeof name, "%s_lod%d", geode->GetName(), detailCount_);
  auto *n = new WorldGeodeNode(scene_, name);
  n->MakeGeobNodes(geode, name);
  // Levels must be added nearest first, since Enter stops at the first match and nothing here
  // sorts them.
  switchDistances_[detailCount_] = distance;
  detailNodes_[detailCount_] = n;
  n->PropagateFlags();
  detailCount_++;
  return true;
}

int WorldLODNode::Enter(WorldTraversal *t) {
  float d = parent_ && parent_->HasBounds()
                ? static_cast<WorldGraphicsNode *>(parent_)->GetDistance()
                : 0;
  float fov = t->camera ? t->camera->fov : 50;
  float lodFactor = kzmGetDGlobal()->lodFactor;
  firstChild_ = nullptr;
  for (int i = 0; i < detailCount_; i++) {
    // A narrower view pushes the limits out: distance 100 with lodFactor 1 and fov 25 gives 100 *
    // 50 / 25 = 200. Past the last limit no child is set and nothing is drawn.
    float threshold = float(float(lodFactor * switchDistances_[i]) * 50 / fov);
    if (d < threshold) {
      firstChild_ = detailNodes_[i];
      break;
    }
  }
  return 0;
}
