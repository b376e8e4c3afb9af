// A binary tree of axis-aligned boxes over a soup of triangles, built once
// and queried many times with a box. Triangles point at vertex positions the
// caller owns (they must outlive the tree); the tree owns its nodes, its
// polygons and each polygon's user data.
//
// Building and querying walk the tree with an explicit stack: a track whose
// triangles split off one at a time makes it as deep as it has triangles.
// Build also lays the tree out as one compact array (sibling pairs of
// rounded boxes and leaves with exact boxes), which a query from the root
// walks in the same order without chasing node pointers, fetching the
// polygons it finds a few at a time before handing them over in order;
// adding a polygon drops the array until the next Build. A query is made from one thread at
// a time, and its callback must not start another query on the same tree.
#pragma once

#include "kzm/math/dbox.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

  // What a query keeps for the next query of a box that moves a little at
  // a time (a wheel's ray, step after step): the leaves around the box
  // grown by a margin, in the order a query visits them. The next query of
  // a box still inside tests only those leaves, and visits the same
  // polygons in the same order as Query from the root. The caller owns one
  // per moving box; a rebuilt tree, or another tree, collects anew.
  struct QueryCache;
  template <class F> bool QueryNear(const DBox &box, F &&callback, QueryCache &cache, float margin);

  void Clear(); // deletes everything; the root becomes null
  void DbgPrint() const;

private:
  // Build's copy of the tree for queries from the root, depth first and
  // left before right, so that every subtree is one stretch of the array
  // and a left child follows its parent. A pair keeps both children's boxes
  // as 16-bit steps over the root's box, rounded outwards: it only rules
  // subtrees out. A leaf keeps its exact box, which decides, so a query
  // visits the same polygons in the same order as the node walk.
  enum : uint32_t { FLAT_NONE = 0xffffffffu }; // a missing child
  enum { FLAT_BATCH = 16 };
  enum : uint32_t { FLAT_FETCH_NODES = 32 }; // 1 KB: a subtree this small is fetched whole
  // A ref is index << 1 of a pair, or index << 1 | 1 of a leaf, in flatNodes_.
  // A query's steps, laid out to meet a pair's two rounded boxes at once.
  struct FlatSteps {
#if defined(__SSE2__)
    __m128i lo, hi; // low and high steps, twice over
    explicit FlatSteps(const int32_t *q)
        : lo(_mm_setr_epi16(short(q[0]), short(q[1]), short(q[2]), short(q[0]), short(q[1]),
                            short(q[2]), 0, 0)),
          hi(_mm_setr_epi16(short(q[3]), short(q[4]), short(q[5]), short(q[3]), short(q[4]),
                            short(q[5]), 0, 0)) {}
#else
    const int32_t *q;
    explicit FlatSteps(const int32_t *steps) : q(steps) {}
#endif
  };
  // A query's box, laid out to meet a leaf's exact box at once.
  struct FlatBox {
#if defined(__SSE2__)
    __m128 max, min; // max x y z and 0; 0 and min x y z
    explicit FlatBox(const DBox &b)
        : max(_mm_setr_ps(b.max.x, b.max.y, b.max.z, 0)),
          min(_mm_setr_ps(0, b.min.x, b.min.y, b.min.z)) {}
#else
    const DBox &box;
    explicit FlatBox(const DBox &b) : box(b) {}
#endif
  };
  struct FlatPair {
    uint16_t lo[2][3], hi[2][3];
    uint32_t ref[2];
    // Bit 0 when the left box overlaps the steps, bit 1 the right one (a
    // missing child's side says nothing).
    int Sides(const FlatSteps &s) const {
#if defined(__SSE2__)
      // Twelve bytes of each corner in one load; the lanes past them are masked off.
      const __m128i mineLo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&lo[0][0]));
      const __m128i mineHi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&hi[0][0]));
      // a <= b for unsigned steps is a - b saturating to 0.
      const __m128i apart =
          _mm_or_si128(_mm_subs_epu16(mineLo, s.hi), _mm_subs_epu16(s.lo, mineHi));
      const int in = _mm_movemask_epi8(_mm_cmpeq_epi16(apart, _mm_setzero_si128()));
      return int((in & 0x3f) == 0x3f) | int((in & 0xfc0) == 0xfc0) << 1;
#else
      return int(Overlaps(0, s.q)) | int(Overlaps(1, s.q)) << 1;
