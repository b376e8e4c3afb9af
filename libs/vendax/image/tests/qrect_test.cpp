/*
 * Checks the integer rectangle's hit tests, its in-place operations and its debug print, plus
 * scaling of the float variant. The operations run from a table: a case builds a rectangle,
 * applies one function to it and compares all four numbers.
 */
#include "vendax/core/tests/support.h"
#include "vendax/image/qrect.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using R = std::array<int, 4>;
R Of(const QRect &r) { return {r.x, r.y, r.width, r.height}; }

TEST(QRect, ContainsIsHalfOpen) {
  QRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.Contains(9, 9));
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_FALSE(r.Contains(10, 0));
  EXPECT_FALSE(r.Contains(0, 10));
  EXPECT_FALSE(r.Contains(-1, 5));
  // Here x is bounded on the left only, while y still has to lie within the height.
  EXPECT_TRUE(r.ContainsLeftTop(500, 9));
  EXPECT_FALSE(r.ContainsLeftTop(-1, 9));
  EXPECT_FALSE(r.ContainsLeftTop(5, 10));
  EXPECT_TRUE(r.Intersects(QRect(9, 9, 5, 5)));
  EXPECT_FALSE(r.Intersects(QRect(10, 0, 5, 5)));
  EXPECT_TRUE(QRect(0, 0, 0, 5).IsEmpty());
  EXPECT_TRUE(QRect(0, 0, 5, -1).IsEmpty());
  EXPECT_EQ(QRect(1, 2, 3, 4).Area(), 12);
}

TEST(QRect, Operations) {
  struct Case {
    R start;
    void (*op)(QRect &);
    // Edge cases in the table: Inset(6) would leave 10 - 12 = -2, so the size stops at 1. A clip
    // that misses on one axis zeroes both sizes. Scale drops fractions towards zero, so -3 * 0.5
    // gives -1.
    R expected;
  } cases[] = {
      {{0, 0, 10, 10}, [](QRect &r) { r.Inset(6); }, {6, 6, 1, 1}},
      {{0, 0, 10, 10}, [](QRect &r) { r.Inset(2); }, {2, 2, 6, 6}},
      {{5, 5, 2, 2}, [](QRect &r) { r.Grow(3); }, {2, 2, 8, 8}},
      {{0, 0, 10, 10}, [](QRect &r) { r.Clip(QRect(20, 20, 5, 5)); }, {20, 20, 0, 0}},
      {{0, 0, 10, 10}, [](QRect &r) { r.Clip(QRect(5, -5, 20, 8)); }, {5, 0, 5, 3}},
      {{0, 0, 10, 10}, [](QRect &r) { r.Clip(QRect(-5, -5, 4, 30)); }, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, [](QRect &r) { r.Include(QRect(-5, 20, 2, 2)); }, {-5, 0, 15, 22}},
      {{1920, 1080, 100, 50}, [](QRect &r) { r.ScaleFrom1080p(960, 540); }, {960, 540, 50, 25}},
      {{3, -3, 5, 7}, [](QRect &r) { r.Scale(0.5f, 0.5f); }, {1, -1, 2, 3}},
      {{0, 0, 1, 1},
       [](QRect &r) {
         r.SetXY(4, 5);
         r.SetSize(6, 7);
       },
       {4, 5, 6, 7}},
  };
  for (const Case &c : cases) {
    QRect r(c.start[0], c.start[1], c.start[2], c.start[3]);
    c.op(r);
    EXPECT_EQ(Of(r), c.expected) << c.start[0] << "," << c.start[1];
  }
}

TEST(QRect, IntersectAndPrint) {
  QRect out;
  // For rectangles that don't meet, only the zero size is checked, not the position.
  QRectIntersect(&out, QRect(0, 0, 10, 10), QRect(20, 30, 5, 5));
  EXPECT_EQ(out.width, 0);
  EXPECT_EQ(out.height, 0);
  QRectIntersect(&out, QRect(0, 0, 10, 10), QRect(5, 6, 10, 10));
  EXPECT_EQ(Of(out), (R{5, 6, 5, 4}));
  QRectF f(1, 2, 3, 4);
  // Unlike the integer type, this one keeps the fraction.
  f.Scale(0.5f, 2.0f);
  EXPECT_FLOAT_EQ(f.x, 0.5f);
  EXPECT_FLOAT_EQ(f.height, 8.0f);
  vtest::MessageCapture messages;
  QRect(1, 2, 3, 4).DbgPrint("win");
  EXPECT_TRUE(messages.contains("Rect [win]: 1,2 3x4\n"));
}

} // namespace
