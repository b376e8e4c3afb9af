/*
 * Tests the free numeric and geometry helpers: range clamping, a bit-level float check, the fast
 * inverse square root, rotation about a line, inversion of a bilinear quad and triangle adjacency.
 * Expected values come from small hand-worked tables or from a reference formula evaluated next to
 * the call. Several tests preset the outputs and check that a refused call leaves them as they
 * were, since callers can rely on that.
 */
#include "kzm/math/geometry.h"
#include "kzm/math/numeric.h"
#include "vendax/core/memory.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

using vtest::MessageCapture;

TEST(KzmClamp, FloatAndIntTables) {
  // Input range x1..x2, the expected return value and the range afterwards, for limits 0 and 10. A
  // false result leaves both ends unchanged.
  struct Case {
    float x1, x2;
    bool ok;
    float out1, out2;
  };
  const Case cases[] = {
      {2, 1, false, 2, 1},                            // reversed: warned
      {-5, 3, true, 0, 3},                            // cut below
      {11, 12, false, 11, 12},                        // wholly above
      {-3, -1, false, -3, -1},                        // wholly below
      {5, 5, true, 5, 5},      {-1, 20, true, 0, 10}, // cut both ends
      {10, 10, true, 10, 10},
  };
  for (const Case &c : cases) {
    MessageCapture cap;
    float a = c.x1, b = c.x2;
    EXPECT_EQ(kzmClamp(a, b, 0.0f, 10.0f), c.ok) << c.x1 << ".." << c.x2;
    EXPECT_EQ(a, c.out1);
    EXPECT_EQ(b, c.out2);
    // The table holds whole numbers, so the casts lose nothing and the integer overload can share
    // it.
    int ia = int(c.x1), ib = int(c.x2);
    EXPECT_EQ(kzmClamp(ia, ib, 0, 10), c.ok);
    EXPECT_EQ(ia, int(c.out1));
    EXPECT_EQ(ib, int(c.out2));
    // A reversed range warns once from the float overload and once from the integer one; a range
    // merely outside the limits is silent.
    EXPECT_EQ(cap.count(), c.x2 < c.x1 ? 2u : 0u);
  }
  MessageCapture cap;
  float a = 2, b = 1;
  kzmClamp(a, b, 0.0f, 10.0f);
  int ia = 2, ib = 1;
  kzmClamp(ia, ib, 0, 10);
  ASSERT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[0], "kzmClamp(); x1 (2.000) must be <= x2 (1.000)\n");
  EXPECT_EQ(cap.texts()[1], "kzmClamp(); x1 (2) must be <= x2 (1)\n");
}

