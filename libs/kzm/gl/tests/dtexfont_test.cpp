/*
 * Tests texture fonts made of a .dtf text file, which lists the glyph rectangles, and a .tga image
 * of the same base name. Most tests write a small font into a temporary directory, load it and
 * check lookup, texel coordinates and measurements without a GL context. The GL tests paint text
 * and read pixels back. Create is tested in both directions: a measuring run must write no files,
 * and a real run must give a font that loads and paints.
 */
#include "kzm/gl/dtexfont.h"
#include "kzm/gl/dtexture.h"
#include "kzmgltest.h"
#include "vendax/core/qcolor.h"
#include "vendax/image/qbitmap.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using vtest::MessageCapture;

namespace {

const char *DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// "<dir>/<name>.dtf" with one entry per code (x = 2 * index, y 0, wid 1,
// hgt 8) plus extra text, and a 256 x 16 image that is opaque in the top 8 rows.
std::string WriteFont(const std::string &dir, const char *name, const std::vector<int> &codes,
                      const std::string &general = "", const std::string &extraChars = "") {
  std::string base = dir + "/" + name;
  std::ofstream f(base + ".dtf");
  // The general text goes inside its block and extraChars inside the chars block, so a test can
  // add malformed entries after the regular ones.
  f << "general\n{\n  minchar=0\n  maxchar=65535\n" << general << "}\nchars\n{\n";
  for (size_t i = 0; i < codes.size(); i++)
    f << "  char" << codes[i] << "\n  {\n    x=" << 2 * i
      << "\n    y=0\n    wid=1\n    hgt=8\n  }\n";
  f << extraChars << "}\n";
  f.close();
  QBitMap image(32, 256, 16);
  // The glyph rows are nearly black but opaque, so a test can tell whether painted text takes its
  // colour from the image or from the font.
  image.FillRect(QRect(0, 0, 256, 8), QColor(10, 10, 10, 255));
  image.WriteTGA((base + ".tga").c_str(), QBitMap::TGA_32);
  return base;
}

std::vector<int> Codes(int from, int to) {
  // Both ends are included: 32 to 126 gives 95 codes.
  std::vector<int> v;
  for (int c = from; c <= to; c++) v.push_back(c);
  return v;
}

} // namespace

class DTexFontTest : public ::testing::Test {
protected:
  kzmtest::GlobalReset reset_;
  vtest::TempDir dir_;
};

TEST_F(DTexFontTest, RangesAndBases) {
  std::vector<int> codes = Codes(32, 126), high = Codes(160, 255);
  codes.insert(codes.end(), high.begin(), high.end());
  DTexFont font(WriteFont(dir_.path(), "f", codes).c_str());
  ASSERT_TRUE(font.IsLoaded());
  ASSERT_EQ(font.GetRangeCount(), 2);
  // A range's base is the index of its first glyph. The 95 codes from 32 to 126 take indices 0 to
  // 94, so code 160 sits at 95.
  EXPECT_EQ(font.GetRangeBase(0), 0);
  EXPECT_EQ(font.GetRangeBase(1), 95);
  EXPECT_EQ(font.FindChar(65) - font.FindChar(32), 33);
  EXPECT_EQ(font.FindChar(65)->code, 65);
  EXPECT_EQ(font.FindChar(160) - font.FindChar(32), 95);
  EXPECT_EQ(font.FindChar(140), nullptr); // between the ranges
  EXPECT_EQ(font.FindChar(31), nullptr);
  EXPECT_EQ(font.FindChar(256), nullptr);
  EXPECT_EQ(font.GetFlags() & DTexFont::FLAG_WIDE_CODES, 0);
}