#endif
    }
    bool Overlaps(int side, const int32_t *q) const {
      return hi[side][0] >= q[0] && lo[side][0] <= q[3] && hi[side][1] >= q[1] &&
             lo[side][1] <= q[4] && hi[side][2] >= q[2] && lo[side][2] <= q[5];
    }
  };
  // polys is the only polygon's address, or index << 1 | 1 of a run in
  // flatPolys_ closed by a null (alignment keeps bit 0 of an address free).
  struct FlatLeaf {
    float lo[3], hi[3];
    uintptr_t polys;
    bool Overlaps(const FlatBox &b) const {
#if defined(__SSE2__)
      // lo and the first of hi, then the last of lo and hi: six floats in two loads.
      const float *f = &lo[0];
      const __m128 low = _mm_loadu_ps(f), high = _mm_loadu_ps(f + 2);
      const int below = _mm_movemask_ps(_mm_cmplt_ps(low, b.max)) & 7;
      const int above = _mm_movemask_ps(_mm_cmpgt_ps(high, b.min)) & 14;
      return (below == 7) & (above == 14);
#else
      return Overlaps(b.box);
#endif
    }
    bool Overlaps(const DBox &b) const {
      return hi[0] > b.min.x && lo[0] < b.max.x && hi[1] > b.min.y && lo[1] < b.max.y &&
             hi[2] > b.min.z && lo[2] < b.max.z;
    }
  };
  static_assert(sizeof(FlatPair) == 32 && sizeof(FlatLeaf) == 32,
                "a node is loaded as 16-byte rows");

  // A subtree still to visit: its ref and where its stretch of flatNodes_ ends.
  struct FlatPending {
    uint32_t ref, end;
  };

  // The leaves around box grown by margin into cache; false (and the cache
  // empty) when the tree has no layout to collect from or the box is NaN.
  bool Collect(const DBox &box, float margin, QueryCache &cache);
  bool Holds(const QueryCache &cache, const DBox &box) const;

  void Push(size_t &top, AABBNode *n);
  void PushFlat(size_t &top, FlatPending p);
  void Flatten(size_t polys); // after a build of so many polygons
  void Unflatten();           // drops the arrays
  // The steps of a box: low corner rounded down, high corner rounded up,
  // both clamped to 0..65535 (a NaN gives the whole range).
  void Quantize(const DBox &b, int32_t *q) const;

  AABBNode *root_;
  std::vector<AABBNode *> pending_; // the query's right children still to visit
  bool flatBuilt_ = false;          // false when stale
  uint64_t layout_ = 0;             // which build laid the arrays out, unique over all trees
  uint32_t flatRoot_ = FLAT_NONE;
  float flatOrigin_[3] = {}, flatScale_[3] = {};
  // Pairs and leaves, 32 bytes each, two a cache line: a subtree's top few
  // levels share a line or two.
  union alignas(32) FlatNode {
    FlatPair pair;
    FlatLeaf leaf;
  };
  std::vector<FlatNode> flatNodes_;
  std::vector<AABBPoly *> flatPolys_;    // runs of the leaves that hold more than one
  std::vector<FlatPending> flatPending_; // as pending_, for the array
};

struct AABBTree::QueryCache {
  enum { LEAVES = 16 };
  uint64_t layout = 0; // the tree's layout the leaves are of; 0: none
  DBox around;
  int count = 0; // -1: more leaves around than it holds: Query serves
  FlatLeaf leaf[LEAVES];
};

inline bool AABBTree::Holds(const QueryCache &cache, const DBox &box) const {
  const DBox &a = cache.around;
  return flatBuilt_ && cache.layout != 0 && cache.layout == layout_ && box.min.x >= a.min.x &&
         box.min.y >= a.min.y && box.min.z >= a.min.z && box.max.x <= a.max.x &&
         box.max.y <= a.max.y && box.max.z <= a.max.z;
}

// A leaf that overlaps the box overlaps the grown box it was collected
// for, and the leaves keep the walk's order: filtering them by the box
// gives what the walk would visit.
template <class F>
bool AABBTree::QueryNear(const DBox &box, F &&callback, QueryCache &cache, float margin) {
  if (!Holds(cache, box) && !Collect(box, margin, cache)) return Query(box, callback);
  if (cache.count < 0) return Query(box, callback);
  const FlatBox exact(box);
  for (int i = 0; i < cache.count; i++) {
    const FlatLeaf &leaf = cache.leaf[i];
    if (!leaf.Overlaps(exact)) continue;
    if (!(leaf.polys & 1)) {
      if (!callback(reinterpret_cast<AABBPoly *>(leaf.polys))) return false;
    } else {
      for (AABBPoly *const *p = &flatPolys_[leaf.polys >> 1]; *p; p++)
        if (!callback(*p)) return false;
    }
  }
  return true;
}

