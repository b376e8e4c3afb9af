// Triangle trees: building, ray casts, the stored form and damaged data.
#include "platform/newton/treechecksum.h"
#include "scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A bumpy field of quads with attributes 0..9.
NewtonCollision *Field(NewtonWorld *world, int n, int optimize = 1) {
  // Faces are accepted between BeginBuild and EndBuild. The caller gets the finished tree and has
  // to release it.
  NewtonCollision *tree = NewtonCreateTreeCollision(world, 0);
  NewtonTreeCollisionBeginBuild(tree);
  // Height depends on the grid indices alone, so neighbouring quads get identical corners along
  // their shared edge. It stays within 0.3 of zero, well inside the span of the rays in Cast.
  auto height = [](int i, int j) {
    return 0.3f * std::sin(0.7f * float(i)) * std::cos(0.4f * float(j));
  };
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      // Corners run (i, j), (i, j+1), (i+1, j+1), (i+1, j), an order whose normal points up,
      // towards +y.
      float quad[12] = {float(i),         height(i, j), float(j),         float(i),
                        height(i, j + 1), float(j + 1), float(i + 1),     height(i + 1, j + 1),
                        float(j + 1),     float(i + 1), height(i + 1, j), float(j)};
      NewtonTreeCollisionAddFace(tree, 4, quad, 12, (i + j) % 10);
    }
  NewtonTreeCollisionEndBuild(tree, optimize);
  return tree;
}

// t is the fraction of the way from p0 to p1 at which the ray hits; the tests take a value above 1
// as a miss.
struct Hit {
  float t;
  float n[3];
  int attribute;
};

// Shoots straight down from y = 5 to y = -5, so a surface at height 0 is hit at t = 0.5.
Hit Cast(NewtonCollision *tree, float x, float z) {
  Hit h{};
  float p0[3] = {x, 5, z}, p1[3] = {x, -5, z};
  // Set beforehand to a value no face of these tests carries, so an attribute that was not written
  // can be told apart.
  h.attribute = -1;
  h.t = NewtonTreeCollisionRayCast(tree, p0, p1, h.n, &h.attribute);
  return h;
}

