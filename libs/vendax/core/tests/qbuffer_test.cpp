/*
 * Checks two small collectors of numbers. QBufferFloat and QBufferInt keep values up to a fixed
 * size, then drop and report each further one; QAverage gives the mean of its latest n samples.
 * Both are fed through Add, and their messages are read from a MessageCapture.
 */
#include "vendax/core/qbuffer.h"

#include "support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(QBuffer, KeepsUpToMaxAndWarnsAfter) {
  vtest::MessageCapture cap;
  QBufferFloat f(2);
  f.Add(1.5f);
  f.Add(2.5f);
  EXPECT_EQ(cap.count(), 0u);
  f.Add(3.5f);
  EXPECT_EQ(cap.all(), "QBufferFloat:Add(); buffer is full!\n");
  ASSERT_EQ(f.count, 2);
  EXPECT_EQ(f.items[0], 1.5f);
  EXPECT_EQ(f.items[1], 2.5f);
  f.count = 0; // the owner empties it
  f.Add(4.5f);
  EXPECT_EQ(f.count, 1);
  EXPECT_EQ(f.items[0], 4.5f);

  cap.clear();
  QBufferInt i(3);
  for (int v = 1; v <= 5; v++) i.Add(v * 10);
  EXPECT_EQ(i.count, 3);
  EXPECT_EQ(i.items[2], 30);
  EXPECT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[0], "QBufferInt:Add(); buffer is full!\n");

  cap.clear();
  QBufferInt none(0);
  none.Add(1);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(cap.count(), 1u);
}

} // namespace

#include "vendax/core/qaverage.h"

namespace {

TEST(QAverage, Table) {
  // Until n samples are in, the mean covers those present: with n 3, the samples 3 and 6 give 4.5.
  // The fourth, 12, pushes out the 3, so (6 + 9 + 12) / 3 is 9.
  struct {
    int n;
    std::vector<float> in, out;
  } cases[] = {
      {3, {3, 6, 9, 12}, {3, 4.5f, 6, 9}},
      {1, {5, -2, 7}, {5, -2, 7}},
      {2, {1, 1, 4, 8, 0}, {1, 1, 2.5f, 6, 4}},
      {4, {2, 4}, {2, 3}},
  };
  for (auto &c : cases) {
    QAverage a(c.n);
    for (size_t i = 0; i < c.in.size(); i++) {
      EXPECT_FLOAT_EQ(a.Add(c.in[i]), c.out[i]) << "n " << c.n << " sample " << i;
      EXPECT_FLOAT_EQ(a.GetAverage(), c.out[i]);
    }
  }
  vtest::MessageCapture cap;
  QAverage zero(0);
  EXPECT_TRUE(cap.contains("QAverage ctor with count=0 is not accepted; using 1"));
  EXPECT_FLOAT_EQ(zero.Add(3), 3);
  EXPECT_FLOAT_EQ(zero.Add(-8), -8);
  EXPECT_STREQ(zero.ClassName(), "QAverage");
}

} // namespace
