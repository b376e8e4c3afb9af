#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qimage.h"
#include "image_support.h"

#include <gtest/gtest.h>

using itest::Bytes;
using itest::Loaded;
using itest::Words;

namespace {

typedef std::vector<uint32_t> W;

} // namespace

TEST(QImageFormat, ExtensionTable) {
  struct Case {
    const char *name;
    int code;
  } cases[] = {
      {"a.tga", QImage::FORMAT_TGA},     {"a.jpeg", QImage::FORMAT_JPG},
      {"a.JPG", QImage::FORMAT_JPG},     {"a.tga.bak", QImage::FORMAT_TGA},
      {"a.rgb.tga", QImage::FORMAT_RGB}, {"a.psd", QImage::FORMAT_PSD},
      {"a.mip", QImage::FORMAT_MIP},     {"a.png", QImage::FORMAT_PNG},
      {"a.bmp", QImage::FORMAT_BMP},     {"a.gif", QImage::FORMAT_UNKNOWN},
      {"", QImage::FORMAT_UNKNOWN},
  };
  for (auto &c : cases) EXPECT_EQ(QImage::GetFormat(c.name), c.code) << c.name;
  // Only the first 255 characters are searched.
  EXPECT_EQ(QImage::GetFormat((std::string(255, 'x') + ".tga").c_str()), QImage::FORMAT_UNKNOWN);
}

