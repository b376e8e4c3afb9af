// The optimisers on random models: what is drawn stays the same, and the
// hashed weld agrees with comparing every pair.
#include "kzm/dof/dgeodeoptimize.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One corner of a drawn triangle: its vertex's attributes and material name.
using Corner = std::tuple<std::vector<float>, std::string>;

// Reduces a model to the corners it draws, sorted, so that two models compare equal however their
// vertices are numbered, their bursts arranged or their materials indexed.
std::vector<Corner> Soup(const DGeode &model) {
  std::vector<Corner> soup;
  for (int o = 0; o < model.GetGeobCount(); o++) {
    const DGeob *g = model.GetGeob(o);
    for (int b = 0; b < g->bursts; b++) {
      DMaterial *m = g->GetMaterial(g->burstMtlID[b]);
      for (int k = 0; k < g->burstCount[b] / 3; k++) {
        // Burst starts and counts are in floats, three to an index: a start of 18 means the index
        // at 6.
        int v = g->indices[g->burstStart[b] / 3 + k];
        std::vector<float> a;
        // An absent array adds nothing, so a corner also records which attributes its object has.
        auto add = [&](const DFloatArray &arr, int n) {
          for (int c = 0; c < n && !arr.empty(); c++) a.push_back(arr[size_t(v) * n + c]);
        };
        add(g->positions, 3);
        add(g->texCoords, 2);
        add(g->normals, 3);
        add(g->colors, 3);
        // A burst may point to no material, which is recorded as an empty name.
        soup.emplace_back(a, m ? m->GetName() : "");
      }
    }
  }
  // Sorting needs values that can be ordered. A NaN can't be, and would not equal itself either,
  // so the models compared through here are made without them.
  std::sort(soup.begin(), soup.end());
  return soup;
}

DMaterial *Named(const std::string &name) {
  auto *m = new DMaterial;
  m->SetName(name.c_str());
  return m;
}

// Materials (some multi/sub, some unused) and objects whose vertices are
// copies of a few distinct ones, drawn by bursts on random materials.
void RandomModel(DGeode &model, std::mt19937 &rng, bool withNaN) {
  // Gives 0 to n - 1, for n above zero. The model depends on the order of these calls, and the
  // same seed gives the same model again, which the paired tests rely on.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  int mats = 1 + pick(4);
  for (int i = 0; i < mats; i++) {
    DMaterial *m = Named("m" + std::to_string(i));
    if (pick(2))
      for (int s = 0, n = 1 + pick(3); s < n; s++)
        m->AddSubMaterial(Named("m" + std::to_string(i) + "s" + std::to_string(s)));
    model.AddMaterial(m);
  }
  for (int o = 0, objects = 1 + pick(3); o < objects; o++) {
    auto *g = new DGeob(&model);
    // 1 to 12 distinct vertices and up to 39 copies, so at most 51 in all.
    int distinct = 1 + pick(12), vertices = distinct + pick(40);
    bool tex = pick(2), nor = pick(2), col = pick(2);
    g->SetVertexCount(vertices);
    g->positions.resize(size_t(vertices) * 3);
    if (tex) g->texCoords.resize(size_t(vertices) * 2);
    if (nor) g->normals.resize(size_t(vertices) * 3);
    if (col) g->colors.resize(size_t(vertices) * 3);
    for (int v = 0; v < vertices; v++) {
      // The first vertices are the originals, one of each; the rest repeat a randomly chosen one.
      int base = v < distinct ? v : pick(distinct);
      float x = float(base);
      // NaN is not equal to itself, so copies of vertex 0 must then stay apart.
      if (withNaN && base == 0) x = std::numeric_limits<float>::quiet_NaN();
      g->positions[3 * v] = x;
      // Odd vertices get either zero at random. The two are equal under == but differ in their
      // bits, so a hash taken from the raw bits would miss such a pair.
      g->positions[3 * v + 1] = base % 2 && pick(2) ? -0.0f : 0.0f;
      g->positions[3 * v + 2] = float(base % 3);
      if (tex) g->texCoords[2 * v] = float(base % 2), g->texCoords[2 * v + 1] = 0.5f;
      if (nor)
        g->normals[3 * v] = 0, g->normals[3 * v + 1] = 1, g->normals[3 * v + 2] = float(base % 2);
      // The colour follows from the base vertex, as the position does, so vertices that weld here
      // also agree in colour.
      if (col)
        g->colors[3 * v] = 0.25f * float(base % 4), g->colors[3 * v + 1] = 0,
                      g->colors[3 * v + 2] = 1;
    }
    int bursts = 1 + pick(6), at = 0;
    for (int b = 0; b < bursts; b++) {
      int tris = 1 + pick(5);
      // Corners are drawn independently, so a triangle may use the same vertex twice.
      for (int k = 0; k < 3 * tris; k++) g->indices.push_back(uint16_t(pick(vertices)));
      // at counts indices and the burst fields count floats. After a first burst of 2 triangles at
      // is 6, so the next starts at 18.
      g->burstStart[b] = 3 * at;
      g->burstCount[b] = 9 * tris;
      g->burstMtlID[b] = pick(3);
      g->burstVperP[b] = 3;
      at += 3 * tris;
    }
    g->bursts = bursts;
    g->materialIndex = pick(mats);
    model.AddGeob(g);
  }
}

