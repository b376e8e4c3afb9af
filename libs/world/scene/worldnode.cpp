#include "world/scene/worldnode.h"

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

WorldNode::WorldNode(WorldScene *s, const char *n, const char *typeName) : scene(s) {
  int count = nodeCounter.fetch_add(1);
  if (!n) {
    qerr("WorldNode ctor with _name=0");
    char buf[256];
    snprintf(buf, sizeof buf, "%s%d", typeName ? typeName : "", count);
    name = buf;
  } else {
    name = n;
  }
}

WorldNode::~WorldNode() {
  if (!scene) {
    qerr("WorldNode dtor; scene graph was already deleted - delete node from the leaves up!");
    qfree(properties);
    return;
  }
  // Children left behind become unlinked nodes rather than pointing at us.
  for (WorldNode *c = firstChild; c;) {
    WorldNode *following = c->next;
    Guard(c);
    c->parent = nullptr;
    c->next = nullptr;
    c->previous = nullptr;
    c = following;
  }
  firstChild = nullptr;
  if (parent) {
    if (parent->firstChild == this) parent->SetFirstChild(next);
  } else if (scene->GetRoot() == this) {
    scene->SetRoot(next);
  }
  if (next) next->SetPrevious(previous);
  if (previous) previous->SetNext(next);
  if (updateNext) updateNext->SetUpdatePrevious(updatePrevious);
  if (updatePrevious) updatePrevious->SetUpdateNext(updateNext);
  parent = next = previous = updateNext = updatePrevious = nullptr;
  flags |= DELETED;
  scene->MarkTreeChanged();
  qfree(properties);
}

void WorldNode::ClearFlagsInTree(uint32_t mask) {
  for (WorldNode *n = this; n; n = n->next) {
    n->flags &= ~mask;
    if (n->firstChild) n->firstChild->ClearFlagsInTree(mask);
  }
}

uint16_t WorldNode::PropagateFlags() {
  for (WorldNode *n = this; n; n = n->parent) n->subtreeKinds |= kind;
  return kind;
}

void WorldNode::SetNoofProperties(int n) {
  if (properties) {
    qerr("WorldNode:SetNoofProperties() already set before");
    if (propertyCount >= n) return;
    qfree(properties);
    properties = nullptr;
    propertyCount = 0;
  }
  if (n <= 0) return;
  properties = static_cast<Property *>(qcalloc(sizeof(Property) * size_t(n)));
  if (properties) propertyCount = n;
}

void WorldNode::DefineProperty(int n, int a, int b, int c) {
  if (n < 0 || n >= propertyCount) {
    qwarn("WorldNode:DefineProperty(); n (%d) out of range 0..%d", n, propertyCount - 1);
    return;
  }
  properties[n].words[0] = c;
  properties[n].words[1] = a;
  properties[n].words[2] = b;
}

void WorldNode::SetParent(WorldNode *n) { Guard(this); parent = n; }
void WorldNode::SetNext(WorldNode *n) { Guard(this); next = n; }
void WorldNode::SetPrevious(WorldNode *n) { Guard(this); previous = n; }
void WorldNode::SetFirstChild(WorldNode *n) { Guard(this); firstChild = n; }
void WorldNode::SetUpdateNext(WorldNode *n) { Guard(this); updateNext = n; }
void WorldNode::SetUpdatePrevious(WorldNode *n) { Guard(this); updatePrevious = n; }

void WorldNode::AddChild(WorldNode *child) {
  child->SetNext(firstChild);
  child->SetPrevious(nullptr);
  if (firstChild) firstChild->SetPrevious(child);
  SetFirstChild(child);
  child->SetParent(this);
}

WorldGraphicsNode::WorldGraphicsNode(WorldScene *s, const char *n, const char *typeName)
    : WorldNode(s, n, typeName) {
  kind = KIND_DRAWABLE;
}

WorldRenderBlock *WorldGraphicsNode::ReserveRenderBlock() {
  WorldRenderBlock *b = scene->ReserveRenderBlock();
  b->node = this;
  b->geometry = nullptr;
  return b;
}
