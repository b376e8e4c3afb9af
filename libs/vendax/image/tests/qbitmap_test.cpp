/*
 * Checks QBitMap against exact pixel values: memory ownership, access, copying, rotation, pixel
 * operations, filters and resizing. Most tests build a small Bm from 0xRRGGBBAA words, run one
 * operation and compare Words of the result. Words are in stored order, bottom row first, so y = 0
 * is found at the end of a list. Where a call is expected to complain, a MessageCapture is created
 * before it and searched afterwards. The scaler hook is shared by all bitmaps, so the test that
 * sets it also resets it.
 */
#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "image_support.h"

#include <gtest/gtest.h>

#include <functional>

using itest::SetWords;
using itest::Words;

using itest::Bm;

TEST(QBitMapMemory, BorrowedMemoryIsNeverFreed) {
  // 2x2 pixels of 4 bytes fill the 16 bytes exactly.
  alignas(4) uint8_t block[16] = {1, 2, 3, 4};
  {
    QBitMap bm;
    ASSERT_TRUE(bm.Alloc(32, 2, 2, 0, block));
    EXPECT_TRUE(bm.GetFlags() & QBitMap::BORROWED);
    EXPECT_EQ(bm.GetPixelPointer(0, 0), block);
    // Reallocating and freeing leave the borrowed block alone (the sanitizer
    // would stop on a free of it).
    ASSERT_TRUE(bm.Alloc(32, 2, 2, 0, block));
    bm.FreePixels();
    EXPECT_EQ(bm.GetWidth(), 0);
    ASSERT_TRUE(bm.Alloc(32, 2, 2, 0, block));
  }
  // The inner scope has ended, so the destructor has run too, and the block still holds its first
  // value.
  EXPECT_EQ(block[0], 1);
}

TEST(QBitMapMemory, FailedAllocationLeavesNoPixels) {
  vtest::MessageCapture cap;
  QBitMap bm(32, 4, 4);
  // 100000 x 100000 x 4 is 40 billion bytes, more than an int can count. The bitmap held 4x4
  // pixels before, and the checks below show that a failed Alloc gives those up as well.
  EXPECT_FALSE(bm.Alloc(32, 100000, 100000, 0));
  EXPECT_TRUE(cap.contains("QBitMap::Alloc() failed on 100000x100000, depth 32, flags 0"));
  EXPECT_EQ(bm.GetPixelPointer(0, 0), nullptr);
  EXPECT_EQ(bm.GetWidth(), 0);
  EXPECT_EQ(bm.GetByteSize(), 0);
  EXPECT_FALSE(bm.Alloc(32, -1, 4, 0));
  // Operations on the empty bitmap do nothing.
  bm.Clear();
  bm.Filter(0);
  bm.SetAlpha(3);
}

TEST(QBitMapMemory, CloneAndCopyTakeTheSmallerSize) {
  Bm a(2, 1, {0x11223344, 0x55667788});
  // The clone belongs to the caller, hence the delete.
  QBitMap *c = a.Clone(true);
  EXPECT_EQ(Words(*c), Words(a));
  delete c;
  Bm small(1, 1, {0xAABBCCDD});
  a.CopyPixels(&small);
  EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xAABBCCDD, 0x55667788}));
  // Built from another bitmap, it takes the size but starts with zeroed pixels.
  QBitMap blank(&a);
  EXPECT_EQ(Words(blank), (std::vector<uint32_t>{0, 0}));
}

TEST(QBitMapAccess, TopRowIsStoredLast) {
  vtest::MessageCapture cap;
  QBitMap bm(32, 2, 3);
  bm.SetColorAt(0, 0, QColor(1, 2, 3, 4));
  // Pixel (x, y) is stored at (height - 1 - y) * width + x, here (3 - 1 - 0) * 2 + 0 = 4.
  EXPECT_EQ(Words(bm)[4], 0x01020304u);
  QColor c;
  bm.GetColorAt(0, 0, &c);
  EXPECT_EQ(c.GetRGBA(), 0x01020304u);
  bm.SetColorAt(2, 0, QColor(9, 9, 9));
  EXPECT_TRUE(cap.contains("QBitMap:SetColorAt(2,0) out of range (2x3)"));
  // Column 1 of rows 1 and 2 lands at stored positions 3 and 1.
  bm.FillRect(QRect(1, 1, 1, 2), QColor(0xFF, 0, 0, 0xFF));
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0, 0xFF0000FF, 0, 0xFF0000FF, 0x01020304, 0}));
}

