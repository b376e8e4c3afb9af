/*
 * Pins down the numeric behaviour of the library's vectors, planes and boxes with small values
 * that can be checked by hand. Each test builds its own objects, so no state passes from one to
 * the next. ExpectVec compares results component by component, and a MessageCapture created before
 * a debug print collects the text. The cases lean on borders: tiny lengths, exact equality,
 * touching faces and collinear points.
 */
#include "kzm/math/dbox.h"
#include "kzm/math/dmatrix3.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dplane3.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using vtest::MessageCapture;

// The tolerance is absolute: around 350 neighbouring floats lie about 0.00003 apart, so there the
// default asks for an exact match.
void ExpectVec(const DVector3 &v, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(DVector3, DegenerateLengthsFallBackByTheirOwnRule) {
  struct Case {
    const char *what;
    DVector3 in;
    DVector3 normalized, getNormalized, setLength2;
  };
  // Normalize compares the squared length, the other two the length itself.
  const Case cases[] = {
      {"zero", {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
      {"0.001 on x", {0.001f, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}},
      {"0.000001 on x", {0.000001f, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
      {"plain", {0, 3, 4}, {0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}, {0, 1.2f, 1.6f}},
      {"negative", {-2, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-2, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // b starts at 9 so that an output left unwritten shows up: for the zero vector GetNormalized
    // must store zeros.
    DVector3 a = c.in, b(9, 9, 9), s = c.in;
    // For 0.001 the squared length is about 0.000001, small enough for the upward fallback, while
    // the length 0.001 itself still divides, giving 1 and, after SetLength, 2.
    a.Normalize();
    c.in.GetNormalized(b);
    s.SetLength(2);
    ExpectVec(a, c.normalized.x, c.normalized.y, c.normalized.z, 1e-5f);
    ExpectVec(b, c.getNormalized.x, c.getNormalized.y, c.getNormalized.z, 1e-5f);
    ExpectVec(s, c.setLength2.x, c.setLength2.y, c.setLength2.z, 1e-5f);
  }
}

TEST(DVector3, ArithmeticCrossLerpAndAliasing) {
  DVector3 a(1, 2, 3), b(4, 5, 6);
  DVector3 c;
  c.Cross(a, b);
  ExpectVec(c, -3, 6, -3);
  // Storing x = -3 before computing y would give 3 * 4 + 3 * 6 = 30 instead of 6, so Cross has to
  // read both operands first.
  a.Cross(a, b); // the result may be an operand
  ExpectVec(a, -3, 6, -3);
  a.Set(1, 2, 3);
  EXPECT_FLOAT_EQ(a.Dot(b), 32);
  DVector3 m = a;
  m *= DVector3(2, 3, 4);
  ExpectVec(m, 2, 6, 12);
  m /= DVector3(2, 3, 4);
  ExpectVec(m, 1, 2, 3);
  ExpectVec(b / 2, 2, 2.5f, 3);
  ExpectVec(-a, -1, -2, -3);
  DVector3 l;
  l.Lerp(a, b, 0.25f);
  ExpectVec(l, 1.75f, 2.75f, 3.75f);
  l.Lerp(b, 1);
  ExpectVec(l, 4, 5, 6);
  EXPECT_FLOAT_EQ(a.DistanceTo(b), std::sqrt(27.0f));
  EXPECT_FLOAT_EQ(a.SquaredDistanceTo(b), 27);
  DVector3 cyc(1, 2, 3);
  cyc.CycleAxes();
  ExpectVec(cyc, 3, 1, 2);
  EXPECT_EQ(DVector3(2), DVector3(2, 2, 2));
  // Equality and IsZero use no tolerance: 1e-30 already counts as different, while -0.0 compares
  // equal to 0.
  EXPECT_NE(DVector3(0, 0, 1e-30f), DVector3(0, 0, 0));
  EXPECT_TRUE(DVector3(0, -0.0f, 0).IsZero());
  EXPECT_FALSE(DVector3(0, 1e-30f, 0).IsZero());
}

TEST(DVector3, IsNaNAndWrap) {
  const float inf = std::numeric_limits<float>::infinity();
  // Infinity counts as well. The largest finite float must not, which rules out a test that
  // squares the components and overflows.
  EXPECT_TRUE(DVector3(0, inf, 0).IsNaN());
  EXPECT_TRUE(DVector3(0, 0, std::nanf("")).IsNaN());
  EXPECT_FALSE(DVector3(std::numeric_limits<float>::max(), 0, 0).IsNaN());

  DVector3 w(-0.25f, 1.5f, 3);
  w.Wrap(1);
  ExpectVec(w, 0.75f, 0.5f, 0);
  DVector3 a(-370, 725, 0);
  // Negative input also ends up between 0 and the limit: -370 + 2 * 360 = 350. A multiple of the
  // limit gives 0, as 3 wrapped by 1 did above.
  a.Wrap(360);
  ExpectVec(a, 350, 5, 0);
}

TEST(DVector3, DbgPrintFormat) {
  MessageCapture cap;
  DVector3(1, -2.5f, 3.25f).DbgPrint("pos");
  EXPECT_EQ(cap.all(), "( 1.000, -2.500, 3.250 ) [pos]\n");
}

TEST(DPlane3, MakeFromPointsAndSides) {
  DPlane3 p;
  ExpectVec(p.n, 0, 1, 0);
  EXPECT_EQ(p.d, 0);

  // The normal is (second - first) x (third - first), here (1,0,0) x (0,0,-1) = (0,1,0); swapping
  // the first two points turns it round.
  p.MakeFromPoints({0, 0, 0}, {1, 0, 0}, {0, 0, -1});
  ExpectVec(p.n, 0, 1, 0);
  EXPECT_FLOAT_EQ(p.d, 0);
  p.MakeFromPoints({1, 0, 0}, {0, 0, 0}, {0, 0, -1});
  ExpectVec(p.n, 0, -1, 0);

  // Collinear and repeated points face up through the first point.
  p.MakeFromPoints({0, 2, 0}, {1, 3, 0}, {2, 4, 0});
  ExpectVec(p.n, 0, 1, 0);
  EXPECT_FLOAT_EQ(p.d, -2);
  p.MakeFromPoints({5, 7, 1}, {5, 7, 1}, {5, 7, 1});
  ExpectVec(p.n, 0, 1, 0);
  EXPECT_FLOAT_EQ(p.d, -7);

  DPlane3 ground;
  // IsOnBackSide has no tolerance, so -1e-7 is behind; Classify takes 0.000005 to either side as
  // on the plane and 0.00002 as off it.
  EXPECT_FALSE(ground.IsOnBackSide({0, 0, 0}));
  EXPECT_TRUE(ground.IsOnBackSide({0, -1e-7f, 0}));
  struct Case {
    float y;
    int want;
  } cases[] = {{1, DPlane3::FRONT}, {0.00002f, DPlane3::FRONT}, {0.000005f, DPlane3::ON},
               {0, DPlane3::ON},    {-0.000005f, DPlane3::ON},  {-0.00002f, DPlane3::BACK}};
  for (const Case &c : cases) EXPECT_EQ(ground.Classify({3, c.y, -4}), c.want) << c.y;

  MessageCapture cap;
  DPlane3({0, 1, 0}, -2).DbgPrint("floor");
  EXPECT_EQ(cap.all(), "DPlane3: normal(    0.00,    1.00,    0.00), distance    -2.00 [floor]\n");
}

TEST(DBox, TouchingBoxesAndContainment) {
  // The minimum faces belong to the box and the maximum faces don't, so one coordinate on its
  // maximum is enough to be outside.
  DBox box({0, 0, 0}, {1, 2, 3});
  EXPECT_TRUE(box.Contains(0, 0, 0));
  EXPECT_FALSE(box.Contains(1, 2, 3));
  EXPECT_FALSE(box.Contains(0.5f, 2, 1));
  EXPECT_TRUE(box.Contains(DVector3(0.999f, 1.999f, 2.999f)));
  EXPECT_FALSE(DBox().Contains(0, 0, 0)); // zero size holds nothing

  struct Case {
    DBox other;
    bool overlaps;
  } cases[] = {
      {DBox({1, 0, 0}, {2, 2, 3}), false},                  // shares the x face
      {DBox({0, 2, 0}, {1, 3, 3}), false},                  // shares the y face
      {DBox({0, 0, -1}, {1, 2, 0}), false},                 // shares the z face
      {DBox({1, 2, 3}, {4, 4, 4}), false},                  // shares a corner
      {DBox({0.99f, 0, 0}, {2, 2, 3}), true},               // overlaps a sliver
      {DBox({0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}), true}, // inside
  };
  for (const Case &c : cases) {
    EXPECT_EQ(box.Overlaps(c.other), c.overlaps);
    EXPECT_EQ(c.other.Overlaps(box), c.overlaps);
  }
}

TEST(DBox, MeasuresAndChanges) {
  DBox b({-1, 0, 2}, {3, 2, 6});
  DVector3 v;
  b.GetCenter(v);
  ExpectVec(v, 1, 1, 4);
  b.GetSize(v);
  ExpectVec(v, 4, 2, 4);
  EXPECT_FLOAT_EQ(b.Volume(), 32);
  // Half the diagonal: sqrt(16 + 4 + 16) / 2 = 3.
  EXPECT_FLOAT_EQ(b.GetRadius(), 3);
  DBox u({-5, 1, 1}, {0, 1, 9});
  u.Union(b);
  ExpectVec(u.min, -5, 0, 1);
  ExpectVec(u.max, 3, 2, 9);
  // Scale multiplies both corners, so it works from the origin, not the centre. Grow then moves
  // each face out by 1: x max is 3 * 2 + 1 = 7.
  b.Scale(2);
  ExpectVec(b.min, -2, 0, 4);
  b.Grow(1);
  ExpectVec(b.min, -3, -1, 3);
  ExpectVec(b.max, 7, 5, 13);
  b.Clear();
  ExpectVec(b.max, 0, 0, 0);

  b.SetFromSegment({0, 0, 0}, {-1, 2, 0}, 1);
  ExpectVec(b.min, -1, 0, 0);
  ExpectVec(b.max, 0, 2, 0);
  // The third argument multiplies the direction as given, without normalizing: (1,1,1) + 3 *
  // (1,-1,0) = (4,-2,1). The two ends are then sorted per axis.
  b.SetFromSegment({1, 1, 1}, {1, -1, 0}, 3);
  ExpectVec(b.min, 1, -2, 1);
  ExpectVec(b.max, 4, 1, 1);

  MessageCapture cap;
  DBox({1, 2, 3}, {4, 5, 6}).DbgPrint("b");
  DBox({1, 2, 3}, {4, 5, 6}).DbgPrintNamed("b");
  ASSERT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[0], "Box (1.00,2.00,3.00)-(4.00,5.00,6.00) [b]\n");
  EXPECT_EQ(cap.texts()[1], "b: (1.00,2.00,3.00)-(4.00,5.00,6.00)\n");
}

TEST(DBox, OrientedBoxReadsEachStorageOrder) {
  // 90 degrees about z: x half size 1 becomes y extent, y half 2 becomes x.
  DMatrix4 m4;
  m4.SetRotationZ(1.5707964f);
  DMatrix3 m3;
  m3.FromMatrix4(m4);
  DBox a, b;
  a.SetFromOrientedBox({10, 0, 0}, {1, 2, 3}, m4);
  b.SetFromOrientedBox({10, 0, 0}, {1, 2, 3}, m3);
  ExpectVec(a.min, 8, -1, -3, 1e-5f);
  ExpectVec(a.max, 12, 1, 3, 1e-5f);
  ExpectVec(b.min, 8, -1, -3, 1e-5f);
  ExpectVec(b.max, 12, 1, 3, 1e-5f);
  // An unsymmetric rotation tells a storage mix-up apart.
  m4.FromEuler(0.3f, 0.7f, -1.1f);
  m3.FromMatrix4(m4);
  a.SetFromOrientedBox({0, 0, 0}, {1, 2, 3}, m4);
  b.SetFromOrientedBox({0, 0, 0}, {1, 2, 3}, m3);
  ExpectVec(a.max, b.max.x, b.max.y, b.max.z);
  // Finds the extent independently by turning all eight corners. The bits of i pick the signs, so
  // i = 5 gives (1,-2,3), and the low start value yields to the first corner.
  DVector3 corner, maxSeen(-1e9f);
  for (int i = 0; i < 8; i++) {
    m4.TransformVector({i & 1 ? 1.f : -1.f, i & 2 ? 2.f : -2.f, i & 4 ? 3.f : -3.f}, corner);
    maxSeen.Set(std::max(maxSeen.x, corner.x), std::max(maxSeen.y, corner.y),
                std::max(maxSeen.z, corner.z));
  }
  ExpectVec(a.max, maxSeen.x, maxSeen.y, maxSeen.z, 1e-5f);
}

} // namespace