TEST(Tree, FacesAttributesAndRays) {
  scene::World w;
  NewtonCollision *tree = Field(w, 8);
  // Each quad counts as two triangles: 64 quads, 128 faces.
  EXPECT_EQ(NewtonTreeCollisionGetFaceCount(tree), 8 * 8 * 2);
  Hit h = Cast(tree, 2.5f, 3.25f);
  EXPECT_LT(h.t, 1);
  // The ray falls into cell i = 2, j = 3, whose attribute is (2 + 3) % 10 = 5.
  EXPECT_EQ(h.attribute, 5);
  EXPECT_GT(h.n[1], 0.5f);
  EXPECT_GT(Cast(tree, 20, 20).t, 1); // off the field
  // Faces without area are dropped, polygons become fans.
  NewtonCollision *odd = NewtonCreateTreeCollision(w, 0);
  NewtonTreeCollisionBeginBuild(odd);
  const float line[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  const float pentagon[15] = {0, 0, 0, 0, 0, 1, 1, 0, 2, 2, 0, 1, 2, 0, 0};
  NewtonTreeCollisionAddFace(odd, 3, line, 12, 1);
  NewtonTreeCollisionAddFace(odd, 5, pentagon, 12, 4);
  NewtonTreeCollisionEndBuild(odd, 0);
  // The collinear triangle adds 0 and the pentagon's fan adds 5 - 2 = 3.
  EXPECT_EQ(NewtonTreeCollisionGetFaceCount(odd), 3);
  EXPECT_EQ(Cast(odd, 1, 1).attribute, 4);
  NewtonReleaseCollision(w, odd);
  NewtonReleaseCollision(w, tree);
}

// Offsets in the stored form.
constexpr size_t VERSION = 4, VERTICES = 8, TRIANGLES = 12, NODES = 16, EDGES = 20;
// Between the two lie nine floats: 48 + 36 = 84. Vertices follow the header directly.
constexpr size_t TREE_BOX = 48, FIRST_VERTEX = 84;

// memcpy because an offset into the string need not be aligned for a 32-bit access; the bytes go
// in the machine's own order.
void Put32(std::string &b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
uint32_t Get32(const std::string &b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}
// The sum covers everything but the last 8 bytes, which hold it. The string must have at least 8
// bytes, or the unsigned size - 8 wraps around.
void Reseal(std::string &b) {
  uint64_t sum = NewtonTreeChecksum(reinterpret_cast<const uint8_t *>(b.data()), b.size() - 8);
  memcpy(&b[b.size() - 8], &sum, 8);
}

TEST(Tree, StoredFormReadsBackTheSameTree) {
  scene::World w;
  NewtonCollision *tree = Field(w, 12);
  std::string bytes = scene::Serialize(w, tree);
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 4), "VKCT");
  NewtonCollision *loaded = scene::Deserialize(w, bytes);
  ASSERT_NE(loaded, nullptr);
  // Comparing the bytes of a second store covers every stored field, including those that the ray
  // casts below can't show.
  EXPECT_EQ(scene::Serialize(w, loaded), bytes);
  EXPECT_EQ(NewtonTreeCollisionGetFaceCount(loaded), NewtonTreeCollisionGetFaceCount(tree));
  // The steps are uneven so that the samples land at varied places in the cells and none falls on
  // a whole-number grid line.
  for (float x = 0.1f; x < 12; x += 0.73f)
    for (float z = 0.2f; z < 12; z += 0.61f) {
      Hit a = Cast(tree, x, z), b = Cast(loaded, x, z);
      // Exact equality is meant: the same stored floats must give the same arithmetic, to the last
      // bit.
      EXPECT_EQ(a.t, b.t);
      EXPECT_EQ(a.attribute, b.attribute);
      for (int k = 0; k < 3; k++) EXPECT_EQ(a.n[k], b.n[k]);
    }
  NewtonReleaseCollision(w, loaded);
  NewtonReleaseCollision(w, tree);

  // An empty tree stores and loads too.
  NewtonCollision *empty = NewtonCreateTreeCollision(w, 0);
  // Begin and end with no face between them still make a valid tree, with a face count of 0 and a
  // miss for the ray.
  NewtonTreeCollisionBeginBuild(empty);
  NewtonTreeCollisionEndBuild(empty, 1);
  std::string none = scene::Serialize(w, empty);
  NewtonCollision *back = scene::Deserialize(w, none);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(NewtonTreeCollisionGetFaceCount(back), 0);
  EXPECT_GT(Cast(back, 0, 0).t, 1);
  EXPECT_EQ(scene::Serialize(w, back), none);
  NewtonReleaseCollision(w, back);
  NewtonReleaseCollision(w, empty);
}

