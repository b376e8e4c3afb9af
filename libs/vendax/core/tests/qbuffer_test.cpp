#include "vendax/core/qbuffer.h"

#include "support.h"

#include <gtest/gtest.h>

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
