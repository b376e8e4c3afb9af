// Puts one DOF model into the scene graph: loading imports it (and its
// detail levels when the scene allows them) through the model manager and
// builds the children, one geob node per geometry object or one detail-level
// node. A missing file can leave a stub cube in its place.
#pragma once

#include "world/scene/worldnode.h"

class DGeode;
class QArchive;
class WorldLODNode;

class WorldGeodeNode : public WorldGraphicsNode {
public:
  enum { OWNS_GEODE = 0x1 };
  enum { MAX_REFS = 10 };

  WorldGeodeNode(WorldScene *scene, const char *name);
  ~WorldGeodeNode() override;
  const char *GetTypeName() override { return "geode"; }

  bool Load(const char *path, const float *lodDistances, bool makeStubOnFailure);
  void MakeStub();
  void MakeGeobNodes(DGeode *geode, const char *path);
  void UpdateBoundingBox();

  DGeode *GetGeode() const { return geode_; }
  // Hands over a model the node deletes with itself.
  void SetOwnedGeode(DGeode *g) {
    geode_ = g;
    ownsGeode_ |= OWNS_GEODE;
  }
  void SetArchive(QArchive *a) { archive_ = a; }
  WorldLODNode *GetLODNode() const { return lodNode_; }
  int GetModelRef(int i) const { return modelRefs_[i]; }

private:
  uint32_t ownsGeode_ = 0;
  int modelRefs_[MAX_REFS] = {};
  DGeode *geode_ = nullptr;
  QArchive *archive_ = nullptr;
  WorldLODNode *lodNode_ = nullptr;
};
