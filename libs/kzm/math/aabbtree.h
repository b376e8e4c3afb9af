// A binary tree of axis-aligned boxes over a soup of triangles, built once
// and queried many times with a box. Triangles point at vertex positions the
// caller owns (they must outlive the tree); the tree owns its nodes, its
// polygons and each polygon's user data.
//
// Building and querying walk the tree with an explicit stack: a track whose
// triangles split off one at a time makes it as deep as it has triangles.
// Build also lays the tree out as one array of sibling pairs, a pair a cache
// line, which a query from the root walks in the same order without chasing
// node pointers; adding a polygon drops that array until the next Build.
// A query is made from one thread at a time, and its callback must not
// start another query on the same tree.
#pragma once

#include "kzm/math/dbox.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// One triangle.
class AABBPoly {
public:
  AABBPoly *next;       // in its node's list
  const DVector3 *v[3]; // first, second and third vertex; not owned
  void *userData;       // from qmalloc/qcalloc; freed with the polygon

  AABBPoly(const DVector3 *first, const DVector3 *second, const DVector3 *third)
      : next(nullptr), v{first, second, third}, userData(nullptr) {}
  ~AABBPoly();
  AABBPoly(const AABBPoly &) = delete;
  AABBPoly &operator=(const AABBPoly &) = delete;

  void GetCentroid(DVector3 &out) const; // the sum times 0.3333333
};

// One box of the tree. After a build every interior node has two children
// and no polygons, every leaf exactly one polygon, and every box is tight.
class AABBNode {
public:
  DBox box;
  AABBNode *parent;
  AABBNode *left, *right;
  AABBPoly *polys; // null at interior nodes

  explicit AABBNode(AABBNode *parentNode)
      : parent(parentNode), left(nullptr), right(nullptr), polys(nullptr) {}
  AABBNode(const AABBNode &) = delete;
  AABBNode &operator=(const AABBNode &) = delete;

  AABBPoly *AddPoly(AABBPoly *poly); // at the front; returns poly
  int CountPolys() const;
  AABBNode *GetLeft() const { return left; }
  AABBNode *GetRight() const { return right; }
  AABBPoly *GetPolys() const { return polys; }
  bool IsLeaf() const { return polys != nullptr; }

  void ComputeBox(); // tight around the list; unchanged when it is empty
  void Subdivide();  // splits the list into a subtree below this node
  void FreePolys();
  void DeleteSubtree(); // children, polygons, then this node itself
};

class AABBTree {
public:
  AABBTree();
  ~AABBTree();
  AABBTree(const AABBTree &) = delete;
  AABBTree &operator=(const AABBTree &) = delete;

  AABBNode *GetRoot() const { return root_; }
  AABBPoly *AddPoly(AABBPoly *poly); // before Build
  // One polygon per three consecutive indices (a last one or two left over
  // are ignored), pointing at those entries of positions.
  void AddTriangles(const DVector3 *positions, const uint16_t *indices, size_t count);
  // The triangles of a model part (DGeob: packed float positions and a
  // 16-bit index list) or of every part of a model (DGeode).
  template <class Geob> void AddGeob(const Geob *geob);
  template <class Geode> void AddGeode(const Geode *geode);
  void Build();

  // Calls callback(AABBPoly *) -> bool for every polygon in a leaf whose
  // box overlaps box (strictly: touching is not enough), left subtrees
  // first; false from the callback stops the query, which then returns
  // false. Starts at from (default the root), whose own box is not tested.
  // A null callback visits nothing and gives true.
  template <class F> bool Query(const DBox &box, F &&callback, AABBNode *from = nullptr);

  void Clear(); // deletes everything; the root becomes null
  void DbgPrint() const;

private:
  // A node in the array: its box and what lies below it. The low two bits
  // of ref say which: 1 a pair of children (index above them), 2 a run of
  // polygons in flatPolys_ closed by a null (index above them), 0 a leaf's
  // only polygon (its address) or, when null, nothing at all.
  struct FlatNode {
    float lo[3], hi[3];
    uintptr_t ref;
    bool Overlaps(const DBox &b) const {
      return hi[0] > b.min.x && lo[0] < b.max.x && hi[1] > b.min.y && lo[1] < b.max.y && hi[2] > b.min.z &&
             lo[2] < b.max.z;
    }
  };
  // A left and a right child; a missing one overlaps nothing.
  struct alignas(64) FlatPair {
    FlatNode side[2];
  };
  enum : uintptr_t { FLAT_POLY = 0, FLAT_PAIR = 1, FLAT_RUN = 2 };

