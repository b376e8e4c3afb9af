// The track's movables (found by name, sent commands, their physics
// bodies) and the scene graph's nodes (found by name, hidden and shown).
#include "engine/scripting/rscriptfnsupport.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/track/ranimated.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrack.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"

namespace rsfn::movable {

// No track, no list or no match still pushes a handle, a null one, so the script goes on; false is
// kept for an argument that can't be popped. The track goes in as the handle's owner.
bool FnFindMovable(QScriptStack *s, void *c) {
  qstring name;
  if (!PopText(s, name)) return false;
  RTrack *track = Track();
  RMovableBodyList *list = track ? track->GetMovables() : nullptr;
  RAnimated *found = list ? list->Get(list->FindByName(name)) : nullptr;
  return PushHandle(s, c, RSCRIPT_RMOVABLE, found, track);
}

// The text was pushed last, so it comes off before the movable. A command to a null movable is
// dropped, and the script runs on.
bool FnCommand(QScriptStack *s, void *c) {
  qstring text;
  RAnimated *movable;
  if (!PopText(s, text) || !PopHandle(s, c, RSCRIPT_RMOVABLE, movable)) return false;
  if (movable) movable->Command(text.GetCString());
  return true;
}

// Type 1 has its one body; types 2 and 3 the bodies bound to their bones;
// the others none.
int32_t BodyCount(RAnimated *m) {
  // Zero for null lets FnBody use its range test without a case of its own.
  if (!m) return 0;
  if (m->GetType() == RAnimated::ONE_BODY) return 1;
  if (m->GetType() == RAnimated::MAPPED_BODIES || m->GetType() == RAnimated::MAPPED_BODIES_2)
    return static_cast<RAnimatedAniPhyBone *>(m)->bindingCount;
  return 0;
}

bool FnBodyCount(QScriptStack *s, void *c) {
  RAnimated *movable;
  if (!PopHandle(s, c, RSCRIPT_RMOVABLE, movable)) return false;
  return PushInt(s, BodyCount(movable));
}

bool FnBody(QScriptStack *s, void *c) {
  int32_t i;
  RAnimated *movable;
  if (!PopInt(s, i) || !PopHandle(s, c, RSCRIPT_RMOVABLE, movable)) return false;
  PRigidBody *body = nullptr;
  // BodyCount is the guard for both casts: it is above 0 for just the three types handled here.
  // With ONE_BODY only i = 0 passes; with three bindings 0 to 2 do, and 3 or -1 leaves the body
  // null.
  if (movable && i >= 0 && i < BodyCount(movable))
    body = movable->GetType() == RAnimated::ONE_BODY
               ? static_cast<RAnimatedPhy *>(movable)->body
               : static_cast<RAnimatedAniPhyBone *>(movable)->GetBody(i);
  return PushHandle(s, c, RSCRIPT_PBODY, body, body ? BodyOwner(body) : nullptr);
}

bool FnFindNode(QScriptStack *s, void *c) {
  qstring name;
  if (!PopText(s, name)) return false;
  WorldNode *node = RCTX->scene ? RCTX->scene->FindNode(name.GetCString()) : nullptr;
  return PushHandle(s, c, RSCRIPT_RNODE, node, node ? NodeOwner(node) : nullptr);
}

// The template argument makes two plain functions of one body, so hide and show each get a table
// row. A null node changes nothing and is no error.
template <bool VISIBLE> bool FnShowNode(QScriptStack *s, void *c) {
  WorldNode *node;
  if (!PopHandle(s, c, RSCRIPT_RNODE, node)) return false;
  if (node) {
    if (VISIBLE)
      node->Show();
    else
      node->Hide();
  }
  return true;
}

const RScriptCallbackRow MOVABLE_CALLBACKS[] = {
    {2001, &FnFindMovable},
    {2002, &FnCommand},
    {2003, &FnBodyCount},
    {2004, &FnBody},
};

const RScriptCallbackRow NODE_CALLBACKS[] = {
    {4001, &FnFindNode},
    {4002, &FnShowNode<false>},
    {4003, &FnShowNode<true>},
};

} // namespace rsfn::movable

// The count follows from the array's size, so a new row needs no other change here. The rows are
// static: the caller must not free them.
const RScriptCallbackRow *vkMovableScriptCallbacks(int *count) {
  *count =
      int(sizeof rsfn::movable::MOVABLE_CALLBACKS / sizeof rsfn::movable::MOVABLE_CALLBACKS[0]);
  return rsfn::movable::MOVABLE_CALLBACKS;
}

const RScriptCallbackRow *vkNodeScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::movable::NODE_CALLBACKS / sizeof rsfn::movable::NODE_CALLBACKS[0]);
  return rsfn::movable::NODE_CALLBACKS;
}
