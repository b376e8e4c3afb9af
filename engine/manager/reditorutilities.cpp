/*
 * Builds a small branch of the scene graph, a group with a gizmo in it, and moves the gizmo from
 * key presses.
 */
#include "engine/manager/reditorutilities.h"

#include "engine/manager/rgizmo.h"

#include "vendax/app/qevent.h"
#include "world/nodes/worldbillboardnode.h"
#include "world/scene/worldscene.h"

namespace {

// Combined with the digit in the case labels, so a digit without it falls through to the default
// and is left to other handlers.
constexpr int ALT = 0x80000;
constexpr float NUDGE = 0.1f;

} // namespace

REditorUtilities::REditorUtilities(WorldScene *scene) {
  group_ = new WorldGroupNode(scene, "editorUtilitiesGroup");
  group_->SetFlags(group_->GetFlags() | WorldNode::HAS_BOUNDS);
  // Comes after the flag change so that the new flags are the ones passed on.
  group_->PropagateFlags();
  scene->AddNode(group_, scene->GetRoot());
  gizmo_ = new RGizmo(scene, "gizmo");
  scene->AddNode(gizmo_, group_);
}

// The leaves first: a node outliving its parent would be left unlinked.
REditorUtilities::~REditorUtilities() {
  delete gizmo_;
  gizmo_ = nullptr;
  delete group_;
  group_ = nullptr;
}

bool REditorUtilities::HandleKey(const QEvent *e) {
  if (!e || e->type != QEVENT_KEY_PRESS || !gizmo_) return false;
  // A reference, so the nudges below move the gizmo itself.
  DVector3 &p = gizmo_->position;
  switch (e->key) {
    case ALT | '7':
      p.x += NUDGE;
      return true;
    case ALT | '1':
      p.x -= NUDGE;
      return true;
    case ALT | '8':
      p.y += NUDGE;
      return true;
    case ALT | '2':
      p.y -= NUDGE;
      return true;
    case ALT | '9':
      p.z += NUDGE;
      return true;
    case ALT | '3':
      p.z -= NUDGE;
      return true;
    default:
      return false;
  }
}