template <class F> bool AABBTree::Query(const DBox &box, F &&callback, AABBNode *from) {
  using C = std::decay_t<F>;
  if constexpr (std::is_same_v<C, std::nullptr_t>) {
    return true;
  } else {
    if constexpr (std::is_pointer_v<C>)
      if (!callback) return true;
    AABBNode *n = from ? from : root_;
    if (!n) return true;
    if (n == root_ && flatBuilt_) {
      if (flatRoot_ == FLAT_NONE) return true;
      if (flatRoot_ & 1) {
        // A root that is a leaf: its own box is not tested.
        const uintptr_t polys = flatNodes_[flatRoot_ >> 1].leaf.polys;
        if (!(polys & 1)) return callback(reinterpret_cast<AABBPoly *>(polys));
        for (AABBPoly *const *p = &flatPolys_[polys >> 1]; *p; p++)
          if (!callback(*p)) return false;
        return true;
      }
      int32_t q[6];
      Quantize(box, q);
      const FlatSteps steps(q);
      const FlatBox exact(box);
      // The polygons found wait in a small batch while their memory is
      // fetched, and are handed over in order when it is full or the walk ends.
      AABBPoly *batch[FLAT_BATCH];
      int found = 0;
      auto handOver = [&]() {
        for (int k = 0; k < found; k++) {
          const AABBPoly *p = batch[k];
          for (const DVector3 *v : p->v) __builtin_prefetch(v);
          __builtin_prefetch(p->userData);
        }
        for (int k = 0; k < found; k++)
          if (!callback(batch[k])) return false;
        found = 0;
        return true;
      };
      auto take = [&](AABBPoly *p) {
        if (found == FLAT_BATCH && !handOver()) return false;
        __builtin_prefetch(p);
        batch[found++] = p;
        return true;
      };
      // A subtree small enough is fetched whole as the walk enters it: the
      // walk inside it then waits for no line of it.
      uint32_t fetchedFrom = 0, fetchedTo = 0;
      auto fetch = [&](uint32_t from, uint32_t to) {
        if (to - from > FLAT_FETCH_NODES || (from >= fetchedFrom && to <= fetchedTo)) return;
        fetchedFrom = from;
        fetchedTo = to;
        const char *p = reinterpret_cast<const char *>(&flatNodes_[from]);
        const char *e = reinterpret_cast<const char *>(flatNodes_.data() + to);
        for (; p < e; p += 64) __builtin_prefetch(p);
      };
      uint32_t ref = flatRoot_, end = uint32_t(flatNodes_.size());
      size_t top = 0;
      for (;;) {
        if (!(ref & 1)) {
          const uint32_t at = ref >> 1;
          const FlatPair &pair = flatNodes_[at].pair;
          const int sides = pair.Sides(steps);
          const bool goLeft = (sides & 1) && pair.ref[0] != FLAT_NONE;
          const bool goRight = (sides & 2) && pair.ref[1] != FLAT_NONE;
          // The left subtree follows the pair; the right one runs to the pair's end.
          const uint32_t right = pair.ref[1] != FLAT_NONE ? pair.ref[1] >> 1 : end;
          if (goLeft) {
            if (goRight) {
              // Its turn comes after the left subtree: its first line fetched by then.
              __builtin_prefetch(&flatNodes_[right]);
              PushFlat(top, {pair.ref[1], end});
            }
            fetch(at + 1, right);
            ref = pair.ref[0];
            end = right;
            continue;
          }
          if (goRight) {
            fetch(right, end);
            ref = pair.ref[1];
            continue;
          }
        } else {
          const FlatLeaf &leaf = flatNodes_[ref >> 1].leaf;
          if (leaf.Overlaps(exact)) {
            if (!(leaf.polys & 1)) {
              if (!take(reinterpret_cast<AABBPoly *>(leaf.polys))) return false;
            } else {
              for (AABBPoly *const *p = &flatPolys_[leaf.polys >> 1]; *p; p++)
                if (!take(*p)) return false;
            }
          }
        }
        if (top == 0) return handOver();
        top--;
        ref = flatPending_[top].ref;
        end = flatPending_[top].end;
        fetch(ref >> 1, end);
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

inline void AABBTree::PushFlat(size_t &top, FlatPending p) {
  if (top == flatPending_.size()) flatPending_.resize(flatPending_.size() * 2 + 16);
  flatPending_[top++] = p;
}