  void Push(size_t &top, AABBNode *n);
  void PushFlat(size_t &top, uintptr_t ref);
  void Flatten();

  AABBNode *root_;
  std::vector<AABBNode *> pending_; // the query's right children still to visit
  std::vector<FlatPair> flat_;      // empty when stale
  uintptr_t flatRoot_ = 0;
  std::vector<AABBPoly *> flatPolys_;
  std::vector<uintptr_t> flatPending_; // as pending_, for the array
};

template <class F> bool AABBTree::Query(const DBox &box, F &&callback, AABBNode *from) {
  using C = std::decay_t<F>;
  if constexpr (std::is_same_v<C, std::nullptr_t>) {
    return true;
  } else {
    if constexpr (std::is_pointer_v<C>)
      if (!callback) return true;
    AABBNode *n = from ? from : root_;
    if (!n) return true;
    if (n == root_ && !flat_.empty()) {
      // The same boxes in the same order as the walk below.
      uintptr_t ref = flatRoot_;
      size_t top = 0;
      for (;;) {
        const uintptr_t kind = ref & 3;
        if (kind == FLAT_PAIR) {
          const FlatPair &pair = flat_[ref >> 2];
          bool goLeft = pair.side[0].Overlaps(box);
          bool goRight = pair.side[1].Overlaps(box);
          if (goLeft) {
            if (goRight) {
              // Its turn comes after the left subtree: fetched by then.
              const uintptr_t r = pair.side[1].ref;
              if ((r & 3) == FLAT_PAIR) __builtin_prefetch(&flat_[r >> 2]);
              PushFlat(top, r);
            }
            ref = pair.side[0].ref;
            continue;
          }
          if (goRight) {
            ref = pair.side[1].ref;
            continue;
          }
        } else if (kind == FLAT_RUN) {
          for (AABBPoly *const *p = &flatPolys_[ref >> 2]; *p; p++)
            if (!callback(*p)) return false;
        } else if (ref) {
          if (!callback(reinterpret_cast<AABBPoly *>(ref))) return false;
        }
        if (top == 0) return true;
        ref = flatPending_[--top];
      }
    }
    size_t top = 0;
    for (;;) {
      if (n->polys) {
        for (AABBPoly *p = n->polys; p; p = p->next)
          if (!callback(p)) return false;
      } else {
        AABBNode *l = n->left, *r = n->right;
        bool goLeft = l && l->box.Overlaps(box);
        bool goRight = r && r->box.Overlaps(box);
        if (goLeft) {
          if (goRight) Push(top, r);
          n = l;
          continue;
        }
        if (goRight) {
          n = r;
          continue;
        }
      }
      if (top == 0) return true;
      n = pending_[--top];
    }
  }
}

template <class Geob> void AABBTree::AddGeob(const Geob *geob) {
  static_assert(sizeof(DVector3) == 3 * sizeof(float), "positions are read as packed vectors");
  AddTriangles(reinterpret_cast<const DVector3 *>(geob->positions.data()), geob->indices.data(),
               geob->indices.size());
}

template <class Geode> void AABBTree::AddGeode(const Geode *geode) {
  for (int i = 0; i < geode->GetGeobCount(); i++) AddGeob(geode->GetGeob(i));
}

inline void AABBTree::Push(size_t &top, AABBNode *n) {
  // Sized by Build to the tree's depth; grows only for a tree changed since.
  if (top == pending_.size()) pending_.resize(pending_.size() * 2 + 16);
  pending_[top++] = n;
}

inline void AABBTree::PushFlat(size_t &top, uintptr_t ref) {
  if (top == flatPending_.size()) flatPending_.resize(flatPending_.size() * 2 + 16);
  flatPending_[top++] = ref;
}
