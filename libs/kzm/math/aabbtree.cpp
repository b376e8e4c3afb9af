/*
 * Builds the box tree by halving polygon lists, then copies it into a flat array for fast queries.
 * Polygons gather in the root's list until Build splits it down to single-polygon leaves, sizes
 * the query stacks from the depth reached and lays out the array. Each layout gets its own number,
 * by which a query cache can tell whether its collected leaves still belong to this tree. Adding a
 * polygon marks the array stale and queries fall back to the nodes. Tree walks use explicit stacks
 * and push the right child before the left, so the left is visited first.
 */
#include "kzm/math/aabbtree.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Splits a node's list (two or more polygons, box computed) between two
// new children at the middle of its longest axis.
void SplitOnce(AABBNode *node) {
  DVector3 size;
  node->box.GetSize(size);
  int axis;
  // Ties go to the later axis: a cube is split along z.
  if (size.y >= size.x)
    axis = size.z >= size.y ? 2 : 1;
  else
    axis = size.z >= size.x ? 2 : 0;
  // Indexing from x relies on x, y and z lying next to each other. A box from 2 to 10 splits at 6.
  float split = ((&node->box.min.x)[axis] + (&node->box.max.x)[axis]) / 2;

  auto *left = new AABBNode(node);
  auto *right = new AABBNode(node);
  // Half boxes are provisional: a polygon may reach across the split, and SubdivideFrom recomputes
  // each child's box from its list.
  left->box = right->box = node->box;
  (&left->box.max.x)[axis] = split;
  (&right->box.min.x)[axis] = split;

  int nLeft = 0, nRight = 0;
  for (AABBPoly *p = node->polys, *next; p; p = next) {
    // Saved first, because AddPoly overwrites the link.
    next = p->next;
    float c = ((&p->v[0]->x)[axis] + (&p->v[1]->x)[axis] + (&p->v[2]->x)[axis]) * 0.3333333f;
    // A centroid exactly on the split, or a NaN, goes right.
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
    // Steps to the last polygon kept: of 5, k = 2 keeps three and moves two; of 2, k = 0 keeps
    // one. Neither side stays empty, so the subdivision ends even when centroids coincide.
    int k = (std::max(nLeft, nRight) - 1) / 2;
    AABBPoly *cut = full->polys;
    for (int i = 0; i < k; i++) cut = cut->next;
    empty->polys = cut->next;
    cut->next = nullptr;
  }
  // The polygons now belong to the children. Leaving the list here would mark the node as a leaf
  // and free them twice.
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
    // SplitOnce needs this box to choose the axis and the split.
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

void AABBPoly::GetCentroid(DVector3 &out) const { out = (*v[0] + *v[1] + *v[2]) * 0.3333333f; }

// Adding at the front reverses the order of a list that is moved over one by one.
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

// A NaN coordinate loses both comparisons and leaves the bounds as they are.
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

// The children are noted before their node is deleted. Pointers to this node are not cleared; that
// is up to the caller, as Clear does.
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
  flatBuilt_ = false;
  // Clear leaves no root, so the tree can be filled again afterwards.
  if (!root_) root_ = new AABBNode(nullptr);
  return root_->AddPoly(poly);
}

void AABBTree::AddTriangles(const DVector3 *p, const uint16_t *indices, size_t count) {
  // Written as t + 2 < count because count - 2 would wrap for small unsigned counts. With count =
  // 8, two triangles are made.
  for (size_t t = 0; t + 2 < count; t += 3)
    AddPoly(new AABBPoly(p + indices[t], p + indices[t + 1], p + indices[t + 2]));
}

void AABBTree::Build() {
  if (!root_) return;
  root_->ComputeBox();
  // Counted before the subdivision, which empties the root's list when it splits it.
  const size_t polys = size_t(root_->CountPolys());
  int depth = SubdivideFrom(root_);
  // On the way down at most one right sibling waits per level, so the depth bounds the stack.
  pending_.assign(size_t(depth) + 1, nullptr);
  flatPending_.assign(size_t(depth) + 1, FlatPending{});
  Flatten(polys);
}

