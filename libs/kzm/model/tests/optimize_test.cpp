// The model optimisers on small hand-made models.
#include "kzm/dof/dgeodeoptimize.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// MakeGeob stores start and count times three, so {3, 3, 1} becomes start 9 and count 9 on
// material 1.
struct Burst {
  int start, count, mtl; // in indices
};

// An object of vertices numbered by x (positions (x, 0, 0)) unless given.
DGeob *MakeGeob(DGeode *owner, int vertices, std::vector<int> indices, std::vector<Burst> bursts) {
  auto *g = new DGeob(owner);
  g->SetVertexCount(vertices);
  g->positions.assign(size_t(vertices) * 3, 0.f);
  // Each x is the vertex's own number, so after a pass X() tells which original vertex now sits in
  // a slot.
  for (int v = 0; v < vertices; v++) g->positions[3 * v] = float(v);
  g->indices.assign(indices.begin(), indices.end());
  for (size_t b = 0; b < bursts.size(); b++) {
    g->burstStart[b] = 3 * bursts[b].start;
    g->burstCount[b] = 3 * bursts[b].count;
    g->burstMtlID[b] = bursts[b].mtl;
    // Three vertices per primitive means triangles; a test that wants something else overwrites
    // this afterwards.
    g->burstVperP[b] = 3;
  }
  g->bursts = int(bursts.size());
  owner->AddGeob(g);
  return g;
}

DMaterial *Named(const char *name) {
  auto *m = new DMaterial;
  m->SetName(name);
  return m;
}

// Copies to plain ints so that a test can compare the whole list with a literal vector.
std::vector<int> Indices(const DGeob *g) { return {g->indices.begin(), g->indices.end()}; }
float X(const DGeob *g, int v) { return g->positions[3 * v]; }

// GoogleTest makes a new fixture for each test. Members are built in order and destroyed in
// reverse, so reset_ outlives cap_.
class OptimizeTest : public ::testing::Test {
protected:
  kzmtest::GlobalReset reset_;
  vtest::MessageCapture cap_;
};

TEST_F(OptimizeTest, BurstsOfOneMaterialJoinInFirstUseOrder) {
  DGeode model("m");
  auto *multi = Named("multi");
  for (const char *n : {"A", "B", "C"}) multi->AddSubMaterial(Named(n));
  model.AddMaterial(multi);
  // Bursts on A, B, A, C, B, one triangle each.
  DGeob *g = MakeGeob(&model, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
                      {{0, 3, 0}, {3, 3, 1}, {6, 3, 0}, {9, 3, 2}, {12, 3, 1}});
  // Five bursts on three materials leave three, so two joins are counted.
  EXPECT_EQ(DGeobOptimizeBursts(g), 2);
  ASSERT_EQ(g->bursts, 3);
  // The two A triangles (0 to 2, 6 to 8) come first, then both of B, then C. Within a material the
  // old order stays.
  EXPECT_EQ(Indices(g), (std::vector<int>{0, 1, 2, 6, 7, 8, 3, 4, 5, 12, 13, 14, 9, 10, 11}));
  // Six indices of A take 18 units, so B starts at 18 and C at 36; C has one triangle, hence 9.
  int starts[] = {0, 18, 36}, counts[] = {18, 18, 9}, mtls[] = {0, 1, 2};
  for (int b = 0; b < 3; b++) {
    EXPECT_EQ(g->burstStart[b], starts[b]) << b;
    EXPECT_EQ(g->burstCount[b], counts[b]) << b;
    EXPECT_EQ(g->burstMtlID[b], mtls[b]) << b;
  }
}

TEST_F(OptimizeTest, BurstsOutsideTheListOrASingleBurstAreLeftAlone) {
  DGeode model("m");
  model.AddMaterial(Named("A"));
  DGeob *one = MakeGeob(&model, 3, {0, 1, 2}, {{0, 3, 0}});
  EXPECT_EQ(DGeobOptimizeBursts(one), 0);
  // The second burst claims indices 3 to 5 of a list that has only three.
  DGeob *bad = MakeGeob(&model, 3, {0, 1, 2}, {{0, 3, 0}, {3, 3, 0}});
  EXPECT_EQ(DGeobOptimizeBursts(bad), 0);
  EXPECT_EQ(bad->bursts, 2);
  // Both bursts claim the same three indices, so joining them would repeat the triangle.
  DGeob *overlapping = MakeGeob(&model, 3, {0, 1, 2}, {{0, 3, 0}, {0, 3, 0}});
  EXPECT_EQ(DGeobOptimizeBursts(overlapping), 0);
  EXPECT_EQ(overlapping->bursts, 2);
  DGeob *lines = MakeGeob(&model, 6, {0, 1, 2, 3, 4, 5}, {{0, 3, 0}, {3, 3, 0}});
  // A burst that isn't made of triangles keeps its neighbour from being joined too, though both
  // use material 0.
  lines->burstVperP[0] = 2;
  EXPECT_EQ(DGeobOptimizeBursts(lines), 0);
}