TEST(KzmIsNaN, ExponentBits) {
  const float inf = std::numeric_limits<float>::infinity();
  // Despite the name, infinities count as well: like NaN they have all exponent bits set, which
  // the largest finite float does not.
  EXPECT_TRUE(kzmIsNaN(inf));
  EXPECT_TRUE(kzmIsNaN(-inf));
  EXPECT_TRUE(kzmIsNaN(std::nanf("")));
  EXPECT_TRUE(kzmIsNaN(-std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(kzmIsNaN(std::numeric_limits<float>::max()));
  EXPECT_FALSE(kzmIsNaN(-std::numeric_limits<float>::max()));
  EXPECT_FALSE(kzmIsNaN(0.0f));
  EXPECT_FALSE(kzmIsNaN(std::numeric_limits<float>::denorm_min()));
}

TEST(KzmFastInvSqrt, WithinItsErrorOverTheRange) {
  EXPECT_NEAR(kzmFastInvSqrt(4), 0.5f, 0.5f * 0.002f);
  float worst = 0;
  // Steps of 1 % cover twelve decades in about 2800 samples, so the error is sampled evenly at
  // every magnitude.
  for (float x = 1e-6f; x < 1e6f; x *= 1.01f)
    worst = std::max(worst, std::fabs(kzmFastInvSqrt(x) * std::sqrt(x) - 1));
  EXPECT_LT(worst, 0.002f);
  EXPECT_GT(worst, 0.0001f); // it is the approximation, not an exact root
}

TEST(KzmRotateAboutAxis, HandednessAndRodrigues) {
  DVector3 out;
  // The arguments are point, angle, axis start, axis end. A quarter turn about +x takes +y to +z;
  // swapping the two ends below reverses the axis and gives -z.
  kzmRotateAboutAxis({0, 1, 0}, 1.5707964f, {0, 0, 0}, {1, 0, 0}, out);
  EXPECT_NEAR(out.x, 0, 1e-6f);
  EXPECT_NEAR(out.y, 0, 1e-6f);
  EXPECT_NEAR(out.z, 1, 1e-6f);
  kzmRotateAboutAxis({0, 1, 0}, 1.5707964f, {1, 0, 0}, {0, 0, 0}, out);
  EXPECT_NEAR(out.z, -1, 1e-6f);
  EXPECT_NEAR(out.y, 0, 1e-6f);

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-3, 3);
  for (int i = 0; i < 200; i++) {
    DVector3 p(u(rng), u(rng), u(rng)), a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
    if (i % 10 == 0) b = a + DVector3(u(rng), 0, 0); // along x: the skipped step
    float angle = u(rng);
    kzmRotateAboutAxis(p, angle, a, b, out);
    // The reference is Rodrigues' formula: v is the point relative to the axis start, k the unit
    // axis, and a is added back at the end.
    DVector3 k = b - a, v = p - a, kxv, want;
    k.Normalize();
    kxv.Cross(k, v);
    want = v * std::cos(angle) + kxv * std::sin(angle) + k * (k.Dot(v) * (1 - std::cos(angle))) + a;
    EXPECT_NEAR(out.x, want.x, 1e-4f);
    EXPECT_NEAR(out.y, want.y, 1e-4f);
    EXPECT_NEAR(out.z, want.z, 1e-4f);
  }
  // A zero axis turns about (0, 1, 0).
  kzmRotateAboutAxis({1, 5, 0}, 1.5707964f, {0, 0, 0}, {0, 0, 0}, out);
  EXPECT_NEAR(out.x, 0, 1e-6f);
  EXPECT_NEAR(out.y, 5, 1e-6f);
  EXPECT_NEAR(out.z, -1, 1e-6f);
}

TEST(KzmQuadParamsXZ, InvertsTheBilinearMap) {
  // k0 is the corner at u = v = 0, k1 at u = 1, k2 at v = 1 and k3 at both. The uv term k0 - k1 -
  // k2 + k3 is (1, 0, 2), so the quad is no parallelogram.
  DVector3 k0(0, 0, 0), k1(1, 0, 8), k2(10, 0, 1), k3(12, 0, 11);
  // The map itself, lifted by 7 in y to show that height is ignored. For u = 0.7, v = 0.2 it gives
  // x = 2.84 and z = 6.08.
  auto at = [&](float u, float v) {
    return k0 + (k1 - k0) * u + (k2 - k0) * v + (k0 - k1 - k2 + k3) * (u * v) + DVector3(0, 7, 0);
  };
  float u = -1, v = -1;
  ASSERT_TRUE(kzmQuadParamsXZ(at(0.7f, 0.2f), k0, k1, k2, k3, u, v));
  EXPECT_NEAR(u, 0.7f, 1e-5f);
  EXPECT_NEAR(v, 0.2f, 1e-5f);
  for (float cu : {0.05f, 0.5f, 0.95f})
    for (float cv : {0.05f, 0.5f, 0.95f}) {
      ASSERT_TRUE(kzmQuadParamsXZ(at(cu, cv), k0, k1, k2, k3, u, v));
      EXPECT_NEAR(u, cu, 1e-4f);
      EXPECT_NEAR(v, cv, 1e-4f);
    }

  // Inputs that must report false. The rectangle's point lies inside it, but its uv term is zero,
  // and such a quad is refused too.
  struct Miss {
    const char *what;
    DVector3 p, q0, q1, q2, q3;
  } misses[] = {
      {"rectangle", {0.5f, 0, 0.5f}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},
      {"outside in u", at(1.5f, 0.5f), k0, k1, k2, k3},
      {"outside in v", at(0.5f, -0.4f), k0, k1, k2, k3},
      // Far outside a strongly bent quad: no real root at all.
      {"negative discriminant", {-20, 0, 60}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {10, 0, 10}},
  };
  for (const Miss &m : misses) {
    u = v = 42;
    EXPECT_FALSE(kzmQuadParamsXZ(m.p, m.q0, m.q1, m.q2, m.q3, u, v)) << m.what;
    EXPECT_EQ(u, 42) << m.what;
    EXPECT_EQ(v, 42) << m.what;
    EXPECT_FALSE(std::isnan(u));
  }
}

TEST(KzmAdjacency, TwoTrianglesAndEdgeCases) {
  // The triangles share edge 1-2 and run along it in opposite directions.
  const uint16_t idx[] = {0, 1, 2, 2, 1, 3};
  uint16_t *adj = kzmBuildAdjacency(idx, 6);
  ASSERT_NE(adj, nullptr);
  // The result holds 6 copied indices, then a pair for each: the vertex, and the vertex across the
  // edge that leads to the next one. Edge 1-2 of the first triangle finds 3, and open edges get
  // 0xFFFF.
  const std::vector<uint16_t> want = {0, 1,      2, 2,      1, 3,       // the copy
                                      0, 0xFFFF, 1, 3,      2, 0xFFFF,  // first triangle
                                      2, 0,      1, 0xFFFF, 3, 0xFFFF}; // second
  EXPECT_EQ(std::vector<uint16_t>(adj, adj + 18), want);
  // The array belongs to the caller, who releases it with qfree.
  qfree(adj);

  EXPECT_EQ(kzmFindOppositeVertex(0, 1, 2, idx, 6), 3);
  EXPECT_EQ(kzmFindOppositeVertex(3, 1, 2, idx, 6), 0);
  // 1-1 is no edge, and in the next two calls the given vertex is itself an end of the edge; each
  // gives -1.
  EXPECT_EQ(kzmFindOppositeVertex(0, 1, 1, idx, 6), -1);
  EXPECT_EQ(kzmFindOppositeVertex(1, 1, 2, idx, 6), -1);
  EXPECT_EQ(kzmFindOppositeVertex(0, 0, 3, idx, 6), -1);

  // A trailing partial triangle is copied but has no edges (and is not read
  // past the list's end).
  const uint16_t partial[] = {0, 1, 2, 2, 1};
  adj = kzmBuildAdjacency(partial, 5);
  ASSERT_NE(adj, nullptr);
  // Pairs start after the 5 copied indices, so the neighbour of index i sits at 5 + 2 * i + 1.
  // Index 1 finds none either, because the triangle across its edge is incomplete.
  EXPECT_EQ(adj[5 + 2 * 3 + 1], 0xFFFF);
  EXPECT_EQ(adj[5 + 2 * 4 + 1], 0xFFFF);
  EXPECT_EQ(adj[5 + 2 * 1 + 1], 0xFFFF);
  qfree(adj);
  EXPECT_EQ(kzmBuildAdjacency(idx, 0), nullptr);
}

} // namespace
