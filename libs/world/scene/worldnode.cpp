/*
 * Names scene-graph nodes, links them to parent, siblings and children, and takes them out again
 * on deletion. Construction leaves a node unlinked; WorldScene::AddNode or AddChild links it,
 * through setters that stop on a node already marked deleted. The destructor mends the tree, the
 * update list and the step list and raises the scene's rebuild flags, so the scene must still
 * exist or have cleared the node's scene pointer. Drawable nodes carry a kind bit that climbs to
 * their ancestors, and fill render blocks from the scene's pool.
 */
#include "world/scene/worldnode.h"
#include "kzm/model/dgeob.h"
#include "platform/gl/pgl.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "world/scene/worldrenderblock.h"
#include "world/scene/worldscene.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> nodeCounter{0};

// A write into a node that was destroyed would corrupt whatever now lives
// there: stop with a stack trace instead.
void Guard(const WorldNode *n) {
  if (n && (n->GetFlags() & WorldNode::DELETED))
    qfatal("Deleted WorldNode used! We will crash here to get a stacktrace.");
}
} // namespace

int WorldNode::GetNodeCounter() { return nodeCounter.load(); }

WorldNode::WorldNode(WorldScene *s, const char *n, const char *typeName) : scene_(s) {
  // The number is the counter's value before the increment, and named nodes use one up too: an
  // unnamed third node of type "Light" becomes "Light2".
  int count = nodeCounter.fetch_add(1);
  if (!n) {
    qerr("WorldNode ctor with _name=0");
    char buf[256];
    snprintf(buf, sizeof buf, "%s%d", typeName ? typeName : "", count);
    name_ = buf;
  } else {
    name_ = n;
  }
}

WorldNode::~WorldNode() {
  if (!scene_) {
    // With no scene the neighbours may be gone as well, so no link is followed and just the node's
    // own properties are freed.
    qerr("WorldNode dtor; scene graph was already deleted - delete node from the leaves up!");
    qfree(properties_);
    return;
  }
  // Children left behind become unlinked nodes rather than pointing at us.
  for (WorldNode *c = firstChild_; c;) {
    WorldNode *following = c->next_;
    Guard(c);
    c->parent_ = nullptr;
    c->next_ = nullptr;
    c->previous_ = nullptr;
    c = following;
  }
  firstChild_ = nullptr;
  if (parent_) {
    if (parent_->firstChild_ == this) parent_->SetFirstChild(next_);
  } else if (scene_->GetRoot() == this) {
    scene_->SetRoot(next_);
  }
  if (next_) next_->SetPrevious(previous_);
  if (previous_) previous_->SetNext(next_);
  if (updateNext_) updateNext_->SetUpdatePrevious(updatePrevious_);
  if (updatePrevious_) updatePrevious_->SetUpdateNext(updateNext_);
  // Out of the step's list at once: a step walking it may be past us.
  if (stepNext_) stepNext_->stepPrevious_ = stepPrevious_;
  if (stepPrevious_)
    stepPrevious_->stepNext_ = stepNext_;
  else if (scene_->stepHead_ == this)
    scene_->stepHead_ = stepNext_;
  stepNext_ = stepPrevious_ = nullptr;
  parent_ = next_ = previous_ = updateNext_ = updatePrevious_ = nullptr;
  flags_ |= DELETED;
  scene_->MarkTreeChanged();
  qfree(properties_);
}

int WorldNode::Update(float) {
  if (!stepIdle_) {
    stepIdle_ = true;
    // Only a flag is raised: the step may be walking its list right now, so nothing is unlinked
    // here.
    if (scene_) scene_->MarkStepListChanged();
  }
  return 0;
}

void WorldNode::ClearFlagsInTree(uint32_t mask) {
  // Starts at this node and goes on through its later siblings, so a call on a first child covers
  // that whole level and what lies below.
  for (WorldNode *n = this; n; n = n->next_) {
    n->flags_ &= ~mask;
    if (n->firstChild_) n->firstChild_->ClearFlagsInTree(mask);
  }
}

uint16_t WorldNode::PropagateFlags() {
  for (WorldNode *n = this; n; n = n->parent_) n->subtreeKinds_ |= kind_;
  return kind_;
}

