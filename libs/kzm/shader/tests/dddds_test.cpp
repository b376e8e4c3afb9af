#include "kzm/gl/dtexture.h"
#include "kzm/shader/dddds.h"
#include "kzm/shader/tests/shadertest.h"
#include "platform/gl/pgltest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A DDS file: header, then the level bytes as given.
Bytes MakeDDS(int width, int height, int mips, const char *fourCC, const Bytes &data,
              uint32_t bitCount = 0) {
  Bytes b(128 + data.size(), 0);
  memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, 124);
  Put32(b, 12, uint32_t(height));
  Put32(b, 16, uint32_t(width));
  Put32(b, 28, uint32_t(mips));
  Put32(b, 80, fourCC ? 0x4 : 0x40);
  if (fourCC) memcpy(b.data() + 84, fourCC, 4);
  Put32(b, 88, bitCount);
  if (!data.empty()) memcpy(b.data() + 128, data.data(), data.size());
  return b;
}

bool Load(DDDS &dds, const Bytes &file) {
  return dds.LoadFromMemory(file.data(), file.size(), "t.dds");
}

// A DXT1 block of colour0 on the first (top) texel row and colour1 below.
Bytes Dxt1Block(uint16_t colour0, uint16_t colour1) {
  return {uint8_t(colour0),
          uint8_t(colour0 >> 8),
          uint8_t(colour1),
          uint8_t(colour1 >> 8),
          0x00,
          0x55,
          0x55,
          0x55};
}

class DDSTest : public shadertest::ShaderTest {};

