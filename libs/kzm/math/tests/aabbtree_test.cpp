#include "kzm/math/aabbtree.h"
#include "vendax/core/memory.h"
#include "vendax/core/tests/support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <pthread.h>
#include <random>
#include <vector>

namespace {

using vtest::MessageCapture;

// Vertex storage that outlives its tree, three vertices per triangle.
struct Soup {
  std::vector<DVector3> verts;
  void Add(const DVector3 &a, const DVector3 &b, const DVector3 &c) {
    verts.push_back(a);
    verts.push_back(b);
    verts.push_back(c);
  }
  int Count() const { return int(verts.size() / 3); }
  // Adds every triangle to the tree; poly i is the triangle i.
  std::vector<AABBPoly *> Fill(AABBTree &tree) const {
    std::vector<AABBPoly *> polys;
    for (size_t i = 0; i < verts.size(); i += 3)
      polys.push_back(tree.AddPoly(new AABBPoly(&verts[i], &verts[i + 1], &verts[i + 2])));
    return polys;
  }
};

DBox TriangleBox(const AABBPoly *p) {
  DBox b;
  b.min = b.max = *p->v[0];
  for (const DVector3 *v : p->v) {
    b.min.Set(std::min(b.min.x, v->x), std::min(b.min.y, v->y), std::min(b.min.z, v->z));
    b.max.Set(std::max(b.max.x, v->x), std::max(b.max.y, v->y), std::max(b.max.z, v->z));
  }
  return b;
}

// The query as a plain recursion: the order the tree must reproduce.
bool ReferenceQuery(const AABBNode *n, const DBox &b, std::vector<const AABBPoly *> &out) {
  while (!n->polys) {
    if (!n->left) return true;
    if (n->left->box.Overlaps(b) && !ReferenceQuery(n->left, b, out)) return false;
    if (!n->right->box.Overlaps(b)) return true;
    n = n->right;
  }
  for (const AABBPoly *p = n->polys; p; p = p->next) out.push_back(p);
  return true;
}

void CheckInvariants(const AABBNode *n, int &leaves) {
  if (n->polys) {
    EXPECT_EQ(n->CountPolys(), 1);
    EXPECT_EQ(n->left, nullptr);
    DBox t = TriangleBox(n->polys);
    EXPECT_EQ(n->box.min, t.min);
    EXPECT_EQ(n->box.max, t.max);
    leaves++;
    return;
  }
  ASSERT_NE(n->left, nullptr);
  ASSERT_NE(n->right, nullptr);
  EXPECT_EQ(n->left->parent, n);
  DBox u = n->left->box;
  u.Union(n->right->box);
  EXPECT_EQ(n->box.min, u.min); // tight: exactly the children's union
  EXPECT_EQ(n->box.max, u.max);
  CheckInvariants(n->left, leaves);
  CheckInvariants(n->right, leaves);
}

TEST(AABBTree, OnePolygonIsALeafRootVisitedByAnyQuery) {
  Soup s;
  s.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AABBTree tree;
  s.Fill(tree);
  tree.Build();
  EXPECT_TRUE(tree.GetRoot()->IsLeaf());
  EXPECT_EQ(tree.GetRoot()->box.max, DVector3(1, 1, 0));
  int calls = 0;
  EXPECT_TRUE(
      tree.Query(DBox({50, 50, 50}, {60, 60, 60}), [&](AABBPoly *) { return ++calls, true; }));
  EXPECT_EQ(calls, 1); // the starting node's box is never tested
  EXPECT_TRUE(tree.Query(DBox(), nullptr));

  AABBTree empty;
  empty.Build();
  EXPECT_TRUE(
      empty.Query(DBox({-1, -1, -1}, {1, 1, 1}), [&](AABBPoly *) { return ++calls, true; }));
  EXPECT_EQ(calls, 1);
}

TEST(AABBTree, SplitRules) {
  // Same centroid: the halving fallback puts one on each side.
  Soup same;
  same.Add({0, 0, 0}, {3, 0, 0}, {0, 3, 0});
  same.Add({0, 0, 0}, {0, 3, 0}, {3, 0, 0});
  AABBTree a;
  std::vector<AABBPoly *> p = same.Fill(a);
  a.Build();
  ASSERT_FALSE(a.GetRoot()->IsLeaf());
  EXPECT_EQ(a.GetRoot()->left->CountPolys(), 1);
  EXPECT_EQ(a.GetRoot()->right->CountPolys(), 1);

  // Centroids at x 0.5, 1, 2, 2.5 of a box 0..3: split on x at 1.5.
  Soup four;
  for (float c : {0.5f, 1.0f, 2.0f, 2.5f}) {
    float lo = c == 0.5f ? 0 : c - 0.5f, hi = c == 2.5f ? 3 : c + 0.5f;
    four.Add({lo, 0, 0}, {hi, 0, 0}, {3 * c - lo - hi, 0.2f, 0.1f});
  }
  AABBTree b;
  p = four.Fill(b);
  b.Build();
  AABBNode *root = b.GetRoot();
  EXPECT_EQ(root->box.min.x, 0);
  EXPECT_EQ(root->box.max.x, 3);
  std::vector<const AABBPoly *> left, right;
  ReferenceQuery(root->left, DBox({-9, -9, -9}, {9, 9, 9}), left);
  ReferenceQuery(root->right, DBox({-9, -9, -9}, {9, 9, 9}), right);
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  std::vector<const AABBPoly *> wantLeft{p[0], p[1]}, wantRight{p[2], p[3]};
  std::sort(wantLeft.begin(), wantLeft.end());
  std::sort(wantRight.begin(), wantRight.end());
  EXPECT_EQ(left, wantLeft);
  EXPECT_EQ(right, wantRight);
  EXPECT_EQ(root->left->box.max.x, 1.5f);
  EXPECT_EQ(root->right->box.min.x, 1.5f);

  // Five on one side: three stay, two move (the list is in reverse order).
  Soup five;
  for (int i = 0; i < 5; i++) five.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  AABBTree c;
  p = five.Fill(c);
  c.Build();
  int leaves = 0;
  CheckInvariants(c.GetRoot(), leaves);
  EXPECT_EQ(leaves, 5);
  std::vector<const AABBPoly *> l5, r5;
  ReferenceQuery(c.GetRoot()->left, DBox({-9, -9, -9}, {9, 9, 9}), l5);
  ReferenceQuery(c.GetRoot()->right, DBox({-9, -9, -9}, {9, 9, 9}), r5);
  EXPECT_EQ(l5.size() + r5.size(), 5u);
  EXPECT_TRUE(l5.size() == 3 || r5.size() == 3);
}

TEST(AABBTree, TouchingBoxesAreNotVisitedAndCallbackStops) {
  Soup s;
  s.Add({0, 0, 0}, {1, 0, 1}, {0, 1, 1});
  s.Add({5, 0, 0}, {6, 0, 1}, {5, 1, 1});
  AABBTree tree;
  std::vector<AABBPoly *> p = s.Fill(tree);
  tree.Build();
  std::vector<AABBPoly *> seen;
  auto collect = [&](AABBPoly *q) {
    seen.push_back(q);
    return true;
  };
  EXPECT_TRUE(tree.Query(DBox({1, 0, 0}, {5, 1, 1}), collect)); // touches both
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(tree.Query(DBox({0.9f, 0.5f, 0.5f}, {5, 1, 1}), collect));
  EXPECT_EQ(seen, std::vector<AABBPoly *>{p[0]});

  int calls = 0;
  EXPECT_FALSE(
      tree.Query(DBox({-1, -1, -1}, {9, 9, 9}), [&](AABBPoly *) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);

  // A plain function pointer, and a null one.
  static int fnCalls;
  fnCalls = 0;
  bool (*fn)(AABBPoly *) = [](AABBPoly *) { return ++fnCalls, true; };
  EXPECT_TRUE(tree.Query(DBox({-1, -1, -1}, {9, 9, 9}), fn));
  EXPECT_EQ(fnCalls, 2);
  fn = nullptr;
  EXPECT_TRUE(tree.Query(DBox({-1, -1, -1}, {9, 9, 9}), fn));
  // From a given node: only its subtree.
  seen.clear();
  EXPECT_TRUE(tree.Query(DBox({-1, -1, -1}, {9, 9, 9}), collect, tree.GetRoot()->right));
  EXPECT_EQ(seen, std::vector<AABBPoly *>{p[1]});
}

// A query from the root walks the array Build laid out; changes after the
// build must not answer from that array.
TEST(AABBTree, QueriesSeeTheTreeAsItStandsAfterChanges) {
  Soup s;
  for (int i = 0; i < 50; i++) s.Add({float(i), 0, 0}, {float(i) + 1, 1, 0}, {float(i), 0, 1});
  Soup extra;
  extra.Add({3, 0, 0}, {4, 1, 0}, {3, 0, 1});
  const DBox all({-1, -1, -1}, {99, 2, 2});
  auto visit = [&](AABBTree &tree) {
    std::vector<const AABBPoly *> got, want;
    tree.Query(all, [&](AABBPoly *p) { return got.push_back(p), true; });
    ReferenceQuery(tree.GetRoot(), all, want);
    EXPECT_EQ(got, want);
    return got.size();
  };
  AABBTree tree;
  s.Fill(tree);
  tree.Build();
  EXPECT_EQ(visit(tree), 50u);
  extra.Fill(tree); // lands at the root, which a walk then takes for a leaf
  EXPECT_EQ(visit(tree), 1u);
  tree.Clear();
  s.Fill(tree);
  EXPECT_EQ(visit(tree), 50u); // not built: the root holds them all
  tree.Build();
  EXPECT_EQ(visit(tree), 50u);
  tree.Clear();
  EXPECT_TRUE(tree.Query(all, [](AABBPoly *) { return false; }));
}

TEST(AABBTree, RandomSoupsMatchBruteForce) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> grid(0, 20); // on a grid: many faces touch exactly
  std::uniform_real_distribution<float> off(-2, 2);
  for (int round = 0; round < 20; round++) {
    Soup s;
    int n = 1 + round * 37;
    for (int i = 0; i < n; i++) {
      DVector3 a(float(grid(rng)), float(grid(rng)), float(grid(rng)));
      if (round % 2) // some soups off the grid
        s.Add(a, a + DVector3(off(rng), off(rng), off(rng)),
              a + DVector3(off(rng), off(rng), off(rng)));
      else
        s.Add(a, a + DVector3(1, 0, float(grid(rng) % 3)), a + DVector3(0, 2, 1));
    }
    AABBTree tree;
    std::vector<AABBPoly *> polys = s.Fill(tree);
    tree.Build();
    int leaves = 0;
    CheckInvariants(tree.GetRoot(), leaves);
    EXPECT_EQ(leaves, n);

    for (int q = 0; q < 40; q++) {
      DVector3 lo(float(grid(rng)), float(grid(rng)), float(grid(rng)));
      DBox box(lo, lo + DVector3(float(grid(rng) % 8), float(grid(rng) % 8), float(grid(rng) % 8)));
      std::vector<const AABBPoly *> got, want, order;
      EXPECT_TRUE(tree.Query(box, [&](AABBPoly *p) {
        got.push_back(p);
        return true;
      }));
      if (n > 1) {
        ReferenceQuery(tree.GetRoot(), box, order);
        EXPECT_EQ(got, order); // same order as the recursion
      }
      for (AABBPoly *p : polys)
        if (n == 1 || TriangleBox(p).Overlaps(box)) want.push_back(p);
      std::vector<const AABBPoly *> sorted = got;
      std::sort(sorted.begin(), sorted.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(sorted, want) << "round " << round << " query " << q;

      // Stopping after k calls gives exactly the first k.
      if (got.size() >= 2) {
        size_t k = got.size() / 2, calls = 0;
        std::vector<const AABBPoly *> part;
        EXPECT_FALSE(tree.Query(box, [&](AABBPoly *p) {
          part.push_back(p);
          return ++calls < k;
        }));
        EXPECT_EQ(part, std::vector<const AABBPoly *>(got.begin(), got.begin() + long(k)));
      }
    }
  }
}

// A box that drifts a little each query, as a wheel's ray does, queried
// through a kept cache: the same polygons in the same order as a query from
// the root, stopping where it stops, across rebuilds, another tree, a
// crowded spot the cache can't hold, and boxes that are NaN or inside out.
TEST(AABBTree, QueriesNearTheLastOneVisitAsFromTheRoot) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> at(0, 20), off(-2, 2), drift(-0.08f, 0.08f);
  Soup soups[2];
  for (Soup &s : soups) {
    for (int i = 0; i < 150; i++) {
      const DVector3 a(at(rng), at(rng) / 8, at(rng)); // on a road 20 m square
      s.Add(a, a + DVector3(off(rng), off(rng), off(rng)), a + DVector3(off(rng), 0, off(rng)));
    }
    // A crowd of a hundred triangles on one spot: more than a cache holds.
    for (int i = 0; i < 100; i++) s.Add({10, 0, 10}, {11, 1, 10}, {10, 1, 11});
  }
  AABBTree trees[2];
  for (int t = 0; t < 2; t++) {
    soups[t].Fill(trees[t]);
    trees[t].Build();
  }
  AABBTree::QueryCache cache;
  DVector3 wheel(2, 3.5f, 2);
  int held = 0, stopped = 0;
  for (int q = 0; q < 20000; q++) {
    AABBTree &tree = trees[(q / 5000) % 2]; // the cache moves to the other tree and back
    if (q == 12000) {                       // rebuilt with one more triangle
      trees[0].AddPoly(new AABBPoly(&soups[0].verts[0], &soups[0].verts[4], &soups[0].verts[8]));
      trees[0].Build();
    }
    wheel += DVector3(drift(rng) + 0.01f, drift(rng), drift(rng) + 0.01f);
    if (wheel.x > 20) wheel.x = 0;
    if (wheel.z > 20) wheel.z = 0;
    if (wheel.y < 3 || wheel.y > 4) wheel.y = 3.5f;
    DBox box(wheel - DVector3(0.001f, 4, 0.001f), wheel + DVector3(0.001f, 0.001f, 0.001f));
    if (q % 997 == 0) box.min.y = nan;
    if (q % 991 == 0) std::swap(box.min, box.max);
    if (q % 1009 == 0) box = DBox({9.5f, -1, 9.5f}, {10.5f, 2, 10.5f}); // the crowd
    std::vector<const AABBPoly *> want, got;
    tree.Query(box, [&](AABBPoly *p) { return want.push_back(p), true; });
    const size_t stopAfter = want.size() > 1 && q % 3 == 0 ? want.size() / 2 : want.size() + 1;
    const bool whole = tree.QueryNear(
        box, [&](AABBPoly *p) { return got.push_back(p), got.size() < stopAfter; }, cache, 0.5f);
    if (stopAfter <= want.size()) {
      want.resize(stopAfter);
      stopped++;
    }
    ASSERT_EQ(got, want) << "query " << q;
    EXPECT_EQ(whole, stopAfter > want.size()) << "query " << q;
    held += cache.layout != 0 && cache.count > 0;
  }
  EXPECT_GT(held, 10000) << "the cache serves most queries";
  EXPECT_GT(stopped, 1000);
}

// A query from the root rules subtrees out on boxes rounded outwards to
// steps of the root's box; only the leaves' exact boxes decide. Soups whose
// steps are much coarser than their triangles, far from the origin, flat,
// or spanning nearly the whole float range, and query boxes that touch
// leaf faces exactly, lie outside, are inside out, infinite or NaN: the
// same polygons in the same order as the node walk.
TEST(AABBTree, RoundedBoxesNeverChangeWhatAQueryVisits) {
  const float inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  struct Shape {
    const char *what;
    DVector3 origin;
    float spacing, size; // on a 40 x 40 grid in x and z
    float height;        // of the triangles' tips; 0 leaves y without extent
  } shapes[] = {
      {"fine grid far out", {1e5f, -3e4f, 2e5f}, 0.01f, 0.01f, 0.002f},
      {"flat", {-20, 0, -20}, 1, 1, 0},
      {"sparse and huge", {-1e30f, 0, -1e30f}, 5e28f, 1e27f, 1e20f},
      {"tiny", {0, 0, 0}, 1e-30f, 1e-30f, 1e-30f},
  };
  for (const Shape &sh : shapes) {
    Soup s;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cell(0, 39);
    for (int i = 0; i < 400; i++) {
      const DVector3 a =
          sh.origin + DVector3(float(cell(rng)) * sh.spacing, 0, float(cell(rng)) * sh.spacing);
      s.Add(a, a + DVector3(sh.size, sh.height, 0), a + DVector3(0, sh.height, sh.size));
    }
    AABBTree tree;
    s.Fill(tree);
    tree.Build();
    std::vector<DBox> boxes;
    // Every leaf's own box, thickened, and the same box moved to touch it from each side.
    for (size_t i = 0; i < s.verts.size(); i += 3) {
      DBox b(s.verts[i], s.verts[i]);
      for (size_t k = 1; k < 3; k++) {
        b.min.Set(std::min(b.min.x, s.verts[i + k].x), std::min(b.min.y, s.verts[i + k].y),
                  std::min(b.min.z, s.verts[i + k].z));
        b.max.Set(std::max(b.max.x, s.verts[i + k].x), std::max(b.max.y, s.verts[i + k].y),
                  std::max(b.max.z, s.verts[i + k].z));
      }
      boxes.push_back(b);
      DBox thick = b; // a flat leaf's own box overlaps nothing
      thick.min.y -= sh.size;
      thick.max.y += sh.size;
      boxes.push_back(thick);
      DBox left(DVector3(b.min.x - sh.size, b.min.y, b.min.z), DVector3(b.min.x, b.max.y, b.max.z));
      DBox below(DVector3(b.min.x, b.min.y - 1, b.min.z), DVector3(b.max.x, b.min.y, b.max.z));
      DBox beyond(DVector3(b.min.x, b.min.y, b.max.z),
                  DVector3(b.max.x, b.max.y, b.max.z + sh.size));
      boxes.insert(boxes.end(), {left, below, beyond});
    }
    const DVector3 o = sh.origin;
    const float far = 100 * sh.spacing;
    boxes.insert(boxes.end(),
                 {
                     DBox(o - DVector3(far, far, far), o - DVector3(far / 2, far / 2, far / 2)),
                     DBox(o + DVector3(far, far, far), o + DVector3(2 * far, 2 * far, 2 * far)),
                     DBox(o + DVector3(far, far, far), o - DVector3(far, far, far)), // inside out
                     DBox(DVector3(-inf, -inf, -inf), DVector3(inf, inf, inf)),
                     DBox(DVector3(inf, inf, inf), DVector3(-inf, -inf, -inf)),
                     DBox(DVector3(nan, -inf, -inf), DVector3(inf, inf, inf)),
                     DBox(DVector3(-inf, -inf, -inf), DVector3(inf, nan, inf)),
                 });
    size_t visited = 0;
    for (const DBox &b : boxes) {
      std::vector<const AABBPoly *> got, want;
      tree.Query(b, [&](AABBPoly *p) { return got.push_back(p), true; });
      ReferenceQuery(tree.GetRoot(), b, want);
      ASSERT_EQ(got, want) << sh.what << " box (" << b.min.x << " " << b.min.y << " " << b.min.z
                           << ")-(" << b.max.x << " " << b.max.y << " " << b.max.z << ")";
      visited += got.size();
    }
    EXPECT_GT(visited, 2 * s.verts.size() / 3)
        << sh.what; // every leaf at least by its own box and the whole space
  }
}

// Each split peels one triangle off to the right, so the chain is as deep
// as it has triangles and every level leaves a right sibling pending. (A
// chain costs its length squared over two to build: the 100,000 triangles
// here are a 4,000-deep chain plus a cluster far up y, split off first.)
Soup WorstCase(int chain, int cluster) {
  Soup s;
  for (int k = 0; k < chain; k++) {
    float z = float(-k), e = float(chain - k + 1);            // box centre and half extent
    s.Add({z - e, 0, 0}, {z + e, 0.1f, 0}, {z + 1.5f, 0, 0}); // centroid z + 0.5
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 100);
  for (int i = 0; i < cluster; i++) {
    DVector3 a(u(rng), 1e6f + u(rng), u(rng));
    s.Add(a, a + DVector3(1, 0, 0), a + DVector3(0, 0, 1));
  }
  return s;
}

constexpr int CHAIN = 4000, CLUSTER = 96000;

void *DeepTreeWork(void *arg) {
  auto *result = static_cast<std::vector<int> *>(arg);
  Soup s = WorstCase(CHAIN, CLUSTER);
  AABBTree tree;
  s.Fill(tree);
  tree.Build();
  int depth = 0;
  for (AABBNode *node = tree.GetRoot(); node->left; node = node->left) depth++;
  int calls = 0;
  DBox all({-1e7f, -1, -1}, {1e7f, 2e6f, 200});
  bool ok = tree.Query(all, [&](AABBPoly *) { return ++calls, true; });
  int stopped = 0;
  bool stop = tree.Query(all, [&](AABBPoly *) { return ++stopped < CHAIN; });
  static int lines;
  lines = 0;
  QOutputFunc old = qmsg_set_output([](const char *) { lines++; });
  tree.DbgPrint();
  qmsg_set_output(old);
  *result = {depth, calls, ok, stopped, stop, lines};
  tree.Clear();
  return nullptr;
}

TEST(AABBTree, DeepChainWithoutStackOverflow) {
  // A small stack makes any recursion over the depth fail for certain.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 << 10);
  std::vector<int> r;
  pthread_t th;
  ASSERT_EQ(pthread_create(&th, &attr, DeepTreeWork, &r), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], CHAIN); // root, then one left step per chain triangle
  EXPECT_EQ(r[1], CHAIN + CLUSTER);
  EXPECT_EQ(r[2], 1);
  EXPECT_EQ(r[3], CHAIN);
  EXPECT_EQ(r[4], 0);
  EXPECT_EQ(r[5], 2 * (CHAIN + CLUSTER) - 1 + 1); // every node, then the totals
}