namespace {

constexpr float QUANT_STEPS = 65535.0f;

// The range is checked before the cast, since converting a float that does not fit is undefined. A
// q of 12.7 gives 12.
uint16_t QuantLow(float v, float origin, float scale) {
  const float q = (v - origin) * scale;
  if (!(q >= 1)) return 0; // a NaN too
  if (q >= QUANT_STEPS) return uint16_t(QUANT_STEPS);
  return uint16_t(q);
}

// Rounds the other way: 12.7 gives 13, so the box in steps does not shrink.
uint16_t QuantHigh(float v, float origin, float scale) {
  const float q = (v - origin) * scale;
  if (!(q < QUANT_STEPS - 1)) return uint16_t(QUANT_STEPS); // a NaN too
  if (q <= 0) return 0;
  return uint16_t(std::ceil(q));
}

} // namespace

// q takes the three low steps, then the three high ones, the order FlatSteps and FlatPair read.
void AABBTree::Quantize(const DBox &b, int32_t *q) const {
  const float *lo = &b.min.x, *hi = &b.max.x;
  for (int a = 0; a < 3; a++) {
    q[a] = QuantLow(lo[a], flatOrigin_[a], flatScale_[a]);
    q[a + 3] = QuantHigh(hi[a], flatOrigin_[a], flatScale_[a]);
  }
}

void AABBTree::Unflatten() {
  flatBuilt_ = false;
  // 0 matches no cache, so leaves collected earlier are no longer used.
  layout_ = 0;
  flatRoot_ = FLAT_NONE;
  flatNodes_ = {};
  flatPolys_ = {};
}

void AABBTree::Flatten(size_t polys) {
  Unflatten();
  if (!root_) return;
  // One polygon a leaf, a pair fewer than the polygons.
  flatNodes_.reserve(2 * polys);
  // The steps span the root's box; an axis without extent (or one too
  // large for a float) gets a scale of 0, which keeps every box on it.
  const float *lo = &root_->box.min.x, *hi = &root_->box.max.x;
  for (int a = 0; a < 3; a++) {
    const float extent = hi[a] - lo[a], scale = QUANT_STEPS / extent;
    flatOrigin_[a] = std::isfinite(lo[a]) ? lo[a] : 0;
    flatScale_[a] = extent > 0 && std::isfinite(extent) && std::isfinite(scale) ? scale : 0;
  }
  // Each entry names the slot that receives the node's ref: a pair's side,
  // or the root's (pair -1).
  struct Todo {
    const AABBNode *node;
    size_t pair;
    int side;
  };
  constexpr size_t ROOT = size_t(-1);
  // An index stays below this so that a ref fits in 32 bits and a leaf's ref can't equal
  // FLAT_NONE.
  constexpr size_t MAX_INDEX = FLAT_NONE >> 1;
  std::vector<Todo> todo{{root_, ROOT, 0}};
  while (!todo.empty()) {
    Todo t = todo.back();
    todo.pop_back();
    const AABBNode *n = t.node;
    // Stays so for a node with neither polygons nor children, such as the root of an empty tree.
    uint32_t ref = FLAT_NONE;
    if (n->polys) {
      if (flatNodes_.size() >= MAX_INDEX) return Unflatten(); // too many: the node walk serves
      static_assert(alignof(AABBPoly) >= 2, "a polygon's address leaves bit 0 free");
      const DBox &b = n->box;
      FlatLeaf leaf = {{b.min.x, b.min.y, b.min.z},
                       {b.max.x, b.max.y, b.max.z},
                       reinterpret_cast<uintptr_t>(n->polys)};
      if (n->polys->next) {
        // Bit 0 tells a run from an address: a run starting at entry 4 is stored as 9.
        leaf.polys = flatPolys_.size() << 1 | 1;
        for (AABBPoly *p = n->polys; p; p = p->next) flatPolys_.push_back(p);
        flatPolys_.push_back(nullptr);
      }
      // Node 3 is referred to as 7 if it is a leaf, as 6 if it is a pair.
      ref = uint32_t(flatNodes_.size() << 1 | 1);
      flatNodes_.emplace_back().leaf = leaf;
    } else if (n->left || n->right) {
      if (flatNodes_.size() >= MAX_INDEX) return Unflatten();
      const size_t k = flatNodes_.size();
      ref = uint32_t(k << 1);
      FlatPair pair;
      const AABBNode *child[2] = {n->left, n->right};
      for (int s = 0; s < 2; s++) {
        pair.ref[s] = FLAT_NONE;
        // A missing child borrows the node's own box as filler; its FLAT_NONE ref keeps queries
        // away.
        const DBox &b = child[s] ? child[s]->box : n->box;
        const float *cl = &b.min.x, *ch = &b.max.x;
        for (int a = 0; a < 3; a++) {
          // One step more each way: rounding can never rule out a box that overlaps.
          const int low = QuantLow(cl[a], flatOrigin_[a], flatScale_[a]);
          const int high = QuantHigh(ch[a], flatOrigin_[a], flatScale_[a]);
          pair.lo[s][a] = uint16_t(std::max(low - 1, 0));
          pair.hi[s][a] = uint16_t(std::min(high + 1, int(QUANT_STEPS)));
        }
      }
      flatNodes_.emplace_back().pair = pair;
      if (n->right) todo.push_back({n->right, k, 1});
      // Pushed last, so the left child lands right behind its pair. Query relies on this when it
      // takes the right child's index as the end of the left subtree.
      if (n->left) todo.push_back({n->left, k, 0});
    }
    if (t.pair == ROOT)
      flatRoot_ = ref;
    else
      flatNodes_[t.pair].pair.ref[t.side] = ref;
  }
  flatBuilt_ = true;
  static std::atomic<uint64_t> layouts{0};
  // Counts from 1, as 0 means no layout. The counter is shared and atomic, so trees built in
  // different threads get different numbers.
  layout_ = ++layouts;
}