// Every later vertex equal (==) to an earlier one sends its indices there.
int NaiveMerge(DGeob *g) {
  int count = 0;
  // Uses == on floats, so -0 matches 0 and NaN matches nothing. Only positions, texture
  // coordinates and normals are compared: vertices that differ just in colour or tangent still
  // merge.
  auto equal = [&](const DFloatArray &a, int n, int i, int j) {
    for (int c = 0; c < n && !a.empty(); c++)
      if (!(a[size_t(i) * n + c] == a[size_t(j) * n + c])) return false;
    return true;
  };
  for (int i = 0; i < g->vertices; i++)
    for (int j = i + 1; j < g->vertices; j++)
      if (equal(g->positions, 3, i, j) && equal(g->texCoords, 2, i, j) &&
          equal(g->normals, 3, i, j)) {
        for (uint16_t &x : g->indices)
          if (x == j) x = uint16_t(i);
        // This counts equal pairs, not vertices saved: three equal vertices give (0, 1), (0, 2)
        // and (1, 2), so 3. The last pair redirects nothing, as vertex 2's indices already went to
        // 0. The hashed weld has to report the same number.
        count++;
      }
  return count;
}

class OptimizePropertyTest : public ::testing::Test {
protected:
  kzmtest::GlobalReset reset_;
  vtest::MessageCapture cap_;
};

TEST_F(OptimizePropertyTest, OptimisingKeepsTheDrawnTriangles) {
  for (unsigned seed = 1; seed <= 300; seed++) {
    std::mt19937 rng(seed);
    DGeode model("r");
    RandomModel(model, rng, false);
    std::vector<Corner> before = Soup(model);
    DGeodeOptimize(&model);
    // Welding may put 0 where -0 was; the comparison takes the two as equal, so that does not
    // count as a change.
    ASSERT_EQ(Soup(model), before) << "seed " << seed;
    for (int o = 0; o < model.GetGeobCount(); o++) {
      const DGeob *g = model.GetGeob(o);
      // Materials can be dropped or renumbered by the optimiser, so each object's index must still
      // fall within the list.
      ASSERT_GE(g->materialIndex, 0);
      ASSERT_LT(g->materialIndex, model.GetMaterialCount()) << "seed " << seed;
      ASSERT_EQ(g->positions.size(), size_t(g->vertices) * 3);
    }
  }
}

TEST_F(OptimizePropertyTest, HashedWeldMatchesEveryPairCompared) {
  for (unsigned seed = 1; seed <= 300; seed++) {
    DGeode a("a"), b("b");
    // Equal seeds give two equal models, one for each method, since both methods change the model
    // in place.
    std::mt19937 r1(seed), r2(seed);
    // Every third seed has NaNs in it.
    RandomModel(a, r1, seed % 3 == 0);
    RandomModel(b, r2, seed % 3 == 0);
    for (int o = 0; o < a.GetGeobCount(); o++) {
      int hashed = DGeobMergeVertices(a.GetGeob(o));
      ASSERT_EQ(hashed, NaiveMerge(b.GetGeob(o))) << "seed " << seed;
      ASSERT_TRUE(a.GetGeob(o)->indices == b.GetGeob(o)->indices) << "seed " << seed;
    }
  }
}