TEST(QBitMapCopy, CopyPixelsFromClipsAndCaps) {
  vtest::MessageCapture cap;
  // 3x2 source, rows bottom first: a b c / d e f
  Bm src(3, 2, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF});
  QBitMap dst(32, 2, 2);
  // The top-right 2x1 of the source (e f) to the bottom-left of the target.
  dst.CopyPixelsFrom(&src, 1, 0, 2, 1, 0, 1);
  EXPECT_EQ(Words(dst), (std::vector<uint32_t>{0xE, 0xF, 0, 0}));
  // Partly outside the target: only what fits.
  QBitMap dst2(32, 2, 2);
  // With the target at (1, -1), source row 0 falls above it and source column 1 to its right. Only
  // the source's bottom-left pixel, 0xA, is left, in the top-right corner.
  dst2.CopyPixelsFrom(&src, 0, 0, 2, 2, 1, -1);
  EXPECT_EQ(Words(dst2), (std::vector<uint32_t>{0, 0, 0, 0xA}));
  QBitMap dst3(32, 2, 2);
  dst3.CopyPixelsFrom(&src, 0, 0, 3, 2, 0, 0);
  EXPECT_TRUE(cap.contains("QBitMap:CopyPixelsFrom() swid>wid (3>2); capping"));
  EXPECT_EQ(Words(dst3), (std::vector<uint32_t>{0xA, 0xB, 0xD, 0xE}));
}

TEST(QBitMapCopy, CopyChannelMovesOneByte) {
  vtest::MessageCapture cap;
  Bm src(2, 1, {0x10203040, 0x50607080});
  Bm dst(2, 1, {0, 0});
  // Channel 3 to channel 0: the alpha bytes 0x40 and 0x80 arrive in red.
  dst.CopyChannel(&src, 3, 0);
  EXPECT_EQ(Words(dst), (std::vector<uint32_t>{0x40000000, 0x80000000}));
  // A target channel of -1 means the same channel as the source. Green 0x60 of source pixel (1, 0)
  // goes to pixel (0, 0), and its red from the step before stays.
  dst.CopyChannel(&src, 1, -1, 1, 0, 1, 1, 0, 0);
  EXPECT_EQ(Words(dst), (std::vector<uint32_t>{0x40600000, 0x80000000}));
  QBitMap grey(8, 2, 1);
  grey.CopyChannel(&src, 0, 0);
  EXPECT_TRUE(cap.contains("QBitMap::CopyChannel() only supported for 32-bit"));
}

// On screen the source reads 4 5 6 over 1 2 3, since row 0 is stored last. Turned by 90 it reads 1
// 4, 2 5, 3 6 from the top, so angles run clockwise.
TEST(QBitMapRotate, ExactOutputs) {
  // 3 wide, 2 high: stored row 0 = 1 2 3, row 1 = 4 5 6.
  Bm src(3, 2, {1, 2, 3, 4, 5, 6});
  struct Case {
    int angle, tw, th;
    std::vector<uint32_t> expect; // stored order
  } cases[] = {
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},
      {90, 2, 3, {3, 6, 2, 5, 1, 4}},
      {180, 3, 2, {6, 5, 4, 3, 2, 1}},
      {270, 2, 3, {4, 1, 5, 2, 6, 3}},
  };
  for (auto &c : cases) {
    QBitMap dst(32, c.tw, c.th);
    src.Rotate(c.angle, QRect(0, 0, 3, 2), &dst, QRect(0, 0, c.tw, c.th));
    EXPECT_EQ(Words(dst), c.expect) << c.angle;
  }
  // A sub-area at an offset; what falls outside the target is dropped.
  QBitMap dst(32, 2, 2);
  // The area shows 5 6 over 2 3 and turns into 3 2 over 6 5. Placed at x = 1 of a target 2 wide,
  // only its left column, 3 over 6, fits.
  src.Rotate(180, QRect(1, 0, 2, 2), &dst, QRect(1, 0, 2, 2));
  EXPECT_EQ(Words(dst), (std::vector<uint32_t>{0, 6, 0, 3}));
  vtest::MessageCapture cap;
  QBitMap untouched(32, 3, 2);
  src.Rotate(45, QRect(0, 0, 3, 2), &untouched, QRect(0, 0, 3, 2));
  EXPECT_TRUE(cap.contains("QBitMap:Rotate(); angle 45 not supported"));
  EXPECT_EQ(Words(untouched), std::vector<uint32_t>(6, 0));
}