TEST_F(DTexFontTest, TexelCoordinatesAndVersionOneAdvance) {
  std::string base = dir_.path() + "/g";
  {
    std::ofstream f(base + ".dtf");
    // Without a general block the file counts as version one, where the advance is not stored but
    // worked out as wid + 1.
    f << "chars\n{\n  char65\n  {\n    x=10\n    y=4\n    wid=7\n    hgt=8\n  }\n}\n";
  }
  QBitMap image(32, 256, 16);
  image.WriteTGA((base + ".tga").c_str(), QBitMap::TGA_32);
  DTexFont font(base.c_str());
  ASSERT_TRUE(font.IsLoaded());
  const DTexFontChar *g = font.FindChar(65);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->u0, 10 / 256.0f);
  // The right edge stops half a texel short: 10 + 7 - 0.5 is 16.5.
  EXPECT_FLOAT_EQ(g->u1, 16.5f / 256.0f);
  // v runs upwards while y counts rows from the top, so the bottom edge is 1 - (4 + 8) / 16, or
  // 0.25.
  EXPECT_FLOAT_EQ(g->vBottom, 1 - 12 / 16.0f);
  EXPECT_FLOAT_EQ(g->vTop, 1 - 4 / 16.0f);
  EXPECT_EQ(g->advance, 8);
  font.SetScale(2, 3);
  font.SetSpacing(1);
  // Spacing is added after scaling: 8 * 2 + 1 is 17, where scaling it as well would give 18.
  EXPECT_FLOAT_EQ(font.GetCharWidth('A'), 17);
  EXPECT_FLOAT_EQ(font.GetHeight("ignored"), 24);
}

TEST_F(DTexFontTest, HostileFiles) {
  struct Case {
    const char *what;
    std::vector<int> codes;
    std::string extra;
    int glyphs;
    const char *message;
  };
  const Case cases[] = {
      {"six runs stop at the sixth", {1, 3, 5, 7, 9, 11, 12}, "", 5, "has too many ranges"},
      {"a third run in the middle", {32, 33, 130, 160, 161}, "", 5, nullptr},
      {"an entry without x ends the list",
       {65, 66},
       "  char67\n  {\n    y=1\n  }\n  char68\n  {\n    x=1\n  }\n",
       2,
       "No X defined for texfont"},
      {"codes out of any range", {-5, 2000000000}, "", 2, nullptr},
      {"no chars at all", {}, "", 0, nullptr},
  };
  for (const Case &c : cases) {
    MessageCapture messages;
    // Every case writes the same file name, replacing the font of the case before.
    DTexFont font(WriteFont(dir_.path(), "h", c.codes, "", c.extra).c_str());
    EXPECT_TRUE(font.IsLoaded()) << c.what;
    EXPECT_EQ(font.GetGlyphCount(), c.glyphs) << c.what;
    if (c.message) {
      EXPECT_TRUE(messages.contains(c.message)) << c.what << messages.all();
    }
    // However odd the file, a lookup must give either null or the glyph whose code was asked for,
    // never a neighbour reached through a wrong range base.
    EXPECT_LE(font.GetRangeCount(), 5);
    for (int code : {0, 1, 12, 65, 130, 140, 160, 2000000000, -5}) {
      const DTexFontChar *g = font.FindChar(code);
      if (g) {
        EXPECT_EQ(g->code, code) << c.what;
      }
    }
  }
  MessageCapture messages;
  DTexFont missing((dir_.path() + "/nothing").c_str());
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.GetHeight(nullptr), 0);
  EXPECT_TRUE(messages.contains("DTexFont:Load(" + dir_.path() + "/nothing) failed"));
  // A readable .dtf alone is not enough: without its image the font does not count as loaded.
  WriteFont(dir_.path(), "noimage", {65});
  std::filesystem::remove(dir_.path() + "/noimage.tga");
  DTexFont noImage((dir_.path() + "/noimage").c_str());
  EXPECT_FALSE(noImage.IsLoaded());
}

TEST_F(DTexFontTest, CreateMeasuringReportsOverflowAndWritesNothing) {
  DTexFont font;
  MessageCapture messages;
  std::string base = dir_.path() + "/made";
  // The final true asks for a measuring run. The 95 glyphs at size 32 cannot fit in 64 by 32
  // texels, while size 16 in 512 by 512 below leaves room.
  EXPECT_FALSE(font.Create(DEJAVU, 32, 64, 32, 32, 126, base.c_str(), 1, 1, 0, 0, 0, 0, true));
  EXPECT_TRUE(messages.contains("DTexFont:Create(); texture Y overflow"));
  EXPECT_FALSE(std::filesystem::exists(base + ".dtf"));
  EXPECT_TRUE(font.Create(DEJAVU, 16, 512, 512, 32, 126, base.c_str(), 1, 1, 0, 0, 0, 0, true));
  EXPECT_FALSE(std::filesystem::exists(base + ".dtf"));
  EXPECT_FALSE(std::filesystem::exists(base + ".tga"));
}