// A triangle soup over a bumpy grid with every kind of neighbour a weld must
// tell apart: exact copies, copies one step away in a single float, signed
// zeros, NaNs, and copies that differ only in texture coordinates, normal or
// colour.
void SoupModel(DGeode &model) {
  model.AddMaterial(Named("ground"));
  constexpr int GRID = 12;
  // Two triangles to a cell, both with the diagonal from (0, 0) to (1, 1).
  const int corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  auto *g = new DGeob(&model);
  std::vector<float> pos, tex, nor, col;
  for (int y = 0; y < GRID; y++)
    for (int x = 0; x < GRID; x++)
      for (int k = 0; k < 6; k++) {
        const float px = float(x + corners[k][0]), pz = float(y + corners[k][1]);
        const int cell = y * GRID + x;
        // Height and texture coordinates depend only on the grid point, so cells that meet there
        // produce exactly equal corners.
        float p[3] = {px, float(int(px) % 3) * 0.25f, pz}, t[2] = {px / GRID, pz / GRID},
              n[3] = {0, 1, 0}, c[3] = {1, 1, 1};
        // Remainders 0 to 6 each alter the corner in one way, and 7 to 10 leave it plain. Cell 0
        // runs through 0 to 5 and cell 1 through 7, 8, 9, 10, 0, 1, so over the grid each of the
        // six corners meets each case.
        switch ((cell * 7 + k) % 11) {
          case 0:
            // The next float up is the smallest possible difference; a weld with any tolerance
            // would wrongly take it in.
            p[0] = std::nextafter(p[0], 100.0f);
            break;
          case 1:
            // Equal to the plain copy under ==, so it must still weld.
            p[1] = p[1] == 0 ? -0.0f : p[1];
            break;
          case 2:
            if (cell % 4 == 0) p[2] = std::numeric_limits<float>::quiet_NaN();
            break;
          case 3:
            t[1] = std::nextafter(t[1], -1.0f);
            break;
          case 4:
            n[2] = -0.0f;
            break;
          case 5:
            n[0] = 0.5f;
            break;
          case 6:
            // Colour takes no part in NaiveMerge's comparison, so this corner welds with its
            // equals and is drawn with the earliest one's colour.
            c[0] = 0;
            break;
          default:
            break;
        }
        pos.insert(pos.end(), p, p + 3);
        tex.insert(tex.end(), t, t + 2);
        nor.insert(nor.end(), n, n + 3);
        col.insert(col.end(), c, c + 3);
      }
  const int vertices = int(pos.size() / 3);
  g->SetVertexCount(vertices);
  g->positions.assign(pos.begin(), pos.end());
  g->texCoords.assign(tex.begin(), tex.end());
  g->normals.assign(nor.begin(), nor.end());
  g->colors.assign(col.begin(), col.end());
  // No corner is shared yet: 12 * 12 * 6 = 864 vertices, each used once, well within 16-bit
  // indices.
  for (int i = 0; i < vertices; i++) g->indices.push_back(uint16_t(i));
  g->burstCount[0] = 3 * vertices;
  g->burstVperP[0] = 3;
  g->bursts = 1;
  model.AddGeob(g);
}

