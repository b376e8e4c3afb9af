// The track's construction and teardown, and its table of nodes.
#include "engine/track/rtrackvrml.h"

#include "engine/track/rmovablebodylist.h"
#include "kzm/math/aabbtree.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/pnewtongeom.h"
#include "kzm/render/dworld.h"
#include "vendax/core/log.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldscene.h"

RTrackVRML::RTrackVRML() = default;

RTrackVRML::~RTrackVRML() {
  for (int32_t i = 0; i < nodeCount_; i++) DeleteNode(nodes_[i]);
  nodeCount_ = 0;
  delete trackBody_;
  delete collisionGeom_;
  delete surfaceTree_;
}

void RTrackVRML::SetScene(WorldScene *worldScene, const char *rendererShaderFolder) {
  scene_ = worldScene;
  shaderFolder_ = rendererShaderFolder ? rendererShaderFolder : "";
}

// The node's model leaves the shader library's list and its scene nodes the
// scene, so that nothing there points at a model the track let go of.
void RTrackVRML::DeleteNode(RTrackNode *node) {
  if (scene_) {
    if (node->model) scene_->GetWorld()->Remove(node->model);
    // A movable object's nodes are its model's: they go with the object.
    if (!node->movable) {
      delete node->sceneNode;
      delete node->parentNode;
    }
    scene_->MarkTreeChanged();
  }
  if (node->movable) GetMovables()->Remove(node->movable);
  delete node->motionPlugin;
  delete node;
}

bool RTrackVRML::CollisionOBB(void *, void *, void *) {
  qerr("RTrackVRML:CollisionOBB() is OBSOLETE; use AABBTree");
  return false;
}

bool RTrackVRML::AddNodes(const RTrackNode &tmpl) {
  DGeode *model = tmpl.model && tmpl.model->lod[0] ? tmpl.model->lod[0] : tmpl.model;
  if (nodeCount_ >= MAX_NODE) {
    qwarn("RTrackVRML:AddNodes(); out of nodes");
    return false;
  }
  // The list takes the movable object; a full list leaves it to the caller.
  if (tmpl.movable && !GetMovables()->Add(tmpl.movable)) return false;
  RTrackNode *node = new RTrackNode();
  node->flags = tmpl.flags;
  node->file = tmpl.file;
  node->name = tmpl.name;
  node->entry = tmpl.entry;
  node->sceneNode = tmpl.sceneNode;
  node->parentNode = tmpl.parentNode;
  node->movable = tmpl.movable;
  node->motionPlugin = tmpl.motionPlugin;
  node->model = model;
  if (model) {
    DBox box;
    model->GetBoundingBox(box);
    box.GetCenter(node->centre);
    DVector3 size;
    box.GetSize(size);
    node->radius = size.Length() * 0.5f;
    // The track's shaders set the colours and blending, not the materials.
    for (int32_t i = 0; i < model->GetMaterialCount(); i++)
      if (DMaterial *m = model->GetMaterial(i))
        m->flags |= DMaterial::KEEP_COLORS | DMaterial::KEEP_BLENDING;
    model->SetFlags(model->GetFlags() | DObject::NO_TRANSFORM | DObject::NO_CANVAS);
    if (scene_) scene_->GetWorld()->Add(model);
  }
  nodes_[nodeCount_++] = node;
  return true;
}

bool RTrackVRML::RemoveNode(int32_t i) {
  if (i < 0 || i >= nodeCount_) return false;
  if (!nodes_[i]->entry.IsEmpty()) removedEntries_.push_back(nodes_[i]->entry.GetCString());
  DeleteNode(nodes_[i]);
  for (int32_t k = i; k + 1 < nodeCount_; k++) nodes_[k] = nodes_[k + 1];
  nodes_[--nodeCount_] = nullptr;
  return true;
}

const char *RTrackVRML::GetFlagName(int32_t flag) {
  switch (flag) {
    case RTrackNode::SKY:
      return "Sky";
    case RTrackNode::COLLIDE:
      return "Collide";
    case RTrackNode::SURFACE:
      return "Surface";
    case RTrackNode::RELATIVE_POS:
      return "RelativePos";
    case RTrackNode::DECAL:
      return "Decal";
    case RTrackNode::RECEIVE_SHADOW:
      return "ReceiveShadow";
    case RTrackNode::RECEIVE_LIGHT:
      return "ReceiveLight";
    case RTrackNode::MOVABLE:
      return "Movable";
    default:
      return "F_???";
  }
}
