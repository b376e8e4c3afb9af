// Holds up to ten detail models of one model and, on every walk, makes the
// one that suits the viewing distance (scaled by the camera's zoom) its only
// child. The detail models are never linked into the tree themselves.
#pragma once

#include "world/scene/worldnode.h"

class DGeode;
class WorldGeodeNode;

class WorldLODNode : public WorldNode {
public:
  enum { MAX_DETAIL = 10 };

  WorldLODNode(WorldScene *scene, const char *name);
  ~WorldLODNode() override;
  const char *GetTypeName() override { return "lod"; }
  int Enter(WorldTraversal *t) override;

  bool AddGeode(DGeode *geode, float distance);
  int GetDetailCount() const { return detailCount_; }
  WorldGeodeNode *GetDetailNode(int i) const {
    return i >= 0 && i < detailCount_ ? detailNodes_[i] : nullptr;
  }

private:
  float switchDistances_[MAX_DETAIL] = {};
  WorldGeodeNode *detailNodes_[MAX_DETAIL] = {};
  int detailCount_ = 0;
};
