/*
 * Writes small bitmaps with QBitMap's writers into a temporary directory, then checks the raw
 * bytes on disk, the pixels QImage reads back, or both. The lossless formats must return the
 * expected pixel words exactly, while JPEG gets a tolerance. The limit and failure tests capture
 * the logged messages, because a refused write has to return false and also name its reason. A
 * pixel word holds red in its top byte and alpha in its lowest.
 */
#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"
#include "image_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using itest::SetWords;
using itest::Words;

namespace {

// w x h pixels with every byte different enough to catch swapped channels.
void Pattern(QBitMap &bm) {
  std::vector<uint32_t> w;
  // The arithmetic is unsigned, so it wraps harmlessly for large pictures. Pixel 0 is 0x10204080
  // and pixel 1 is 0x11234587.
  for (int i = 0; i < bm.GetWidth() * bm.GetHeight(); i++)
    w.push_back(uint32_t(i * 0x01030507u + 0x10204080u));
  SetWords(bm, w);
}

} // namespace

TEST(ImageWriters, Tga32RoundTrip) {
  vtest::TempDir dir;
  QBitMap bm(32, 5, 3);
  Pattern(bm);
  std::string name = dir.file("a.tga");
  ASSERT_TRUE(bm.Write(name.c_str(), QBitMap::FORMAT_TGA));
  std::string bytes = vtest::ReadFileBytes(name);
  // An 18-byte header and 60 pixel bytes make 78. This is an ASSERT because the slices below need
  // those bytes.
  ASSERT_EQ(bytes.size(), 18u + 5 * 3 * 4);
  // Byte 2 is the type, 12 and 14 start the little-endian width and height, 16 is the depth and 17
  // the descriptor. Its bit 0x20 is clear, which the reader takes as rows stored bottom up.
  EXPECT_EQ(bytes.substr(0, 18),
            itest::Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 32, 8}));
  // Blue, green, red, alpha on disk.
  EXPECT_EQ(bytes.substr(18, 4), itest::Bytes({0x40, 0x20, 0x10, 0x80}));
  QImage img(name.c_str());
  ASSERT_TRUE(img.IsOK());
  EXPECT_EQ(Words(img), Words(bm));
}

TEST(ImageWriters, TgaGreyRoundTrip) {
  vtest::TempDir dir;
  QBitMap bm(32, 3, 2);
  // The first word has red 0x10 and 0xFF elsewhere, so a writer that averaged the channels would
  // not give the 0x10 expected below.
  SetWords(bm, {0x10FFFFFF, 0x20000000, 0x30000000, 0x40000000, 0x50000000, 0x80000000});
  std::string name = dir.file("g.tga");
  ASSERT_TRUE(bm.Write(name.c_str(), QBitMap::FORMAT_TGA_GREY));
  std::string bytes = vtest::ReadFileBytes(name);
  EXPECT_EQ(bytes.size(), 18u + 6);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[16], 8);
  QImage img(name.c_str());
  ASSERT_TRUE(img.IsOK());
  // The single stored byte comes back in all four channels, alpha included.
  EXPECT_EQ(Words(img), (std::vector<uint32_t>{0x10101010, 0x20202020, 0x30303030, 0x40404040,
                                               0x50505050, 0x80808080}));
}

TEST(ImageWriters, SgiRoundTripAllFourChannels) {
  vtest::TempDir dir;
  QBitMap bm(32, 4, 3);
  Pattern(bm);
  std::string name = dir.file("a.rgb");
  ASSERT_TRUE(bm.Write(name.c_str(), QBitMap::FORMAT_SGI));
  std::string bytes = vtest::ReadFileBytes(name);
  // A 512-byte header is followed by one uncompressed byte per channel, 48 in all.
  ASSERT_EQ(bytes.size(), 512u + 4 * 3 * 4);
  // These are 16-bit words, low byte first: 0x01DA, 1, three dimensions, width 4, height 3 and
  // four channels.
  EXPECT_EQ(bytes.substr(0, 12), itest::Bytes({0xDA, 0x01, 1, 0, 3, 0, 4, 0, 3, 0, 4, 0}));
  // The name field at offset 24 takes at most 79 characters of the path, so a long temporary path
  // is compared only that far.
  EXPECT_EQ(bytes.substr(24, name.size() < 79 ? name.size() : 79), name.substr(0, 79));
  QImage img(name.c_str());
  ASSERT_TRUE(img.IsOK());
  EXPECT_EQ(Words(img), Words(bm));
}

TEST(ImageWriters, JpegRoundTripWithinTolerance) {
  vtest::TempDir dir;
  // Blue at the top turning red at the bottom, a soft gradient across: a
  // picture read upside down is far off.
  QBitMap bm(32, 32, 16);
  // Red runs from 40 to 190 down the picture and blue from 200 to 50, so a flipped picture would
  // be 150 off in the top row. Alpha is 7 so that the 255 checked below can't come from the
  // source.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) bm.SetColorAt(x, y, QColor(40 + y * 10, x * 4, 200 - y * 10, 7));
  std::string name = dir.file("a.jpg");
  ASSERT_TRUE(bm.Write(name.c_str(), QBitMap::FORMAT_JPG, 95));
  QImage img(name.c_str());
  ASSERT_TRUE(img.IsOK());
  ASSERT_EQ(img.GetWidth(), 32);
  ASSERT_EQ(img.GetHeight(), 16);
  int worst = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) {
      QColor a, b;
      bm.GetColorAt(x, y, &a);
      img.GetColorAt(x, y, &b);
      EXPECT_EQ(b.GetRGBA() & 0xFF, 255u); // alpha is not stored
      // Shifts 8, 16 and 24 visit the three colour bytes and leave out alpha in the lowest one.
      for (int s = 8; s < 32; s += 8)
        worst = std::max(worst, abs(int(a.GetRGBA() >> s & 0xFF) - int(b.GetRGBA() >> s & 0xFF)));
    }
  EXPECT_LE(worst, 12);
  // Grey pictures read as grey.
  QBitMap grey(32, 8, 8);
  SetWords(grey, std::vector<uint32_t>(64, 0x808080FF));
  ASSERT_TRUE(grey.WriteJPG(dir.file("g.jpeg").c_str(), 90));
  QImage g(dir.file("g.jpeg").c_str());
  ASSERT_TRUE(g.IsOK());
  for (uint32_t w : Words(g)) {
    // Compression may move the level slightly, but red and green must still match exactly.
    EXPECT_NEAR(int(w >> 24), 128, 2);
    EXPECT_EQ(w >> 24, (w >> 16) & 0xFF);
  }
}