TEST(QBitMapPixels, OperationTable) {
  // Each row gives an operation with its pixels before and after. ScaleAlpha(3, 2, 10) turns 100
  // into 100 * 3 / 2 + 10 = 160 (0xA0), while 200 would give 310 and stops at 255.
  // CountKeyColorPixels also clears the pixels it counts, whatever their alpha. InvertChannel's
  // 5x5 area is cut to the bitmap, so only the second pixel changes.
  struct Case {
    const char *name;
    std::function<void(QBitMap &)> op;
    std::vector<uint32_t> in, out;
  } cases[] = {
      {"Clear", [](QBitMap &b) { b.Clear(); }, {0x12345678}, {0}},
      {"SetAlpha", [](QBitMap &b) { b.SetAlpha(7); }, {0x11223344}, {0x11223307}},
      {"ScaleAlpha",
       [](QBitMap &b) { b.ScaleAlpha(3, 2, 10); },
       {0x00000064, 0x000000C8},
       {0x000000A0, 0x000000FF}},
      {"KeyColorToAlpha",
       [](QBitMap &b) { b.KeyColorToAlpha(QColor(1, 2, 3)); },
       {0x01020377, 0x01020477},
       {0x01020300, 0x010204FF}},
      {"ClearColorPixels",
       [](QBitMap &b) { EXPECT_EQ(b.ClearColorPixels(0x010203), 1); },
       {0x01020377, 0x01020477},
       {0, 0x01020477}},
      {"CountKeyColorPixels",
       [](QBitMap &b) { EXPECT_EQ(b.CountKeyColorPixels(), 2); },
       {0xFF00FF00, 0xFF00FFFF, 0xFF01FFFF},
       {0, 0, 0xFF01FFFF}},
      {"AlphaToMask",
       [](QBitMap &b) { b.AlphaToMask(); },
       {0x12345601, 0x12345600},
       {0xFFFFFF01, 0x00000000}},
      {"ClearTransparent",
       [](QBitMap &b) { b.ClearTransparent(); },
       {0x12345601, 0x12345600},
       {0x12345601, 0}},
      {"SwapBytes", [](QBitMap &b) { b.SwapBytes(); }, {0x11223344}, {0x44332211}},
      {"InvertChannel",
       [](QBitMap &b) { b.InvertChannel(1, 1, 0, 5, 5); },
       {0x00000000, 0x00110000},
       {0x00000000, 0x00EE0000}},
      // Brightness (g*58 + r*29 + b*13) / 100 below the level: grey at the level.
      {"Lut",
       [](QBitMap &b) { b.Lut(50, false); },
       {0x101010FF, 0x101010FD, 0x404040FF},
       {0x323232FF, 0x101010FD, 0x404040FF}},
      {"LutAnyAlpha",
       [](QBitMap &b) { b.Lut(50, true); },
       {0x101010FE, 0x10101000},
       {0x323232FE, 0x10101000}},
  };
  vtest::MessageCapture cap;
  for (auto &c : cases) {
    // The input becomes a single row, so its order is the same stored or on screen.
    Bm bm(int(c.in.size()), 1, c.in);
    c.op(bm);
    EXPECT_EQ(Words(bm), c.out) << c.name;
  }
  EXPECT_TRUE(cap.contains("QBitMap:Lut(50)\n"));
  EXPECT_TRUE(Bm(1, 1, {0x000000FE}).HasAlpha());
  EXPECT_FALSE(Bm(1, 1, {0x000000FF}).HasAlpha());
}

TEST(QBitMapPixels, TwoBitmapsOfDifferentSizesAreRefused) {
  vtest::MessageCapture cap;
  Bm a(2, 1, {0x10101010, 0x20202020});
  Bm b(2, 1, {0x0A0A0AFF, 0x02020202});
  // Each byte gains the other's byte divided by 2: 0x10 + 0x0A / 2 = 0x15, and for alpha 0x10 +
  // 255 / 2 = 0x8F.
  a.AddScaled(&b, 2);
  EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x1515158F, 0x21212121}));
  QBitMap other(32, 1, 2);
  // 1x2 has as many pixels as 2x1, so this shows that width and height are compared, not the pixel
  // count.
  a.AddScaled(&other, 1);
  a.AddScaled(&b, 0);
  EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x1515158F, 0x21212121}));
  EXPECT_TRUE(cap.contains("QBitMap:AddScaled(); sizes differ (2x1 and 1x2)"));
  EXPECT_TRUE(cap.contains("QBitMap:AddScaled(); divisor 0"));
  a.BleedAlpha(&other);
  EXPECT_TRUE(cap.contains("QBitMap:BleedAlpha(); sizes differ (2x1 and 1x2)"));
  EXPECT_EQ(Words(other), std::vector<uint32_t>(2, 0));
}