TEST_F(OptimizeTest, SeparateTrianglesWeldThenPack) {
  DGeode model("m");
  model.AddMaterial(Named("A"));
  DGeob *g = MakeGeob(&model, 6, {0, 1, 2, 3, 4, 5}, {{0, 6, 0}});
  // Fourth equal to the second, sixth equal to the third.
  for (int c = 0; c < 3; c++) {
    // Floats 9 to 11 are vertex 3 and take vertex 1; floats 15 to 17 are vertex 5 and take vertex
    // 2.
    g->positions[9 + c] = g->positions[3 + c];
    g->positions[15 + c] = g->positions[6 + c];
  }
  // A mark on vertex 4, the one that packing has to move.
  g->positions[12] = 7;
  // Welding only redirects indices (3 to 1, 5 to 2); the vertices stay until the pack, so the
  // count is still 6.
  EXPECT_EQ(DGeobMergeVertices(g), 2);
  EXPECT_EQ(Indices(g), (std::vector<int>{0, 1, 2, 1, 4, 2}));
  EXPECT_EQ(g->GetVertexCount(), 6);
  // Vertex 4 moves into slot 3. In both packing tests the result matches the fall of the highest
  // used index: here 4 to 3 gives 1.
  EXPECT_EQ(DGeobPackIndices(g), 1);
  EXPECT_EQ(g->GetVertexCount(), 4);
  EXPECT_EQ(Indices(g), (std::vector<int>{0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(X(g, 3), 7);
  EXPECT_EQ(g->positions.size(), 12u);
}

TEST_F(OptimizeTest, WeldComparesBitsWithSignedZerosEqualAndNaNNever) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *name;
    float a, b;
    bool equal;
  } cases[] = {{"same", 1.5f, 1.5f, true},
               {"signed zero", -0.0f, 0.0f, true},
               {"nearly", 1.0f, std::nextafter(1.0f, 2.0f), false},
               {"NaN", nan, nan, false}};
  for (const Case &c : cases) {
    DGeode model("m");
    DGeob *g = MakeGeob(&model, 2, {0, 1, 1}, {{0, 3, 0}});
    // Floats 0 and 3 are the x of vertices 0 and 1. A weld turns the last index from 1 into 0.
    g->positions[0] = c.a;
    g->positions[3] = c.b;
    g->texCoords.assign(4, 0.f);
    EXPECT_EQ(DGeobMergeVertices(g), c.equal ? 1 : 0) << c.name;
    EXPECT_EQ(g->indices[2], c.equal ? 0 : 1) << c.name;
  }
  // Texture coordinates and normals count; colours don't.
  DGeode model("m");
  DGeob *g = MakeGeob(&model, 4, {0, 1, 2, 3}, {{0, 3, 0}});
  for (int v = 0; v < 4; v++) g->positions[3 * v] = 0;
  // With all positions equal, vertex 1 welds to 0 although their colours differ. Vertex 2 is kept
  // apart by its texture coordinate and vertex 3 by its normal.
  g->texCoords = {0, 0, 0, 0, 0, 1, 0, 0};
  g->normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0};
  g->colors = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  EXPECT_EQ(DGeobMergeVertices(g), 1);
  EXPECT_EQ(Indices(g), (std::vector<int>{0, 0, 2, 3}));
}

TEST_F(OptimizeTest, ThreeEqualVerticesCountEveryPair) {
  DGeode model("m");
  DGeob *g = MakeGeob(&model, 3, {2, 1, 0}, {{0, 3, 0}});
  g->positions.assign(9, 0.f);
  // The pairs are 0-1, 0-2 and 1-2, so the result is 3 although only two vertices become
  // redundant. The lowest number survives, whatever the index order.
  EXPECT_EQ(DGeobMergeVertices(g), 3);
  EXPECT_EQ(Indices(g), (std::vector<int>{0, 0, 0}));
}