TEST(AABBTree, DbgPrintAndClearFreesUserDataOnce) {
  int before = qmemgetlivecount();
  Soup s;
  s.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  s.Add({4, 0, 0}, {5, 0, 0}, {4, 1, 0});
  s.Add({8, 0, 0}, {9, 0, 0}, {8, 1, 0});
  auto *tree = new AABBTree;
  for (AABBPoly *p : s.Fill(*tree)) p->userData = qcalloc(16);
  EXPECT_EQ(qmemgetlivecount(), before + 3);
  tree->Build();
  MessageCapture cap;
  tree->DbgPrint();
  ASSERT_EQ(cap.count(), 6u);
  EXPECT_EQ(cap.texts()[0], "0: Node (0.00,0.00,0.00)-(9.00,1.00,0.00); 0 polys\n");
  EXPECT_EQ(cap.texts()[1].substr(0, 9), "1:  Node ");
  EXPECT_EQ(cap.texts()[5], "Total #nodes: 5, total #polys: 3\n");
  tree->Clear();
  EXPECT_EQ(tree->GetRoot(), nullptr);
  EXPECT_EQ(qmemgetlivecount(), before);
  cap.clear();
  tree->DbgPrint(); // no root: nothing
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_TRUE(tree->Query(DBox(), [](AABBPoly *) { return false; }));
  delete tree;
  EXPECT_EQ(qmemgetlivecount(), before);
}