TEST(QImageFormat, UnreadableKindsFail) {
  vtest::MessageCapture cap;
  Loaded png("a.png", "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(png.img->IsOK());
  EXPECT_TRUE(cap.contains("QImage: can't read PNG '"));
  EXPECT_TRUE(cap.contains("QImage ctor: can't load '"));
  Loaded gif("a.gif", "GIF89a");
  EXPECT_FALSE(gif.img->IsOK());
  QImage missing("/no/such/file.tga");
  EXPECT_FALSE(missing.IsOK());
  EXPECT_STREQ(missing.GetName(), "/no/such/file.tga");
}

TEST(QImageTGA, PlainTypes) {
  // 2 x 2, bottom row first: blue, green / red, white.
  std::string bgr = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  Loaded up("a.tga", itest::Tga(2, 2, 2, 24, 0) + bgr);
  ASSERT_TRUE(up.img->IsOK());
  W expect{0x0000FFFF, 0x00FF00FF, 0xFF0000FF, 0xFFFFFFFF};
  EXPECT_EQ(Words(*up.img), expect);
  // The same picture stored top row first, 32-bit, after a 200-byte id field.
  std::string top = Bytes({0, 0, 255, 9, 255, 255, 255, 9, 255, 0, 0, 9, 0, 255, 0, 9});
  Loaded down("b.tga", itest::Tga(2, 2, 2, 32, 0x28, 200) + top);
  ASSERT_TRUE(down.img->IsOK());
  EXPECT_EQ(Words(*down.img), (W{0x0000FF09, 0x00FF0009, 0xFF000009, 0xFFFFFF09}));
  Loaded grey("g.tga", itest::Tga(3, 2, 1, 8, 0) + Bytes({0x80, 0x01}));
  ASSERT_TRUE(grey.img->IsOK());
  EXPECT_EQ(Words(*grey.img), (W{0x80808080, 0x01010101}));
  // Missing data leaves the rest zero.
  Loaded cut("c.tga", itest::Tga(2, 2, 2, 24, 0) + bgr.substr(0, 7));
  ASSERT_TRUE(cut.img->IsOK());
  EXPECT_EQ(Words(*cut.img), (W{0x0000FFFF, 0x00FF00FF, 0, 0}));
}

TEST(QImageTGA, RunLengthPacketsCrossRowEnds) {
  // 3 x 2, 24-bit: a run of 4 red pixels fills the first row and the start
  // of the second; a raw packet of 2 (green, blue) ends it.
  std::string data = Bytes({0x83, 0, 0, 255, 0x01, 0, 255, 0, 255, 0, 0});
  Loaded bottomUp("r.tga", itest::Tga(10, 3, 2, 24, 0) + data);
  ASSERT_TRUE(bottomUp.img->IsOK());
  EXPECT_EQ(Words(*bottomUp.img),
            (W{0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}));
  Loaded topDown("t.tga", itest::Tga(10, 3, 2, 24, 0x20) + data);
  ASSERT_TRUE(topDown.img->IsOK());
  EXPECT_EQ(Words(*topDown.img),
            (W{0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
  // 32-bit: a raw packet crossing the row end, then a run beyond the last
  // pixel (dropped).
  std::string d32 = Bytes({0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x85, 0, 0, 0, 0x40});
  Loaded r32("r32.tga", itest::Tga(10, 2, 2, 32, 0) + d32);
  ASSERT_TRUE(r32.img->IsOK());
  EXPECT_EQ(Words(*r32.img), (W{0x03020104, 0x07060508, 0x0B0A090C, 0x00000040}));
}

TEST(QImageTGA, RefusedKinds) {
  vtest::MessageCapture cap;
  Loaded wide("w.tga", itest::Tga(2, 4097, 1, 24, 0));
  EXPECT_FALSE(wide.img->IsOK());
  EXPECT_TRUE(cap.contains("); too wide (max width=4096)"));
  Loaded widest("v.tga", itest::Tga(2, 4096, 1, 24, 0));
  EXPECT_TRUE(widest.img->IsOK());
  EXPECT_EQ(widest.img->GetWidth(), 4096);
  std::string mapped = itest::Tga(1, 1, 1, 8, 0);
  mapped[1] = 1;
  Loaded map("m.tga", mapped);
  EXPECT_FALSE(map.img->IsOK());
  EXPECT_TRUE(cap.contains("); colormap is not supported"));
  Loaded rleGrey("g.tga", itest::Tga(11, 1, 1, 8, 0));
  EXPECT_FALSE(rleGrey.img->IsOK());
  EXPECT_TRUE(cap.contains("QImage:ReadTGA(); no image loader for type 11, pixDepth 8"));
  // Heights are unsigned: 40000 rows of one pixel.
  Loaded tall("t.tga", itest::Tga(3, 1, 40000, 8, 0) + std::string(40000, '\x07'));
  ASSERT_TRUE(tall.img->IsOK());
  EXPECT_EQ(tall.img->GetHeight(), 40000);
  EXPECT_EQ(Words(*tall.img)[39999], 0x07070707u);
  Loaded grey16("h.tga", itest::Tga(2, 1, 1, 16, 0));
  EXPECT_FALSE(grey16.img->IsOK());
}

TEST(QImageSGI, PlainBigEndianWithThreeChannels) {
  // 2 x 1, planes red, green, blue; alpha is not in the file.
  Loaded img("a.rgb", itest::Sgi(true, false, 2, 1, 3) + Bytes({1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(img.img->IsOK());
  EXPECT_EQ(Words(*img.img), (W{0x010305FF, 0x020406FF}));
}

TEST(QImageSGI, RunLengthInBothByteOrders) {
  for (bool be : {false, true}) {
    // 2 x 2, one channel: row 0 literal (10, 20), row 1 a run of 30.
    std::string s = itest::Sgi(be, true, 2, 2, 1);
    auto put32 = [&](uint32_t v) { be ? itest::Put32BE(s, v) : itest::Put32LE(s, v); };
    put32(528);
    put32(532);
    put32(4);
    put32(3);
    s += Bytes({0x82, 10, 20, 0x00, 0x02, 30, 0x00});
    Loaded img("r.rgb", s);
    ASSERT_TRUE(img.img->IsOK()) << be;
    // A one-channel file: green, blue and alpha are 255.
    EXPECT_EQ(Words(*img.img), (W{0x0AFFFFFF, 0x14FFFFFF, 0x1EFFFFFF, 0x1EFFFFFF})) << be;
  }
}

TEST(QImageSGI, RunLengthFourChannels) {
  // 1 x 1, four channels, each row a run of one byte.
  std::string s = itest::Sgi(false, true, 1, 1, 4);
  for (int c = 0; c < 4; c++) itest::Put32LE(s, uint32_t(512 + 32 + c * 3));
  for (int c = 0; c < 4; c++) itest::Put32LE(s, 3);
  for (int c = 0; c < 4; c++) s += Bytes({0x01, 0x11 * (c + 1), 0});
  Loaded img("f.rgb", s);
  ASSERT_TRUE(img.img->IsOK());
  EXPECT_EQ(Words(*img.img), (W{0x11223344}));
}

TEST(QImageBMP, EightAndTwentyFourBits) {
  // 3 x 2, 24-bit: rows of 9 bytes padded to 12.
  std::string rows =
      Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0});
  Loaded rgb("a.bmp", itest::Bmp(3, 2, 24) + rows);
  ASSERT_TRUE(rgb.img->IsOK());
  EXPECT_EQ(Words(*rgb.img),
            (W{0x030201FF, 0x060504FF, 0x090807FF, 0x0C0B0AFF, 0x0F0E0DFF, 0x121110FF}));
  // 8-bit after a palette that is not used: rows of 2 bytes padded to 4.
  Loaded grey("g.bmp", itest::Bmp(2, 2, 8, 0, 1024) + Bytes({5, 6, 0, 0, 7, 8, 0, 0}));
  ASSERT_TRUE(grey.img->IsOK());
  EXPECT_EQ(Words(*grey.img), (W{0x050505FF, 0x060606FF, 0x070707FF, 0x080808FF}));
  vtest::MessageCapture cap;
  Loaded other("o.bmp", itest::Bmp(2, 2, 16) + std::string(16, '\0'));
  EXPECT_FALSE(other.img->IsOK());
  EXPECT_TRUE(cap.contains("); unsupported #bits (16) or compression (0)"));
  Loaded rle("r.bmp", itest::Bmp(2, 2, 8, 1) + std::string(16, '\0'));
  EXPECT_FALSE(rle.img->IsOK());
  EXPECT_TRUE(cap.contains("); unsupported #bits (8) or compression (1)"));
}

TEST(QImageMIP, ColourMappedNibbles) {
  std::vector<uint32_t> map = {0x00000000, 0x11223344, 0x55667788, 0x99AABBCC};
  // 3 x 2: top row indices 1 2 3, bottom row 3 0 1; rows of 2 bytes.
  std::string pix = Bytes({0x12, 0x30, 0x30, 0x10});
  Loaded first("a.mip", itest::Mip(0, 0, 3, 2, 2, map) + pix);
  ASSERT_TRUE(first.img->IsOK());
  W expect{0x99AABBCC, 0x00000000, 0x11223344, 0x11223344, 0x55667788, 0x99AABBCC};
  EXPECT_EQ(Words(*first.img), expect);
  // Image type 2 carries its map after the second header.
  Loaded second("b.mip", itest::Mip(5, 2, 3, 2, 2, map) + pix);
  ASSERT_TRUE(second.img->IsOK());
  EXPECT_EQ(Words(*second.img), expect);
  // Without a map every entry is zero.
  Loaded none("c.mip", itest::Mip(5, 1, 3, 2, 2, map) + pix);
  ASSERT_TRUE(none.img->IsOK());
  EXPECT_EQ(Words(*none.img), W(6, 0));
}

TEST(QImageMIP, Refusals) {
  vtest::MessageCapture cap;
  std::vector<uint32_t> map(16, 0);
  Loaded bad("a.mip", "PIX " + itest::Mip(0, 0, 1, 1, 1, map).substr(4));
  EXPECT_FALSE(bad.img->IsOK());
  EXPECT_TRUE(cap.contains("MIP image doesn't have correct header"));
  std::string wrongMap = itest::Mip(0, 0, 1, 1, 1, map);
  wrongMap[44 + 8] = 60;
  Loaded size("b.mip", wrongMap);
  EXPECT_FALSE(size.img->IsOK());
  EXPECT_TRUE(cap.contains("MIP with CMAP size!=64; unexpected"));
  Loaded type("c.mip", itest::Mip(5, 3, 1, 1, 1, map) + "x");
  EXPECT_FALSE(type.img->IsOK());
  EXPECT_TRUE(cap.contains("MIP type 3 not yet supported"));
  EXPECT_TRUE(cap.contains("QImage:ReadMip("));
}
