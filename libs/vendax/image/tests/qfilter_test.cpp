/*
 * Pins exact pixel results of the image filters on tiny bitmaps. The filters change the bitmap in
 * place, and the tests read it back as 32-bit words with red in the top byte and alpha in the
 * lowest. Where several filters run on one bitmap, the later expected words build on the earlier
 * results. Rows are stored bottom first, so a lower word index means a lower row in the picture.
 */
#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qfilter.h"
#include "image_support.h"

#include <gtest/gtest.h>

using itest::SetWords;
using itest::Words;

using itest::Bm;

TEST(QFilterTables, BrightnessAndFade) {
  struct Case {
    QFilterTable (*table)(int);
    // Half strength moves a value halfway to its limit, rounded down: brightness 50 turns 100 into
    // 100 + 155 / 2 = 177, and -50 turns 255 into 127. Fade gives the same numbers with the sign
    // reversed.
    int v, at0, at100, at255;
  } cases[] = {
      {QFilterBrightnessTable, 50, 127, 177, 255},
      {QFilterBrightnessTable, 100, 255, 255, 255},
      {QFilterBrightnessTable, 150, 255, 255, 255},
      {QFilterBrightnessTable, -100, 0, 0, 0},
      {QFilterBrightnessTable, -50, 0, 50, 127},
      {QFilterBrightnessTable, 0, 0, 100, 255},
      {QFilterFadeTable, 100, 0, 0, 0},
      {QFilterFadeTable, -100, 255, 255, 255},
      {QFilterFadeTable, 50, 0, 50, 127},
      {QFilterFadeTable, -50, 127, 177, 255},
  };
  for (auto &c : cases) {
    QFilterTable t = c.table(c.v);
    EXPECT_EQ(t[0], c.at0) << c.v;
    EXPECT_EQ(t[100], c.at100) << c.v;
    EXPECT_EQ(t[255], c.at255) << c.v;
  }
}

TEST(QFilterTables, AppliedToTheirChannels) {
  Bm bm(2, 1, {0x00648080, 0xFFFFFF00});
  QFilterApplyBrightness(&bm, 50);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0x7FB1BF80, 0xFFFFFF00}));
  // Fade touches alpha alone, and -100 forces it to 255 even from 0; brightness above left alpha
  // as it was.
  QFilterApplyFade(&bm, -100);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0x7FB1BFFF, 0xFFFFFFFF}));
  QFilterApplyBrightness(&bm, 0);
  QFilterApplyFade(&bm, 0);
  QFilterApplyGray(&bm, 0);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0x7FB1BFFF, 0xFFFFFFFF}));
}

TEST(QFilterTables, GreyAndColorize) {
  Bm bm(1, 1, {0xC8643211});
  // 64 of 128 mixes the colour evenly with its grey 0x7A: red becomes (200 + 122) / 2 = 161, or
  // 0xA1. Alpha stays 0x11.
  QFilterApplyGray(&bm, 64);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0xA16F5611}));
  Bm full(1, 1, {0xC8643211});
  QFilterApplyGray(&full, 500); // clamped to 128: pure grey
  EXPECT_EQ(Words(full), (std::vector<uint32_t>{0x7A7A7A11}));

  vtest::MessageCapture cap;
  Bm bw(2, 1, {0xFFFFFF80, 0x000000FF});
  // Amount 0 keeps the pixels but still prints its message, hence two texts at the end.
  QFilterApplyColorize(&bw, 0, QColor(255, 0, 0));
  EXPECT_EQ(Words(bw), (std::vector<uint32_t>{0xFFFFFF80, 0x000000FF}));
  QFilterApplyColorize(&bw, 1, QColor(255, 0, 0));
  EXPECT_EQ(Words(bw), (std::vector<uint32_t>{0xFF000080, 0x000000FF}));
  EXPECT_EQ(cap.texts(), (std::vector<std::string>{"QFilter0Colorize\n", "QFilter0Colorize\n"}));
}

TEST(QFilterAlpha, BoxAlphaInPlace) {
  Bm bm(3, 2, {0x00000064, 0x000000C8, 0x00000000, 0x00000000, 0x00000064, 0x00000028});
  QFilterBoxAlpha(&bm, 5); // not a block size
  // A block is the pixel, its right neighbour and the two above them: (100 + 200 + 0 + 100) / 4 =
  // 100, then (200 + 0 + 100 + 40) / 4 = 85. Pixels without a full block keep their words.
  QFilterBoxAlpha(&bm, 4);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0xFFFFFF64, 0xFFFFFF55, 0, 0, 0x64, 0x28}));
  Bm three(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 0});
  QFilterBoxAlpha(&three, 9);
  EXPECT_EQ(Words(three), (std::vector<uint32_t>{0xFFFFFF08, 9, 9, 9, 9, 9, 9, 9, 0}));
}

TEST(QFilterAlpha, AlphaToGrey) {
  Bm bm(2, 1, {0x01020332, 0x01020300});
  QFilterAlphaToGrey(&bm);
  EXPECT_EQ(Words(bm), (std::vector<uint32_t>{0x32323232, 0}));
}

TEST(QFilterShape, ShadowAndOutline) {
  // 4 x 3; the middle stored row is red at columns 0 and 1.
  std::vector<uint32_t> w(12, 0);
  w[4] = w[5] = 0xFF0000FF;
  w[8] = 0xFF0000FF; // top row: never a source
  Bm bm(4, 3, w);
  QFilterShadow(&bm, 1, 1, QColor(1, 2, 3, 4));
  std::vector<uint32_t> expect = w;
  // Offset (1, 1) moves words 4 and 5 one column right and one row down, to words 1 and 2.
  expect[1] = expect[2] = 0x01020304;
  EXPECT_EQ(Words(bm), expect);
  QFilterShadow(&bm, -1, 0, QColor(9, 9, 9, 9)); // would read outside
  EXPECT_EQ(Words(bm), expect);

  // A red dot and a green dot: only the red one is outlined, on its four sides.
  Bm dot(3, 3, {0, 0, 0, 0, 0x01000000, 0, 0, 0, 0});
  // A red byte of 1 is enough to be outlined, even with alpha 0.
  QFilterOutline(&dot, QColor(0, 0, 255, 255));
  EXPECT_EQ(Words(dot), (std::vector<uint32_t>{0, 0x0000FFFF, 0, 0x0000FFFF, 0x01000000, 0x0000FFFF,
                                               0, 0x0000FFFF, 0}));
  Bm green(3, 1, {0, 0x00FF0000, 0});
  QFilterOutline(&green, QColor(0, 0, 255, 255));
  EXPECT_EQ(Words(green), (std::vector<uint32_t>{0, 0x00FF0000, 0}));
}
