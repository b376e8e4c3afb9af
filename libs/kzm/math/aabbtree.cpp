#include "kzm/math/aabbtree.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Splits a node's list (two or more polygons, box computed) between two
// new children at the middle of its longest axis.
void SplitOnce(AABBNode *node) {
  DVector3 size;
  node->box.GetSize(size);
  int axis;
  if (size.y >= size.x)
    axis = size.z >= size.y ? 2 : 1;
  else
    axis = size.z >= size.x ? 2 : 0;
  float split = ((&node->box.min.x)[axis] + (&node->box.max.x)[axis]) / 2;

  auto *left = new AABBNode(node);
  auto *right = new AABBNode(node);
  left->box = right->box = node->box;
  (&left->box.max.x)[axis] = split;
  (&right->box.min.x)[axis] = split;

  int nLeft = 0, nRight = 0;
  for (AABBPoly *p = node->polys, *next; p; p = next) {
    next = p->next;
    float c = ((&p->v[0]->x)[axis] + (&p->v[1]->x)[axis] + (&p->v[2]->x)[axis]) * 0.3333333f;
    if (c < split) {
      left->AddPoly(p);
      nLeft++;
    } else {
      right->AddPoly(p);
      nRight++;
    }
  }
  if (nLeft == 0 || nRight == 0) {
    // All centroids on one side: keep the first half, move the rest.
    AABBNode *full = nLeft ? left : right, *empty = nLeft ? right : left;
    int k = (std::max(nLeft, nRight) - 1) / 2;
    AABBPoly *cut = full->polys;
    for (int i = 0; i < k; i++) cut = cut->next;
    empty->polys = cut->next;
    cut->next = nullptr;
  }
  node->polys = nullptr;
  node->left = left;
  node->right = right;
}

// Subdivides below node until every leaf holds one polygon; the depth of
// the deepest leaf below it.
int SubdivideFrom(AABBNode *node) {
  std::vector<std::pair<AABBNode *, int>> todo{{node, 0}};
  int deepest = 0;
  while (!todo.empty()) {
    auto [n, depth] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, depth);
    n->ComputeBox();
    if (!n->polys || !n->polys->next) continue;
    SplitOnce(n);
    todo.push_back({n->right, depth + 1});
    todo.push_back({n->left, depth + 1});
  }
  return deepest;
}

} // namespace

AABBPoly::~AABBPoly() { qfree(userData); }

void AABBPoly::GetCentroid(DVector3 &out) const {
  out = (*v[0] + *v[1] + *v[2]) * 0.3333333f;
}

AABBPoly *AABBNode::AddPoly(AABBPoly *poly) {
  poly->next = polys;
  polys = poly;
  return poly;
}

int AABBNode::CountPolys() const {
  int n = 0;
  for (AABBPoly *p = polys; p; p = p->next) n++;
  return n;
}

void AABBNode::ComputeBox() {
  if (!polys) return;
  float lo[3] = {DBOX_START_MIN, DBOX_START_MIN, DBOX_START_MIN};
  float hi[3] = {DBOX_START_MAX, DBOX_START_MAX, DBOX_START_MAX};
  for (AABBPoly *p = polys; p; p = p->next)
    for (const DVector3 *v : p->v) {
      const float *c = &v->x;
      for (int a = 0; a < 3; a++) {
        lo[a] = std::min(lo[a], c[a]);
        hi[a] = std::max(hi[a], c[a]);
      }
    }
  box.min.Set(lo[0], lo[1], lo[2]);
  box.max.Set(hi[0], hi[1], hi[2]);
}

void AABBNode::Subdivide() { SubdivideFrom(this); }

void AABBNode::FreePolys() {
  while (polys) {
    AABBPoly *next = polys->next;
    delete polys;
    polys = next;
  }
}

void AABBNode::DeleteSubtree() {
  std::vector<AABBNode *> todo{this};
  while (!todo.empty()) {
    AABBNode *n = todo.back();
    todo.pop_back();
    if (n->right) todo.push_back(n->right);
    if (n->left) todo.push_back(n->left);
    n->FreePolys();
    delete n;
  }
}

AABBTree::AABBTree() : root_(new AABBNode(nullptr)) {}