bool AABBTree::Collect(const DBox &box, float margin, QueryCache &cache) {
  // Invalid until the box is accepted, so an early return leaves nothing to reuse.
  cache.layout = 0;
  // A root that is a leaf is visited untested: Query serves it.
  if (!flatBuilt_ || flatRoot_ == FLAT_NONE || (flatRoot_ & 1)) return false;
  cache.around = DBox(box.min - DVector3(margin), box.max + DVector3(margin));
  cache.count = 0;
  cache.layout = layout_;
  // Comparisons with NaN are false, so Holds refuses such a box. It reads cache.layout, which must
  // be set by now.
  if (!Holds(cache, box)) { // a NaN
    cache.layout = 0;
    return false;
  }
  int32_t q[6];
  Quantize(cache.around, q);
  const FlatSteps steps(q);
  const FlatBox around(cache.around);
  uint32_t ref = flatRoot_;
  size_t top = 0;
  for (;;) {
    if (!(ref & 1)) {
      const FlatPair &pair = flatNodes_[ref >> 1].pair;
      const int sides = pair.Sides(steps);
      const bool goLeft = (sides & 1) && pair.ref[0] != FLAT_NONE;
      const bool goRight = (sides & 2) && pair.ref[1] != FLAT_NONE;
      if (goLeft) {
        // The end is 0 because this walk does no prefetching and takes back just the ref.
        if (goRight) PushFlat(top, {pair.ref[1], 0});
        ref = pair.ref[0];
        continue;
      }
      if (goRight) {
        ref = pair.ref[1];
        continue;
      }
    } else if (const FlatLeaf &leaf = flatNodes_[ref >> 1].leaf; leaf.Overlaps(around)) {
      if (cache.count == QueryCache::LEAVES) {
        // A 17th leaf does not fit. The layout stays valid, so boxes that remain inside go
        // straight to Query without collecting again.
        cache.count = -1;
        return true;
      }
      cache.leaf[cache.count++] = leaf;
    }
    if (top == 0) return true;
    ref = flatPending_[--top].ref;
  }
}

void AABBTree::Clear() {
  if (root_) root_->DeleteSubtree();
  root_ = nullptr;
  pending_.clear();
  Unflatten();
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
    // The starred width pads a blank to depth + 1 columns, which indents children below their
    // parent.
    qmsg("%d:%*sNode (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f); %d polys\n", depth, depth + 1, " ", b.min.x,
         b.min.y, b.min.z, b.max.x, b.max.y, b.max.z, count);
    nodes++;
    polys += count;
    if (n->right) todo.push_back({n->right, depth + 1});
    if (n->left) todo.push_back({n->left, depth + 1});
  }
  qmsg("Total #nodes: %d, total #polys: %d\n", nodes, polys);
}