TEST_F(OptimizeTest, PackingMovesTheTopVertexIntoTheHole) {
  DGeode model("m");
  DGeob *g = MakeGeob(&model, 8, {0, 1, 2, 5, 2, 1}, {{0, 6, 0}});
  g->colors.assign(24, 0.f);
  // Float 15 is the first colour component of vertex 5. It must turn up at float 9, vertex 3, to
  // show that colours move with positions.
  g->colors[15] = 0.5f;
  // Vertices 0, 1, 2 and 5 are used, so 5 drops into slot 3 and the arrays are cut to four
  // vertices.
  EXPECT_EQ(DGeobPackIndices(g), 2);
  EXPECT_EQ(g->GetVertexCount(), 4);
  EXPECT_EQ(Indices(g), (std::vector<int>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(X(g, 3), 5);
  EXPECT_EQ(g->colors[9], 0.5f);
  EXPECT_EQ(g->colors.size(), 12u);
}

TEST_F(OptimizeTest, ReorderingPutsVerticesInFirstUseOrder) {
  DGeode model("m");
  DGeob *g = MakeGeob(&model, 4, {3, 0, 3, 2, 1, 0}, {{0, 6, 0}});
  // First uses come in the order 3, 0, 2, 1, which become 0, 1, 2, 3. The vertex data has to move
  // along, as the X() checks show.
  DGeobReorderVertices(g);
  EXPECT_EQ(Indices(g), (std::vector<int>{0, 1, 0, 2, 3, 1}));
  for (auto [v, x] : {std::pair{0, 3}, {1, 0}, {2, 2}, {3, 1}}) EXPECT_EQ(X(g, v), x) << v;
}

TEST_F(OptimizeTest, MultiSubWithOneUsedSubIsFlattened) {
  DGeode model("m");
  auto *multi = Named("multi");
  multi->AddSubMaterial(Named("zero"));
  multi->AddSubMaterial(Named("one"));
  model.AddMaterial(multi);
  DGeob *g = MakeGeob(&model, 6, {0, 1, 2, 3, 4, 5}, {{0, 3, 1}, {3, 3, 1}});
  // Both bursts use sub-material 1, so "one" takes the place of its parent and the burst IDs fall
  // from 1 to 0.
  EXPECT_EQ(DGeodeOptMaterials(&model), 1);
  ASSERT_EQ(model.GetMaterialCount(), 1);
  EXPECT_STREQ(model.GetMaterial(0)->GetName(), "one");
  EXPECT_EQ(model.GetMaterial(0)->GetSubMaterialCount(), 0);
  EXPECT_EQ(g->burstMtlID[0], 0);
  EXPECT_EQ(g->burstMtlID[1], 0);
}

TEST_F(OptimizeTest, UnusedMaterialsGoAndTheRestAreRenumbered) {
  DGeode model("m");
  for (const char *n : {"zero", "one", "two"}) model.AddMaterial(Named(n));
  DGeob *a = MakeGeob(&model, 3, {0, 1, 2}, {{0, 3, 0}});
  DGeob *b = MakeGeob(&model, 3, {0, 1, 2}, {{0, 3, 0}});
  b->materialIndex = 2;
  // Nothing uses "one", so "two" slides from slot 2 to 1 and b's materialIndex has to follow it.
  EXPECT_EQ(DGeodeOptMaterials(&model), 1);
  ASSERT_EQ(model.GetMaterialCount(), 2);
  EXPECT_STREQ(model.GetMaterial(1)->GetName(), "two");
  EXPECT_EQ(model.GetMaterial(2), nullptr);
  EXPECT_EQ(a->materialIndex, 0);
  EXPECT_EQ(b->materialIndex, 1);
}

TEST_F(OptimizeTest, TriangulateIsReportedAsMissing) {
  DGeode model("m");
  MakeGeob(&model, 3, {0, 1, 2}, {{0, 3, 0}});
  DGeodeTriangulate(&model);
  EXPECT_TRUE(cap_.contains("DGeobTriangulate() NYI"));
}

} // namespace