// A model as the model library keeps one: parts with packed float positions
// and a 16-bit index list.
struct Part {
  std::vector<float> positions;
  std::vector<uint16_t> indices;
};
struct Model {
  std::vector<Part> parts;
  int GetGeobCount() const { return int(parts.size()); }
  const Part *GetGeob(int i) const { return &parts[size_t(i)]; }
};

// One polygon per whole triangle of every part, pointing into the part's own
// positions; indices that make no whole triangle are left out.
TEST(AABBTree, ModelPartsGiveOnePolygonPerTriangle) {
  Model m;
  m.parts.push_back({{0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 3, 0}, {0, 1, 2, 2, 1, 3, 0, 1}});
  m.parts.push_back({{10, 0, 0, 11, 0, 0, 10, 1, 0}, {2, 1, 0}});
  AABBTree tree;
  tree.AddGeode(&m);
  ASSERT_EQ(tree.GetRoot()->CountPolys(), 3);
  tree.Build();
  std::vector<AABBPoly *> found;
  auto collect = [&](AABBPoly *p) {
    found.push_back(p);
    return true;
  };
  tree.Query(DBox(DVector3(9, -1, -1), DVector3(12, 2, 1)), collect);
  ASSERT_EQ(found.size(), 1u);
  const DVector3 *far = reinterpret_cast<const DVector3 *>(m.parts[1].positions.data());
  EXPECT_EQ(found[0]->v[0], far + 2);
  EXPECT_EQ(found[0]->v[1], far + 1);
  EXPECT_EQ(found[0]->v[2], far);
  found.clear();
  tree.Query(DBox(DVector3(2, 2, -1), DVector3(4, 4, 1)), collect);
  ASSERT_EQ(found.size(), 1u) << "only the second triangle reaches (3, 3)";
  const DVector3 *near = reinterpret_cast<const DVector3 *>(m.parts[0].positions.data());
  EXPECT_EQ(found[0]->v[2], near + 3);
}

} // namespace