AABBTree::~AABBTree() { Clear(); }

AABBPoly *AABBTree::AddPoly(AABBPoly *poly) {
  flat_.clear();
  if (!root_) root_ = new AABBNode(nullptr);
  return root_->AddPoly(poly);
}

void AABBTree::AddTriangles(const DVector3 *p, const uint16_t *indices, size_t count) {
  for (size_t t = 0; t + 2 < count; t += 3)
    AddPoly(new AABBPoly(p + indices[t], p + indices[t + 1], p + indices[t + 2]));
}

void AABBTree::Build() {
  if (!root_) return;
  root_->ComputeBox();
  const size_t polys = size_t(root_->CountPolys());
  int depth = SubdivideFrom(root_);
  pending_.assign(size_t(depth) + 1, nullptr);
  flatPending_.assign(size_t(depth) + 1, 0);
  flat_.reserve(polys); // one polygon a leaf: a pair fewer than the polygons
  Flatten();
}

void AABBTree::Flatten() {
  flat_.clear();
  flatPolys_.clear();
  flatRoot_ = 0;
  if (!root_) return;
  static_assert(alignof(AABBPoly) >= 4, "polygon addresses leave the kind bits free");
  // Depth first, left before right, so that every subtree is one stretch of
  // the array. Each entry names the slot that receives the node's ref: a
  // pair's side, or the root's (pair -1).
  struct Todo {
    const AABBNode *node;
    size_t pair;
    int side;
  };
  constexpr size_t ROOT = size_t(-1);
  std::vector<Todo> todo{{root_, ROOT, 0}};
  while (!todo.empty()) {
    Todo t = todo.back();
    todo.pop_back();
    const AABBNode *n = t.node;
    uintptr_t ref = 0;
    if (n->polys && !n->polys->next) {
      ref = reinterpret_cast<uintptr_t>(n->polys) | FLAT_POLY;
    } else if (n->polys) {
      ref = (flatPolys_.size() << 2) | FLAT_RUN;
      for (AABBPoly *p = n->polys; p; p = p->next) flatPolys_.push_back(p);
      flatPolys_.push_back(nullptr);
    } else if (n->left || n->right) {
      const size_t k = flat_.size();
      ref = (k << 2) | FLAT_PAIR;
      FlatPair pair;
      const AABBNode *child[2] = {n->left, n->right};
      for (int s = 0; s < 2; s++) {
        FlatNode &f = pair.side[s];
        f.ref = 0;
        if (const AABBNode *c = child[s]) {
          const DBox &b = c->box;
          f = {{b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z}, 0};
        } else {
          const float inf = std::numeric_limits<float>::infinity();
          f = {{inf, inf, inf}, {-inf, -inf, -inf}, 0};
        }
      }
      flat_.push_back(pair);
      if (n->right) todo.push_back({n->right, k, 1});
      if (n->left) todo.push_back({n->left, k, 0});
    }
    if (t.pair == ROOT)
      flatRoot_ = ref;
    else
      flat_[t.pair].side[t.side].ref = ref;
  }
  // The array also marks the tree as built: a root without children keeps
  // one pair that nothing reaches.
  if (flat_.empty()) flat_.emplace_back();
}

void AABBTree::Clear() {
  if (root_) root_->DeleteSubtree();
  root_ = nullptr;
  pending_.clear();
  flat_.clear();
  flatPolys_.clear();
  flatPending_.clear();
}

void AABBTree::DbgPrint() const {
  if (!root_) return;
  int nodes = 0, polys = 0;
  std::vector<std::pair<const AABBNode *, int>> todo{{root_, 0}};
  while (!todo.empty()) {
    auto [n, depth] = todo.back();
    todo.pop_back();
    int count = n->CountPolys();
    const DBox &b = n->box;
    qmsg("%d:%*sNode (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f); %d polys\n", depth, depth + 1, " ", b.min.x,
         b.min.y, b.min.z, b.max.x, b.max.y, b.max.z, count);
    nodes++;
    polys += count;
    if (n->right) todo.push_back({n->right, depth + 1});
    if (n->left) todo.push_back({n->left, depth + 1});
  }
  qmsg("Total #nodes: %d, total #polys: %d\n", nodes, polys);
}