// Compares bits rather than values: 0 and -0 count as different, while a NaN matches an identical
// NaN. Sizes go first, and empty arrays never reach memcmp.
bool SameBits(const DFloatArray &a, const DFloatArray &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

TEST_F(OptimizePropertyTest, OptimisingASoupGivesWhatThePairwiseWeldGives) {
  DGeode ours("a"), pairwise("b");
  SoupModel(ours);
  SoupModel(pairwise);
  const DGeodeOptimizeCounts n = DGeodeOptimizeCounted(&ours);
  // The passes follow the order in which the combined optimiser's result is expected, with
  // NaiveMerge standing where the hashed weld would. Moving one could change the final numbering.
  DGeodeOptimizeBursts(&pairwise);
  const int merged = NaiveMerge(pairwise.GetGeob(0));
  DGeodePackIndices(&pairwise);
  DGeodeReorderVertices(&pairwise);
  DGeodeOptMaterials(&pairwise);
  EXPECT_EQ(n.merged, merged);
  const DGeob *a = ours.GetGeob(0), *b = pairwise.GetGeob(0);
  // Bounds on the weld itself: fewer than half of the 864 corners, so under 432, but more than the
  // 13 * 13 = 169 grid points, since the near copies are kept.
  EXPECT_LT(a->vertices, 12 * 12 * 6 / 2) << "most corners are shared";
  EXPECT_GT(a->vertices, 13 * 13) << "the near copies stay apart";
  ASSERT_EQ(a->vertices, b->vertices);
  EXPECT_TRUE(a->indices == b->indices);
  EXPECT_TRUE(SameBits(a->positions, b->positions));
  EXPECT_TRUE(SameBits(a->texCoords, b->texCoords));
  EXPECT_TRUE(SameBits(a->normals, b->normals));
  EXPECT_TRUE(SameBits(a->colors, b->colors));
}

TEST_F(OptimizePropertyTest, OptimisingAtOnceGivesWhatThePassesOneByOneGive) {
  for (unsigned seed = 1; seed <= 300; seed++) {
    DGeode atOnce("a"), oneByOne("b");
    std::mt19937 r1(seed), r2(seed);
    RandomModel(atOnce, r1, seed % 3 == 0);
    RandomModel(oneByOne, r2, seed % 3 == 0);
    // Tangents too, and different on every vertex, so a vertex moved without
    // all its arrays shows; now and then an index past the last vertex.
    for (DGeode *model : {&atOnce, &oneByOne})
      for (int o = 0; o < model->GetGeobCount(); o++) {
        DGeob *g = model->GetGeob(o);
        g->tangents.resize(size_t(g->vertices) * 4);
        // Tangents are not compared when welding, so making them all differ does not prevent
        // merges but does show which vertex survived.
        for (size_t k = 0; k < g->tangents.size(); k++) g->tangents[k] = float(k);
        // One past the last vertex. Position o is there to write to: an object has at least 3
        // indices and a model at most 3 objects.
        if (seed % 5 == 0) g->indices[size_t(o)] = uint16_t(g->vertices);
      }
    const DGeodeOptimizeCounts n = DGeodeOptimizeCounted(&atOnce);
    // The calls inside these checks are what run the passes on the second model, so their order
    // matters and none can be removed as a mere check.
    EXPECT_EQ(n.bursts, DGeodeOptimizeBursts(&oneByOne)) << "seed " << seed;
    EXPECT_EQ(n.merged, DGeodeMergeVertices(&oneByOne)) << "seed " << seed;
    EXPECT_EQ(n.packed, DGeodePackIndices(&oneByOne)) << "seed " << seed;
    DGeodeReorderVertices(&oneByOne);
    EXPECT_EQ(n.materials, DGeodeOptMaterials(&oneByOne)) << "seed " << seed;
    // Stops here on a mismatch, as the loop below uses the first model's count to index both.
    ASSERT_EQ(atOnce.GetGeobCount(), oneByOne.GetGeobCount());
    for (int o = 0; o < atOnce.GetGeobCount(); o++) {
      const DGeob *a = atOnce.GetGeob(o), *b = oneByOne.GetGeob(o);
      ASSERT_EQ(a->vertices, b->vertices) << "seed " << seed;
      EXPECT_TRUE(a->indices == b->indices) << "seed " << seed;
      EXPECT_TRUE(SameBits(a->positions, b->positions)) << "seed " << seed;
      EXPECT_TRUE(SameBits(a->texCoords, b->texCoords)) << "seed " << seed;
      EXPECT_TRUE(SameBits(a->normals, b->normals)) << "seed " << seed;
      EXPECT_TRUE(SameBits(a->colors, b->colors)) << "seed " << seed;
      EXPECT_TRUE(SameBits(a->tangents, b->tangents)) << "seed " << seed;
    }
  }
}

} // namespace