TEST(ImageWriters, WidthLimitAndFailures) {
  vtest::TempDir dir;
  vtest::MessageCapture cap;
  // 4096 is the widest picture accepted and 4097 the first refused. The TGA reader checks the same
  // limit, so what was written must also load.
  QBitMap wide(32, 4096, 1);
  EXPECT_TRUE(wide.WriteTGA(dir.file("w.tga").c_str(), QBitMap::TGA_32));
  QImage back(dir.file("w.tga").c_str());
  EXPECT_TRUE(back.IsOK());
  QBitMap tooWide(32, 4097, 1);
  EXPECT_FALSE(tooWide.WriteTGA(dir.file("x.tga").c_str(), QBitMap::TGA_32));
  EXPECT_TRUE(cap.contains("QBitMap:WriteTGA(); image too wide"));
  EXPECT_FALSE(tooWide.WriteSGI(dir.file("x.rgb").c_str()));
  EXPECT_TRUE(cap.contains("QBitMap:Write; image too wide"));

  QBitMap bm(32, 2, 2);
  // The message is matched only up to the quote.
  EXPECT_FALSE(bm.Write(dir.file("x.png").c_str(), 7));
  EXPECT_TRUE(cap.contains("QBitMap:Write(); unsupported format 7 to write '"));
  // An unknown TGA kind keeps only the header.
  EXPECT_TRUE(bm.WriteTGA(dir.file("k.tga").c_str(), 5));
  EXPECT_TRUE(cap.contains("QBitMap::WriteTGA() unsupported format 5"));
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("k.tga")).size(), 18u);
  // Unopenable files and a full disk are failures.
  EXPECT_FALSE(bm.WriteTGA(dir.file("no/such.tga").c_str(), QBitMap::TGA_32));
  EXPECT_FALSE(bm.WriteJPG(dir.file("no/such.jpg").c_str(), 80));
  EXPECT_TRUE(cap.contains("QBitMap::WriteJPG("));
  // On Linux /dev/full opens normally and fails when data is written. A buffered picture this
  // small may meet the error only at flush or close, so the writers must check those too.
  EXPECT_FALSE(bm.WriteTGA("/dev/full", QBitMap::TGA_32));
  EXPECT_FALSE(bm.WriteSGI("/dev/full"));
  EXPECT_FALSE(bm.WriteJPG("/dev/full", 80)); // libjpeg's write error comes back
}

// The file formats store the height in 16 bits: the tallest they can state
// comes back pixel for pixel, one row more is refused and leaves no file.
TEST(ImageWriters, HeightLimit) {
  vtest::TempDir dir;
  vtest::MessageCapture cap;
  // Heights above 32767 also show that the readers treat the field as unsigned.
  QBitMap tall(32, 3, QBITMAP_MAX_WRITE_HEIGHT);
  Pattern(tall);
  struct {
    const char *file;
    int format;
  } formats[] = {{"t.tga", QBitMap::FORMAT_TGA}, {"t.rgb", QBitMap::FORMAT_SGI}};
  for (auto &f : formats) {
    std::string name = dir.file(f.file);
    ASSERT_TRUE(tall.Write(name.c_str(), f.format)) << f.file;
    QImage back(name.c_str());
    ASSERT_TRUE(back.IsOK()) << f.file;
    EXPECT_EQ(back.GetHeight(), QBITMAP_MAX_WRITE_HEIGHT) << f.file;
    EXPECT_EQ(Words(back), Words(tall)) << f.file;
  }

  // Cut to 16 bits, 70000 would become 4464 and give a file that looks valid.
  QBitMap tooTall(32, 2, 70000);
  struct {
    const char *file;
    int format;
    const char *error;
  } refused[] = {
      {"x.tga", QBitMap::FORMAT_TGA, "QBitMap:WriteTGA(); image too tall"},
      {"x.grey.tga", QBitMap::FORMAT_TGA_GREY, "QBitMap:WriteTGA(); image too tall"},
      {"x.rgb", QBitMap::FORMAT_SGI, "QBitMap:Write; image too tall"},
      {"x.jpg", QBitMap::FORMAT_JPG, "image too large for JPEG (2x70000)"},
  };
  for (auto &r : refused) {
    // Both TGA formats expect the same text, so without clearing, the grey case could pass on the
    // message of the one before.
    cap.clear();
    std::string name = dir.file(r.file);
    EXPECT_FALSE(tooTall.Write(name.c_str(), r.format, 80)) << r.file;
    EXPECT_TRUE(cap.contains(r.error)) << r.file << ": " << cap.all();
    // No file may exist, so the size has to be checked before the file is created.
    EXPECT_NE(access(name.c_str(), F_OK), 0) << r.file;
  }
}