void WorldNode::SetNoofProperties(int n) {
  if (properties_) {
    qerr("WorldNode:SetNoofProperties() already set before");
    // A table that is large enough stays with its values; a larger request replaces it without
    // copying: 4 after 6 keeps 6, 8 after 6 starts anew.
    if (propertyCount_ >= n) return;
    qfree(properties_);
    properties_ = nullptr;
    propertyCount_ = 0;
  }
  if (n <= 0) return;
  properties_ = static_cast<Property *>(qcalloc(sizeof(Property) * size_t(n)));
  if (properties_) propertyCount_ = n;
}

void WorldNode::DefineProperty(int n, int a, int b, int c) {
  if (n < 0 || n >= propertyCount_) {
    qwarn("WorldNode:DefineProperty(); n (%d) out of range 0..%d", n, propertyCount_ - 1);
    return;
  }
  // The last argument goes first: (0, 1, 2, 3) stores 3, 1, 2 in property 0.
  properties_[n].words[0] = c;
  properties_[n].words[1] = a;
  properties_[n].words[2] = b;
}

void WorldNode::SetParent(WorldNode *n) {
  Guard(this);
  parent_ = n;
}
void WorldNode::SetNext(WorldNode *n) {
  Guard(this);
  next_ = n;
}
void WorldNode::SetPrevious(WorldNode *n) {
  Guard(this);
  previous_ = n;
}
void WorldNode::SetFirstChild(WorldNode *n) {
  Guard(this);
  firstChild_ = n;
}
void WorldNode::SetUpdateNext(WorldNode *n) {
  Guard(this);
  updateNext_ = n;
}
void WorldNode::SetUpdatePrevious(WorldNode *n) {
  Guard(this);
  updatePrevious_ = n;
}

// Prepends, so the newest child comes first. Unlike WorldScene::AddNode it neither passes kinds up
// nor asks for list rebuilds.
void WorldNode::AddChild(WorldNode *child) {
  child->SetNext(firstChild_);
  child->SetPrevious(nullptr);
  if (firstChild_) firstChild_->SetPrevious(child);
  SetFirstChild(child);
  child->SetParent(this);
}

WorldGraphicsNode::WorldGraphicsNode(WorldScene *s, const char *n, const char *typeName)
    : WorldNode(s, n, typeName) {
  kind_ = KIND_DRAWABLE;
}

WorldRenderBlock *WorldGraphicsNode::ReserveRenderBlock() {
  WorldRenderBlock *b = scene_->ReserveRenderBlock();
  // The scene leaves the slot's shader as it was, so the caller has to set it along with the
  // geometry.
  b->node = this;
  b->geometry = nullptr;
  return b;
}

void WorldGeometryFromGeob(const DGeob *geob, WorldGeometry &g) {
  g.primitiveMode =
      (geob->flags & DGeob::VBO_ADJACENCY) ? GL_TRIANGLES_ADJACENCY_EXT : GL_TRIANGLES;
  g.indexCount = geob->GetIndexCount();
  // Points into the geob's own arrays, here and below, without copying: valid while it lives and
  // its arrays are not resized. An empty array gives null.
  g.indices = geob->indices.empty() ? nullptr : geob->indices.data();
  g.vertexCount = geob->GetVertexCount();
  auto data = [](const DFloatArray &a) { return a.empty() ? nullptr : a.data(); };
  g.positions = data(geob->positions);
  g.normals = data(geob->normals);
  g.texCoords = data(geob->texCoords);
  g.colors = data(geob->colors);
  g.tangents = data(geob->tangents);
  g.positionBuffer = geob->GetBuffer(DGeob::BUFFER_POSITIONS);
  g.indexBuffer = geob->GetBuffer(DGeob::BUFFER_INDICES);
  g.normalBuffer = geob->GetBuffer(DGeob::BUFFER_NORMALS);
  g.texCoordBuffer = geob->GetBuffer(DGeob::BUFFER_TEXCOORDS);
  g.colorBuffer = geob->GetBuffer(DGeob::BUFFER_COLORS);
  g.tangentBuffer = geob->GetBuffer(DGeob::BUFFER_TANGENTS);
}