class DTexFontGLTest : public kzmtest::GLTest {
protected:
  vtest::TempDir dir_;
};

TEST_F(DTexFontGLTest, PaintDrawsGlyphsAndReturnsThePen) {
  DTexFont font(WriteFont(dir_.path(), "p", Codes(65, 70)).c_str());
  ASSERT_TRUE(font.IsLoaded());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  font.SetScale(4, 2);
  EXPECT_EQ(font.Paint("", 5, 5), 5);
  float end = font.Paint("AB", 10, 10); // advance 2 x 4 each
  // The advance is wid + 1 = 2, times the x scale of 4, so two letters move the pen by 16.
  EXPECT_EQ(end, 26);
  // White although the image is nearly black: the image supplies only the coverage and the font
  // the colour. The glyph is 8 * 2 pixels high, so y 14 is inside and y 30 outside.
  EXPECT_EQ(gltest::ReadPixel(12, 14), (gltest::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(gltest::ReadPixel(12, 30), gltest::BLACK);
  font.SetColor(QColor(255, 0, 0, 255));
  font.Paint("A", 40, 10);
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  EXPECT_EQ(gltest::ReadPixel(42, 14), gltest::RED);
  MessageCapture messages;
  const char16_t wide[] = {65, 90, 0};
  // 90 is not in the font, so it is reported and adds no advance; only the 8 of the first
  // character counts.
  EXPECT_EQ(font.Paint(wide, 0, 0), 8);
  EXPECT_TRUE(messages.contains("DTexFont: can't find char 0x5a"));
  // A pen far off the screen (a position read from the network) comes back
  // in whole pixels, past any int, and draws nothing on the screen.
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(font.Paint("AB", 1e30f, 10), 1e30f);
  // Floats of this size are 256 apart, so adding 16 rounds back to the same value.
  EXPECT_EQ(font.Paint("AB", -3e9f, 10), -3e9f);
  EXPECT_TRUE(std::isinf(font.Paint("A", INFINITY, 10)));
  EXPECT_TRUE(std::isnan(font.Paint("A", NAN, 10)));
  // The pen drops to 2 before the advance of 8 is added.
  EXPECT_EQ(font.Paint("A", 2.5f, 10), 10) << "in whole pixels as before";
  EXPECT_EQ(gltest::ReadPixel(40, 14), gltest::BLACK);
}

TEST_F(DTexFontGLTest, CreateWritesAFontThatLoads) {
  std::string base = dir_.path() + "/dejavu";
  {
    std::ofstream old(base + ".dtf");
    // An older file is already in place. The minimum code of 32 read back below proves that Create
    // replaced it, and no .new.dtf may be left behind.
    old << "general\n{\n  minchar=1\n}\n";
  }
  DTexFont maker;
  ASSERT_TRUE(maker.Create(DEJAVU, 24, 512, 256, 32, 126, base.c_str(), 1, 2, 160, 255));
  EXPECT_FALSE(std::filesystem::exists(base + ".new.dtf"));
  // Loaded by a second object, so everything checked from here on has passed through the files.
  DTexFont font(base.c_str());
  ASSERT_TRUE(font.IsLoaded());
  EXPECT_EQ(font.GetMinChar(), 32);
  // 255 comes from the second range handed to Create, 160 to 255.
  EXPECT_EQ(font.GetMaxChar(), 255);
  EXPECT_EQ(font.GetRangeCount(), 2);
  EXPECT_GT(font.FindChar('W')->width, font.FindChar('i')->width);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  float end = font.Paint("HH", 2, 10);
  EXPECT_NEAR(end, 2 + font.GetWidth("HH"), 1);
  // Counting bright pixels shows that the letters were drawn without tying the test to exact glyph
  // shapes.
  int lit = 0;
  for (int x = 2; x < int(end); x++)
    for (int y = 10; y < 30; y++) lit += gltest::ReadPixel(x, y)[0] > 128;
  EXPECT_GT(lit, 20);
}