// 8 x 8 DXT1: red/green blocks on the file's first block row, blue/white
// below. GL's bottom row is the file's last one, and inside each block the
// file's first texel row ends up on top.
TEST_F(DDSTest, Dxt1ReadsBackFlipped) {
  Bytes data;
  for (uint16_t c : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
    Bytes b = Dxt1Block(c, 0);
    data.insert(data.end(), b.begin(), b.end());
  }
  DDDS dds;
  ASSERT_TRUE(Load(dds, MakeDDS(8, 8, 1, "DXT1", data)));
  EXPECT_EQ(dds.GetLevel(0)[4], 0x55); // the file's last texel row came first
  EXPECT_EQ(dds.GetLevel(0)[7], 0x00);
  DTexture *t = dds.CreateTexture();
  ASSERT_TRUE(t && t->GetTextureID());
  t->Select();
  GLint internal = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  EXPECT_EQ(internal, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
  std::vector<uint8_t> px = kzmtest::ReadTexture(8, 8);
  auto at = [&](int x, int y) {
    const uint8_t *p = &px[size_t(y * 8 + x) * 4];
    return gltest::Pixel{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 3), gltest::BLUE); // top row of the lower-left block
  EXPECT_EQ(at(0, 2), gltest::BLACK);
  EXPECT_EQ(at(4, 3), (gltest::Pixel{255, 255, 255, 255})); // white, lower right
  EXPECT_EQ(at(0, 7), gltest::RED);                         // file's top-left texel, on top
  EXPECT_EQ(at(0, 4), gltest::BLACK);
  EXPECT_EQ(at(4, 7), (gltest::Pixel{0, 255, 0, 255}));
  if (t->Detach()) delete t;
}

// One block each: the texel rows reversed as each format stores them.
TEST_F(DDSTest, Dxt3AndDxt5BlocksFlip) {
  struct Case {
    const char *fourCC;
    Bytes block, flipped;
  } cases[] = {
      {"DXT3",
       {0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0x40, 0x41, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0},
       {0x40, 0x41, 0x30, 0x31, 0x20, 0x21, 0x10, 0x11, 1, 2, 3, 4, 0xD0, 0xC0, 0xB0, 0xA0}},
      // alpha rows 0..3 = 0x123, 0x456, 0x789, 0xabc as 12-bit groups
      {"DXT5",
       {0xff, 0x00, 0x23, 0x61, 0x45, 0x89, 0xc7, 0xab, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0},
       {0xff, 0x00, 0xbc, 0x9a, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 0xD0, 0xC0, 0xB0, 0xA0}},
  };
  for (const Case &c : cases) {
    DDDS dds;
    ASSERT_TRUE(Load(dds, MakeDDS(4, 4, 1, c.fourCC, c.block))) << c.fourCC;
    EXPECT_EQ(Bytes(dds.GetLevel(0), dds.GetLevel(0) + 16), c.flipped) << c.fourCC;
    EXPECT_EQ(dds.GetBlockSize(), 16);
  }
}

TEST_F(DDSTest, TwentyLevelsGiveSixteenUploads) {
  Bytes data;
  for (int i = 0; i < 20; i++) {
    Bytes b = Dxt1Block(0xF800, 0);
    data.insert(data.end(), b.begin(), b.end());
  }
  DDDS dds;
  ASSERT_TRUE(Load(dds, MakeDDS(4, 4, 20, "DXT1", data)));
  EXPECT_EQ(dds.GetMipCount(), 16);
  EXPECT_TRUE(dds.GetLevel(15));
  PGLCallCounter<&PGLDispatch::CompressedTexImage2D> uploads;
  vtest::MessageCapture messages;
  DTexture *t = dds.CreateTexture();
  // Sixteen, or as many as GL takes (llvmpipe: 15 for its 16384 limit).
  GLint maxSize = 0, maxLevel = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  int glLevels = 1;
  while ((1 << glLevels) <= maxSize) glLevels++;
  EXPECT_EQ(uploads.Count(), std::min(16, glLevels));
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  EXPECT_EQ(maxLevel, std::min(16, glLevels) - 1);
  EXPECT_FALSE(messages.contains("OpenGL error")) << messages.all();
  EXPECT_FALSE(messages.contains("compression failed")) << messages.all();
  if (t->Detach()) delete t;
}

TEST_F(DDSTest, SrgbAndUncompressed) {
  kzmGetDGlobal()->linearColor = 0;
  DDDS dxt;
  ASSERT_TRUE(Load(dxt, MakeDDS(4, 4, 1, "DXT1", Dxt1Block(1, 0))));
  EXPECT_EQ(dxt.GetGLFormat(), GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT);
  kzmGetDGlobal()->linearColor = 1;
  // 1 x 2 BGRA: swapped to RGBA, rows not flipped.
  Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  vtest::MessageCapture messages;
  DDDS plain;
  ASSERT_TRUE(Load(plain, MakeDDS(1, 2, 1, nullptr, pixels, 32)));
  EXPECT_TRUE(messages.contains("DDDS:Load(t.dds); DDS format might be unreliable, pls use DXT5."));
  EXPECT_EQ(Bytes(plain.GetLevel(0), plain.GetLevel(0) + 8), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  DTexture *t = plain.CreateTexture();
  t->Select();
  std::vector<uint8_t> px = kzmtest::ReadTexture(1, 2);
  EXPECT_EQ(px, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  if (t->Detach()) delete t;
}

// Refusals: each fails with its message (or none for a file that isn't DDS).
TEST_F(DDSTest, HostileFiles) {
  Bytes block = Dxt1Block(1, 0);
  Bytes whole = MakeDDS(4, 4, 1, "DXT1", block);
  struct Case {
    const char *what;
    Bytes file;
    const char *message; // null: silent
  } cases[] = {
      {"empty", {}, nullptr},
      {"not DDS", Bytes(200, 'x'), nullptr},
      {"header cut", Bytes(whole.begin(), whole.begin() + 100), "header truncated"},
      {"width 0", MakeDDS(0, 4, 1, "DXT1", block), "size 0x4 out of range (1..16384)"},
      {"width 16385", MakeDDS(16385, 4, 1, "DXT1", block), "out of range"},
      {"negative height", MakeDDS(4, -4, 1, "DXT1", block), "out of range"},
      {"level cut", MakeDDS(8, 8, 1, "DXT1", block), "file truncated in mipmap level 0"},
      {"second level missing", MakeDDS(4, 4, 2, "DXT1", block), "file truncated in mipmap level 1"},
      {"huge mip count", MakeDDS(4, 4, 0x7fffffff, "DXT1", block),
       "file truncated in mipmap level 1"},
      {"biggest size, no data", MakeDDS(16384, 16384, 1, "DXT5", block), "file truncated"},
      {"ATI2", MakeDDS(4, 4, 1, "ATI2", block), "unknown compressed format (ATI2)"},
      {"unprintable four-CC", MakeDDS(4, 4, 1, "\x01\x02\x03\x04", block),
       "unknown compressed format (?\?\?\?)"},
      {"24-bit", MakeDDS(4, 4, 1, nullptr, Bytes(48, 0), 24),
       "unknown DDS format (rgb bitcount not 32, not DXT5)"},
  };
  for (const Case &c : cases) {
    vtest::MessageCapture messages;
    DDDS dds;
    EXPECT_FALSE(Load(dds, c.file)) << c.what;
    if (c.message)
      EXPECT_TRUE(messages.contains(c.message)) << c.what << ": " << messages.all();
    else
      EXPECT_EQ(messages.count(), 0u) << c.what;
    EXPECT_EQ(dds.GetLevel(0), nullptr) << c.what;
  }
  // A negative or zero count loads nothing, and that is fine.
  DDDS none;
  EXPECT_TRUE(Load(none, MakeDDS(4, 4, -3, "DXT1", {})));
  EXPECT_EQ(none.GetMipCount(), 0);
  DDDS missing;
  EXPECT_FALSE(missing.Load("/no/such/file.dds"));
}

} // namespace