TEST(QBitMapPixels, BleedAlphaWorksOnInnerPixelsOnly) {
  // 3x3, all transparent; the ring around the centre carries red 80 and
  // green 8 (averages 80 and 8, blue 0).
  std::vector<uint32_t> w(9, 0x50080000);
  w[4] = 0x00000000;
  Bm src(3, 3, w);
  QBitMap dst(32, 3, 3);
  src.BleedAlpha(&dst);
  // dst started zeroed, so the ring in the expected result shows that border pixels are copied
  // over unchanged.
  std::vector<uint32_t> expect = w;
  expect[4] = 0x00000008; // red and green cleared, alpha = the last non-zero average
  EXPECT_EQ(Words(dst), expect);
}

TEST(QBitMapPixels, SmoothVerticalComparesWithRed) {
  Bm bm(1, 3, {0x00000011, 0x64646422, 0x00000033});
  bm.SmoothVertical(10);
  // The last pixel shows that rows are changed in place: its red 12 is a quarter of the middle red
  // already lowered to 50, its green 25 a quarter of the middle green still at 100. Alpha stays as
  // it was.
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0x00000011, 0x32646422, 0x0C191933}));
}

TEST(QBitMapFilter, SofteningAndAverageTables) {
  // 4x4 alpha: a 2x2 opaque block in the middle of a frame of alpha 90.
  auto frame = [] {
    // A plain 90 sets only the lowest byte, which is alpha. Each filter gets a fresh frame because
    // it overwrites its bitmap.
    std::vector<uint32_t> w(16, 90);
    w[5] = w[6] = w[9] = w[10] = 255;
    return Bm(4, 4, w);
  };
  auto soft = frame();
  soft.Filter(0);
  // Every inner pixel has 8 non-zero neighbours: table[9] = 255.
  EXPECT_EQ(itest::Alphas(soft),
            (std::vector<int>{90, 90, 90, 90, 90, 255, 255, 90, 90, 255, 255, 90, 90, 90, 90, 90}));
  // The table index counts the pixel itself and its non-zero neighbours: 4, 2 and 3 neighbours
  // give 70, 55 and 60. The fourth inner pixel also has 4 but is 0 itself, and stays 0.
  Bm holes(4, 4, {9, 0, 0, 0, 0, 9, 9, 0, 9, 9, 0, 0, 0, 0, 0, 9});
  holes.Filter(0);
  EXPECT_EQ(itest::Alphas(holes),
            (std::vector<int>{9, 0, 0, 0, 0, 70, 55, 0, 9, 60, 0, 0, 0, 0, 0, 9}));
  auto avg = frame();
  avg.Filter(1);
  // In place, row by row: (90*5 + 255*4) / 9 = 163, then the changed pixel feeds the next.
  EXPECT_EQ(itest::Alphas(avg),
            (std::vector<int>{90, 90, 90, 90, 90, 163, 153, 90, 90, 141, 129, 90, 90, 90, 90, 90}));
}

TEST(QBitMapResize, NearestNeighbourAndScalerHook) {
  Bm bm(2, 2, {1, 2, 3, 4});
  bm.Resize(4, 2);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 4, 4}));
  bm.Resize(1, 1);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{1}));

  // Static, so that the lambda can count without a capture and still convert to a plain function
  // pointer.
  static int calls = 0;
  auto fill = [](const uint8_t *, int, int, uint8_t *dst, int w, int h, const char **) {
    calls++;
    memset(dst, 7, size_t(w) * h * 4);
    return true;
  };
  QBitMapSetScaler(fill);
  bm.Resize(2, 1);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0x07070707, 0x07070707}));
  auto fail = [](const uint8_t *, int, int, uint8_t *, int, int, const char **err) {
    *err = "no context";
    return false;
  };
  QBitMapSetScaler(fail);
  vtest::MessageCapture cap;
  Bm b2(1, 1, {5});
  b2.Resize(2, 1);
  EXPECT_TRUE(cap.contains("QBitMap:Resize() failed; no context"));
  // A scaler that reports failure is logged, and the resize still happens by nearest neighbour.
  EXPECT_EQ(Words(b2), (std::vector<uint32_t>{5, 5}));
  QBitMapSetScaler(nullptr);
  EXPECT_EQ(calls, 1);
  b2.Resize(0, 5);
  EXPECT_TRUE(cap.contains("QBitMap::Alloc() failed on 0x5, depth 32"));
  // A refused size leaves the old 2x1 picture in place, unlike a failed Alloc on the bitmap
  // itself.
  EXPECT_EQ(b2.GetWidth(), 2);
}
