/*
 * Checks the bitmap-to-bitmap blit and the queue that collects blits, on bitmaps in memory and
 * without a display. Fill paints a whole bitmap in one colour and At reads single pixels back. The
 * queue test installs an executor that just notes how many items it was handed, so drawing can be
 * followed through Executed with no canvas behind the queue. The executor is set by a free
 * function, not on one queue, so the test puts the old one back at the end.
 */
#include "vendax/app/qblitqueue.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Pixel = std::array<int, 4>;

Pixel At(const QBitMap &b, int x, int row) {
  const uint8_t *p = b.GetPixelPointer(x, row);
  return {p[0], p[1], p[2], p[3]};
}

void Fill(QBitMap &b, Pixel px) {
  for (int row = 0; row < b.GetHeight(); row++)
    for (int x = 0; x < b.GetWidth(); x++) {
      uint8_t *p = b.GetPixelPointer(x, row);
      for (int c = 0; c < 4; c++) p[c] = uint8_t(px[c]);
    }
}

TEST(QBitMapBlit, CopyAndBlend) {
  QBitMap src(32, 2, 1), dst(32, 3, 1);
  uint8_t *s = src.GetPixelPointer(0, 0);
  const uint8_t pixels[8] = {200, 100, 50, 0, 200, 100, 50, 255};
  std::copy(pixels, pixels + 8, s);
  Fill(dst, {10, 20, 30, 40});
  // The answer counts the pixels of the clipped area, including the one whose alpha of 0 leaves
  // the target as it was.
  EXPECT_EQ(QBitMapBlit(&src, 0, 0, &dst, 1, 0, 2, 1, 1), 2);
  EXPECT_EQ(At(dst, 0, 0), (Pixel{10, 20, 30, 40}));
  EXPECT_EQ(At(dst, 1, 0), (Pixel{10, 20, 30, 40})) << "alpha 0 keeps the colour";
  EXPECT_EQ(At(dst, 2, 0), (Pixel{200, 100, 50, 40})) << "alpha 255 copies colour, keeps alpha";
  // With the last argument 0 the four bytes are copied as they are, so the source's alpha of 0
  // replaces the 40.
  EXPECT_EQ(QBitMapBlit(&src, 0, 0, &dst, 0, 0, 1, 1, 0), 1);
  EXPECT_EQ(At(dst, 0, 0), (Pixel{200, 100, 50, 0}));
  EXPECT_EQ(QBitMapBlit(&src, 0, 0, &dst, 0, 0, 0, 1, 0), 0);
}

TEST(QBitMapBlit, ClippedToBothBitmaps) {
  QBitMap src(32, 4, 4), dst(32, 4, 4);
  Fill(src, {1, 2, 3, 4});
  struct Case {
    int sx, sy, dx, dy, w, h, written;
  } cases[] = {
      {0, 0, 2, 2, 4, 4, 4},   // over the target's corner
      {2, 3, 0, 0, 4, 4, 2},   // over the source's corner
      {-2, -1, 0, 0, 4, 4, 6}, // source before its start
      {0, 0, -3, 0, 4, 4, 4},  // target before its start
      {0, 0, 4, 0, 4, 4, 0},   // wholly outside
      {0, 0, 0, 0, 1 << 30, 1 << 30, 16},
  };
  // The expected count is the overlap of both bitmaps. Source (2, 3) leaves 2 columns by 1 row, so
  // 2; source (-2, -1) loses 2 columns and 1 row, so 2 x 3 = 6. The sizes of 1 << 30 must not
  // overflow while being cut to 16.
  for (const Case &c : cases) {
    QBitMap target(32, 4, 4);
    EXPECT_EQ(QBitMapBlit(&src, c.sx, c.sy, &target, c.dx, c.dy, c.w, c.h, 0), c.written)
        << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy;
    // Red 1 comes from the source's fill, so this checks the returned count against the pixels
    // themselves.
    int set = 0;
    for (int row = 0; row < 4; row++)
      for (int x = 0; x < 4; x++) set += At(target, x, row)[0] == 1;
    EXPECT_EQ(set, c.written);
  }
}

std::vector<int> &Executed() {
  static std::vector<int> counts;
  return counts;
}
void Execute(QCanvas *, QBlitQueue *q) { Executed().push_back(q->GetCount()); }

TEST(QBlitQueue, OverflowDrawsTheListAndKeepsTheNewItem) {
  QBlitQueueExecutor old = QBlitQueueSetExecutor(&Execute);
  Executed().clear();
  QBitMap bm(32, 4, 4);
  QBlitQueue queue(nullptr);
  vtest::MessageCapture messages;
  for (int i = 0; i < 500; i++) queue.Add(&bm, 0, 0, 2, 3, 0, 0, 0);
  EXPECT_EQ(queue.GetCount(), 500);
  EXPECT_EQ(queue.GetPixelCount(), 3000);
  // A removed item keeps its place in the list and loses its 2 x 3 = 6 pixels: 3000 becomes 2994.
  queue.Get(0)->blend = QBlitQueue::REMOVED;
  EXPECT_EQ(queue.GetPixelCount(), 2994);
  EXPECT_TRUE(Executed().empty());
  // Item 501 finds the list full. The executor gets the 500 old items, the removed one included,
  // and the new item then becomes number 0.
  queue.Add(&bm, 1, 1, 1, 1, 0, 0, 1);
  EXPECT_TRUE(messages.contains("QBlitQueue: overflow; executing current list"));
  EXPECT_EQ(Executed(), std::vector<int>{500});
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.Get(0)->sx, 1);
  EXPECT_EQ(queue.Get(1), nullptr);
  queue.Flush();
  queue.Flush(); // empty: nothing drawn
  EXPECT_EQ(Executed(), (std::vector<int>{500, 1}));
  QBlitQueueSetExecutor(old);
}

} // namespace
