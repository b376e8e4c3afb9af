#include "kzm/math/aabbtree.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <algorithm>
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
  int depth = SubdivideFrom(root_);
  pending_.assign(size_t(depth) + 1, nullptr);
}

void AABBTree::Clear() {
  if (root_) root_->DeleteSubtree();
  root_ = nullptr;
  pending_.clear();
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