// Whatever loads stores back byte for byte, boxes of an empty tree included
// (they used to come back as zeros).
TEST(Tree, EmptyTreeKeepsItsBoxes) {
  scene::World w;
  NewtonCollision *empty = NewtonCreateTreeCollision(w, 0);
  NewtonTreeCollisionBeginBuild(empty);
  NewtonTreeCollisionEndBuild(empty, 1);
  std::string bytes = scene::Serialize(w, empty);
  NewtonReleaseCollision(w, empty);
  // Fifteen distinct values, so that a swapped or dropped one shows. They fill bytes 24 to 84,
  // right up to FIRST_VERTEX; the seventh, -7, lands at TREE_BOX.
  const float boxes[15] = {-1, -2, -3, 4, 5, 6, -7, -8, -9, 10, 11, 12, 0.5f, 0.25f, 2};
  memcpy(&bytes[24], boxes, sizeof boxes);
  // Without a new sum the edited bytes would be refused before their boxes could be compared.
  Reseal(bytes);
  NewtonCollision *loaded = scene::Deserialize(w, bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(scene::Serialize(w, loaded), bytes);
  NewtonReleaseCollision(w, loaded);
}

TEST(Tree, DamagedDataIsRefused) {
  scene::World w;
  NewtonCollision *tree = Field(w, 3);
  const std::string good = scene::Serialize(w, tree);
  NewtonReleaseCollision(w, tree);
  uint32_t vertices = Get32(good, VERTICES), triangles = Get32(good, TRIANGLES),
           nodes = Get32(good, NODES);
  // The parts follow one another: 12 bytes a vertex, 16 a triangle, 16 a node, 20 an edge. The 18
  // triangles of this 3 x 3 field take 288 bytes.
  size_t firstTriangle = FIRST_VERTEX + 12 * size_t(vertices);
  size_t firstNode = firstTriangle + 16 * size_t(triangles);
  // The root is an inner node; find a leaf.
  ASSERT_LT(int32_t(Get32(good, firstNode + 12)), 0);
  // The word at offset 12 of a node is negative for an inner node, where it holds an escape, and a
  // triangle index for a leaf. The walk steps node by node to the first leaf.
  size_t leaf = firstNode;
  while (int32_t(Get32(good, leaf + 12)) < 0) leaf += 16;
  // Edge entries as the writer stores them: once each, keys ascending.
  size_t firstEdge = firstNode + 16 * size_t(nodes);
  // The last two cases swap or copy the first two edge entries, so both must exist.
  ASSERT_GE(Get32(good, EDGES), 2u);

  // With reseal set, the sum is made right again after the damage, so the loader has to notice the
  // damage itself. Without it the sum or the length may give it away.
  struct Case {
    const char *name;
    std::function<void(std::string &)> damage;
    bool reseal;
  };
  // Bad values sit just past the limit where there is one: index "vertices" is the first that does
  // not exist, and -(nodes + 1) escapes one node too far. 0x80000000 is tried by itself because
  // negating it overflows an int32, and 0x7fc00000 is a NaN.
  const Case cases[] = {
      {"empty", [](std::string &b) { b.clear(); }, false},
      {"header only", [](std::string &b) { b.resize(FIRST_VERTEX); }, false},
      {"cut short", [](std::string &b) { b.resize(b.size() - 9); }, false},
      {"one bit flipped", [](std::string &b) { b[FIRST_VERTEX + 5] ^= 0x10; }, false},
      {"foreign magic", [](std::string &b) { b[0] = 'N'; }, true},
      {"next version", [](std::string &b) { Put32(b, VERSION, 2); }, true},
      {"huge triangle count", [](std::string &b) { Put32(b, TRIANGLES, 0x7fffffff); }, true},
      {"count promises more", [&](std::string &b) { Put32(b, VERTICES, vertices + 1); }, true},
      {"nodes without triangles", [](std::string &b) { Put32(b, TRIANGLES, 0); }, true},
      {"index past the vertices", [&](std::string &b) { Put32(b, firstTriangle + 4, vertices); },
       true},
      {"triangle without area",
       [&](std::string &b) { Put32(b, firstTriangle + 4, Get32(b, firstTriangle)); }, true},
      {"vertex not a number", [](std::string &b) { Put32(b, FIRST_VERTEX, 0x7fc00000); }, true},
      {"tree box upside down",
       [](std::string &b) {
         // Becomes the smallest x of the tree's box, far above its largest.
         float big = 1e6f;
         memcpy(&b[TREE_BOX], &big, 4);
       },
       true},
      {"escape past the end",
       [&](std::string &b) { Put32(b, firstNode + 12, uint32_t(-int32_t(nodes + 1))); }, true},
      {"escape of INT_MIN", [&](std::string &b) { Put32(b, firstNode + 12, 0x80000000u); }, true},
      {"leaf past the triangles", [&](std::string &b) { Put32(b, leaf + 12, triangles); }, true},
      {"leaf in a missing part", [&](std::string &b) { Put32(b, leaf + 12, 1u << 21); }, true},
      {"edge keys out of order",
       [&](std::string &b) {
         // Whole entries change places, so each one remains well formed and the order of the keys
         // is all that is wrong.
         std::string first = b.substr(firstEdge, 20);
         b.replace(firstEdge, 20, b.substr(firstEdge + 20, 20));
         b.replace(firstEdge + 20, 20, first);
       },
       true},
      {"edge key repeated", [&](std::string &b) { Put32(b, firstEdge + 20, Get32(b, firstEdge)); },
       true},
  };
  for (const Case &c : cases) {
    // A fresh copy for each case, so that damage does not add up.
    std::string bad = good;
    c.damage(bad);
    if (c.reseal && bad.size() >= 8) Reseal(bad);
    NewtonCollision *loaded = scene::Deserialize(w, bad);
    // EXPECT lets the remaining cases run after a failure, which is why a tree that did load is
    // released below.
    EXPECT_EQ(loaded, nullptr) << c.name;
    if (loaded) NewtonReleaseCollision(w, loaded);
  }
  // The untouched bytes still load.
  NewtonCollision *loaded = scene::Deserialize(w, good);
  EXPECT_NE(loaded, nullptr);
  NewtonReleaseCollision(w, loaded);
}

} // namespace
