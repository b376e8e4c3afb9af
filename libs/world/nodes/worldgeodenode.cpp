/*
 * Turns one model into scene nodes. Load imports the model and its detail levels, falls back to a
 * stub cube if asked, and then builds either a single detail-level node or one child per geometry
 * object. MakeGeobNodes is the shared last step: the detail-level node calls it too, on fresh
 * nodes that do not own the model they show. A model is held either by references taken in Load or
 * by the ownership bit, and the destructor gives both up only after the children are gone.
 */
#include "world/nodes/worldgeodenode.h"

#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "vendax/core/log.h"
#include "world/nodes/worldgeobnode.h"
#include "world/nodes/worldlodnode.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenerenderer.h"

#include <cstdio>
#include <cstring>

WorldGeodeNode::WorldGeodeNode(WorldScene *s, const char *n) : WorldGraphicsNode(s, n, "geode") {
  flags_ |= HAS_BOUNDS;
}

WorldGeodeNode::~WorldGeodeNode() {
  // Children unlink themselves as they go; the LOD node owns its levels.
  while (WorldNode *c = firstChild_) {
    // Read before the delete, since c cannot be asked for its neighbour afterwards.
    WorldNode *following = c->GetNext();
    if (c == lodNode_) lodNode_ = nullptr;
    delete c;
    // A child of a torn-down scene does not unlink itself.
    if (firstChild_ == c) firstChild_ = following;
  }
  // Released after the children, whose geometry objects belong to these models.
  for (int &ref : modelRefs_) {
    if (ref) kzmGetGeodeManager()->Release(&ref);
    ref = 0;
  }
  if (ownsGeode_ & OWNS_GEODE) delete geode_;
}

bool WorldGeodeNode::Load(const char *path, const float *lodDistances, bool makeStubOnFailure) {
  // Without a scene this is false, which also keeps the detail branch below from using a null
  // scene_.
  bool lods = scene_ && (scene_->GetFlags() & WorldScene::LODS_ALLOWED);
  float distances[MAX_REFS] = {};
  // A caller that passes distances must supply all MAX_REFS entries, even for a model with fewer
  // levels.
  if (lodDistances)
    for (int i = 0; i < MAX_REFS; i++) distances[i] = lodDistances[i];
  bool ok = kzmImportLODs(path, archive_, distances, 99999.0f, modelRefs_, lods);
  geode_ = modelRefs_[0] ? kzmGetGeodeManager()->GetGeode(modelRefs_[0]) : nullptr;
  if (!geode_) {
    qwarn("WorldGeodeNode:Load(%s) can't import DOF", path);
    if (!makeStubOnFailure) return false;
    MakeStub();
    if (!geode_) return ok; // no stub either: the node stays empty
  }
  geode_->geodeFlags |= 0x4;
  WorldSceneRenderer *r = scene_ ? scene_->GetRenderer() : nullptr;
  if (r && (r->GetOptions() & WorldRenderer::VBO)) geode_->EnableVBO();
  // Needed in the detail branch, where MakeGeobNodes runs on the detail nodes and never fills this
  // node's own box.
  UpdateBoundingBox();
  if (lods && lodDistances && lodDistances[0] > 0) {
    lodNode_ = new WorldLODNode(scene_, "lod");
    scene_->AddNode(lodNode_, this);
    // The importer lists levels 1.. in the model; level 0 is the model itself.
    for (int i = 0; i < MAX_REFS; i++) {
      DGeode *level = i == 0 ? geode_ : geode_->lod[i];
      if (!level) break;
      lodNode_->AddGeode(level, lodDistances[i]);
    }
  } else {
    MakeGeobNodes(geode_, path);
  }
  return ok;
}

void WorldGeodeNode::MakeStub() {
  DGeodeBuilder builder;
  DGeodeBuilder::Geob *g = builder.MakeGeob();
  float corners[8][3];
  for (int i = 0; i < 8; i++) {
    // Bits 0, 1 and 2 of the index pick the sign of x, y and z: corner 5 (binary 101) is (-0.5,
    // 0.5, -0.5).
    corners[i][0] = (i & 1) ? -0.5f : 0.5f;
    corners[i][1] = (i & 2) ? -0.5f : 0.5f;
    corners[i][2] = (i & 4) ? -0.5f : 0.5f;
  }
  static const int tris[12][3] = {{0, 1, 3}, {0, 3, 2}, {5, 1, 0}, {0, 4, 5}, {0, 2, 6}, {0, 6, 4},
                                  {1, 5, 7}, {1, 7, 3}, {7, 5, 4}, {4, 6, 7}, {2, 3, 7}, {2, 7, 6}};
  for (const auto &t : tris) builder.AddTriangle(g, corners[t[0]], corners[t[1]], corners[t[2]]);
  DGeode *stub = builder.MakeStubGeode("mystub.dof", "data/images/mytexture.tga");
  if (!stub) {
    qwarn("WorldGeodeNode:MakeStub(); no geode created");
    return;
  }
  // Not shared through the model manager: the node deletes it.
  geode_ = stub;
  ownsGeode_ |= OWNS_GEODE;
}

void WorldGeodeNode::MakeGeobNodes(DGeode *g, const char *path) {
  // Must be worked out before the bit is cleared and geode_ replaced. Only a model that was
  // already ours stays owned; one passed in from elsewhere does not.
  bool keepOwned = (ownsGeode_ & OWNS_GEODE) && g == geode_;
  ownsGeode_ &= ~uint32_t(OWNS_GEODE);
  if (keepOwned) ownsGeode_ |= OWNS_GEODE; // the stub stays ours
  geode_ = g;
  int drawing = 0;
  for (int i = 0; i < g->GetGeobCount(); i++) {
    char name[512];
    snprintf(name, sizeof name, "%s/geob%d", path, i);
    auto *n = new WorldGeobNode(scene_, name);
    n->UseGeob(g->GetGeob(i));
    drawing += n->GetGeob() != nullptr;
    AddChild(n);
    n->PropagateFlags();
  }
  // Said once, here: an empty frame with no word is the hardest fault to find.
  if (g->GetGeobCount() == 0)
    qwarn("WorldGeodeNode: '%s' has no objects; it draws nothing", path);
  else if (drawing == 0)
    qwarn("WorldGeodeNode: none of the %d objects of '%s' has a material; it draws nothing",
          g->GetGeobCount(), path);
  UpdateBoundingBox();
}

void WorldGeodeNode::UpdateBoundingBox() {
  if (!geode_) return;
  geode_->GetBoundingBox(box_);
  for (WorldNode *c = firstChild_; c; c = c->GetNext()) {
    // The type name decides the cast, so these strings must match what GetTypeName returns in the
    // two node classes.
    if (strcmp(c->GetTypeName(), "geob") == 0) {
      static_cast<WorldGeobNode *>(c)->UpdateBoundingBox();
    } else if (strcmp(c->GetTypeName(), "lod") == 0) {
      auto *l = static_cast<WorldLODNode *>(c);
      // Detail nodes are not linked as children, so they are reached through the detail-level
      // node, each one refreshing its own box and children.
      for (int i = 0; i < l->GetDetailCount(); i++) l->GetDetailNode(i)->UpdateBoundingBox();
    }
  }
}
