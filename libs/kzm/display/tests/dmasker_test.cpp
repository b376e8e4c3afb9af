/*
 * Drives a DMasker through window events and settings, then inspects its bitmap, texture and
 * files. A stroke runs from HandleEvent into the bitmap, scaled from window to bitmap pixels, and
 * GetTexture gives the same mask as a GL texture. Each test uses its own masker and the fixture's
 * scratch folder, where mask.tga links saving, loading and prepared pictures. Settings have to be
 * loaded before events are sent, since they fix the bitmap size and enable the masker.
 */
#include "kzm/display/dmasker.h"
#include "kzm/display/tests/displaytest.h"
#include "kzm/gl/dtexture.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/osfiles.h"

#include <cstdio>

using namespace displaytest;

namespace {

// KEY_OPEN lowers the drawing alpha by one step and KEY_CLOSE raises it; the letters blur, clear,
// load and save.
constexpr int KEY_B = 66, KEY_C = 67, KEY_L = 76, KEY_S = 83, KEY_OPEN = 219, KEY_CLOSE = 221;
// A new or cleared bitmap is EMPTY throughout, and INK is what a stroke leaves at the default
// drawing alpha of 255.
const Pixel INK = {0, 0, 0, 255}, EMPTY = {0, 0, 0, 0};

} // namespace

class MaskerTest : public DisplayTest {
protected:
  // Enabled, a 1024 x 1024 bitmap: window pixels map to bitmap pixels x 2.
  void Load(DMasker &m, const std::string &extra = "") {
    // Lines in extra need the "m." prefix, since Settings drops a line without a dot. Edit mode is
    // not switched on here, and the masker still takes the events.
    m.LoadSettings(Settings("m.enable=1\nm.texture_size=1024\nm.file=mask.png\n" + extra).get(),
                   "m");
  }
  void Key(DMasker &m, int key) {
    QEvent e = Event(QEVENT_KEY_PRESS, key);
    EXPECT_TRUE(m.HandleEvent(&e));
  }
  // Press at (x0, y0), drag to (x1, y1), release; window pixels.
  void Stroke(DMasker &m, int x0, int y0, int x1, int y1) {
    // The press only sets the starting point and the single motion paints one straight segment.
    // The release repeats the motion's position, so it spans no further columns.
    QEvent press = Event(QEVENT_BUTTON_PRESS, 1, x0, y0), move = Event(QEVENT_MOTION, 0, x1, y1),
           release = Event(QEVENT_BUTTON_RELEASE, 1, x1, y1);
    EXPECT_TRUE(m.HandleEvent(&press));
    EXPECT_TRUE(m.HandleEvent(&move));
    EXPECT_TRUE(m.HandleEvent(&release));
  }
};

TEST_F(MaskerTest, StrokeFillsEverythingBelowIt) {
  // The new point's column is painted and the old point's is not, so consecutive segments join
  // without a gap or a repeat. Painting starts one row below the line: in the second case column
  // 14 meets the line at row 104 and is filled from 105.
  struct Case {
    int lastX, lastY, x, y;                      // bitmap pixels
    std::vector<std::pair<int, int>> columnTops; // column, first painted row
    std::vector<int> untouched;
  } cases[] = {
      // The written example: columns 10..19 from row 1023 up to row 101.
      {20, 100, 10, 100, {{10, 101}, {15, 101}, {19, 101}}, {9, 20}},
      // Sloping down to the right, walking right from the new point.
      {20, 110, 10, 100, {{10, 101}, {14, 105}, {19, 110}}, {9, 20}},
      // Walking left from the new point: column c has row 120 + 2 (c - 20).
      {10, 100, 20, 120, {{20, 121}, {15, 111}, {11, 103}}, {10, 21}},
  };
  for (const Case &c : cases) {
    DMasker m;
    Load(m);
    // All coordinates in the table are even, so halving them for the window and doubling them in
    // the masker loses nothing.
    Stroke(m, c.lastX / 2, c.lastY / 2, c.x / 2, c.y / 2);
    QBitMap *bm = m.GetBitMap();
    ASSERT_EQ(bm->GetHeight(), 1024);
    for (auto [column, top] : c.columnTops) {
      EXPECT_EQ(At(bm, column, top - 1), EMPTY) << column;
      EXPECT_EQ(At(bm, column, top), INK) << column;
      EXPECT_EQ(At(bm, column, 1023), INK) << column;
    }
    for (int column : c.untouched) EXPECT_EQ(At(bm, column, 1023), EMPTY) << column;
  }
}

TEST_F(MaskerTest, MotionWithoutTheButtonDrawsNothingAndVerticalStrokesNeither) {
  DMasker m;
  Load(m);
  QEvent move = Event(QEVENT_MOTION, 0, 50, 50);
  m.HandleEvent(&move);
  // Start and end share bitmap column 40, and a segment leaves out its starting column, so nothing
  // is left to fill.
  Stroke(m, 20, 10, 20, 200); // same column
  QBitMap *bm = m.GetBitMap();
  for (int x : {0, 40, 100})
    for (int y : {0, 500, 1023}) EXPECT_EQ(At(bm, x, y), EMPTY);
}

TEST_F(MaskerTest, UploadedTextureHoldsTheMask) {
  DMasker m;
  Load(m);
  Stroke(m, 100, 100, 0, 100); // columns 0..199 from row 201 down
  DTexture *t = m.GetTexture();
  ASSERT_TRUE(t);
  t->Select();
  std::vector<uint8_t> texels = kzmtest::ReadTexture(1024, 1024);
  auto alpha = [&](int x, int yFromTop) {
    // GL stores the bottom row first, so the row is flipped here; + 3 picks alpha out of the four
    // bytes of a texel.
    return texels[(size_t(1023 - yFromTop) * 1024 + x) * 4 + 3];
  };
  EXPECT_EQ(alpha(0, 1023), 255);
  EXPECT_EQ(alpha(199, 201), 255);
  EXPECT_EQ(alpha(199, 200), 0);
  EXPECT_EQ(alpha(200, 1023), 0);
}

TEST_F(MaskerTest, DrawAlphaKeys) {
  DMasker m;
  Load(m);
  EXPECT_EQ(m.GetDrawAlpha(), 255);
  Key(m, KEY_CLOSE);
  EXPECT_EQ(m.GetDrawAlpha(), 255);
  Key(m, KEY_OPEN);
  EXPECT_EQ(m.GetDrawAlpha(), 254);
  // 254 presses reach 0 and the other 46 must leave it there instead of wrapping round to 255.
  for (int k = 0; k < 300; k++) Key(m, KEY_OPEN);
  EXPECT_EQ(m.GetDrawAlpha(), 0);
  Key(m, KEY_CLOSE);
  EXPECT_EQ(m.GetDrawAlpha(), 1);
  Stroke(m, 10, 10, 0, 10);
  // The stroke stores the drawing alpha as it is, so alpha 1 appears as exactly 1.
  EXPECT_EQ(At(m.GetBitMap(), 5, 1000), (Pixel{0, 0, 0, 1}));
}

TEST_F(MaskerTest, BlurSpreadsAlpha) {
  // The first constructor argument is the depth in bits, followed by width and height.
  QBitMap one(32, 32, 32);
  one.GetPixelPointer(16, 16)[3] = 100;
  std::unique_ptr<QBitMap> b(DMasker::Blur(&one));
  // The blur adds weighted neighbours to the source alpha instead of averaging. The centre runs
  // 100, 125, 150, 175, 200, because the fraction is dropped after each tap; summing first would
  // give 201.
  struct Case {
    int x, row, alpha;
  } cases[] = {
      {16, 16, 200},               // 100 + four centre taps of 25.37, truncated after each
      {17, 16, 21},  {16, 15, 21}, // 0.2185 x 100
      {19, 16, 4},   {16, 23, 0},  // 4.61; 0.52 truncates to 0
      {17, 17, 0},   {24, 16, 0},  // no diagonal taps; beyond reach
  };
  for (const Case &c : cases) EXPECT_EQ(b->GetPixelPointer(c.x, c.row)[3], c.alpha) << c.x;
  EXPECT_EQ(b->GetPixelPointer(16, 16)[0], 0);

  QBitMap full(32, 8, 8);
  full.SetAlpha(255);
  std::unique_ptr<QBitMap> f(DMasker::Blur(&full));
  // Sums past 255 saturate, and the corner shows that taps beyond the border do no harm to the
  // result.
  EXPECT_EQ(f->GetPixelPointer(0, 0)[3], 255);
  EXPECT_EQ(f->GetPixelPointer(4, 4)[3], 255);
}

TEST_F(MaskerTest, KeysBlurClearSaveAndLoad) {
  DMasker m;
  Load(m);
  // Whatever extension the setting has is replaced, so mask.png is saved and loaded as mask.tga.
  EXPECT_STREQ(m.GetFileName().GetCString(), "mask.tga");
  Stroke(m, 100, 100, 0, 100);
  Key(m, KEY_B);
  EXPECT_TRUE(m.GetFlags() & DMasker::BLUR);
  Key(m, KEY_S);
  ASSERT_TRUE(QFileExists("mask.tga"));
  // Clearing between saving and loading proves that the ink seen afterwards came from the file.
  Key(m, KEY_C);
  EXPECT_EQ(At(m.GetBitMap(), 0, 1023), EMPTY);
  Key(m, KEY_L);
  EXPECT_EQ(At(m.GetBitMap(), 0, 1023), INK);
  // The stroke starts at row 201, and a blur reaches only a few pixels, so row 100 stays empty
  // whether or not the saved mask was blurred.
  EXPECT_EQ(At(m.GetBitMap(), 0, 100), EMPTY);
  Key(m, QK_ESCAPE);
  EXPECT_FALSE(m.GetFlags() & DMasker::EDIT);
  EXPECT_TRUE(m.IsEnabled());
}

TEST_F(MaskerTest, SettingsAndEditMode) {
  // Flags 7 means enabled, edit and blur together. Without m.enable the auto_edit setting has no
  // effect, and a size of 0 becomes 8.
  struct Case {
    const char *text;
    int flags, size;
    const char *file;
  } cases[] = {
      {"", 0, 1024, ".tga"},
      {"m.enable=1\nm.auto_edit=1\nm.blur=1\nm.file=data/masks/left.png\n", 7, 1024,
       "data/masks/left.tga"},
      {"m.auto_edit=1\nm.texture_size=0\n", 0, 8, ".tga"},
      {"m.enable=1\nm.texture_size=64\nm.file=plain\n", 1, 64, "plain.tga"},
  };
  for (const Case &c : cases) {
    DMasker m;
    m.LoadSettings(Settings(c.text).get(), "m");
    EXPECT_EQ(m.GetFlags(), c.flags) << c.text;
    EXPECT_EQ(m.GetBitMap()->GetWidth(), c.size) << c.text;
    EXPECT_EQ(m.GetBitMap()->GetHeight(), c.size) << c.text;
    EXPECT_STREQ(m.GetFileName().GetCString(), c.file) << c.text;
  }
  DMasker m;
  // EnterEdit also enables a masker that was off.
  m.EnterEdit();
  EXPECT_EQ(m.GetFlags(), DMasker::ENABLED | DMasker::EDIT);
}

// Mask files and settings come from outside: none of these may crash, overrun
// or lose the mask that was there.
TEST_F(MaskerTest, HostileInput) {
  vtest::MessageCapture messages;
  struct Case {
    const char *settings;
    // The binary case passes its length of 18 explicitly, because a string built from a bare
    // pointer would end at the first zero byte.
    std::string fileBytes; // written as the mask file when not empty
    int width, height;     // of the bitmap afterwards
  } cases[] = {
      {"m.texture_size=-4\n", "", 8, 8},
      {"m.texture_size=100000\n", "", 8, 8},
      {"m.texture_size=2147483647\n", "", 8, 8},
      {"m.texture_size=32\n", "garbage, not a picture", 32, 32},
      {"m.texture_size=32\n", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\xff\xff\xff\xff\x20\0", 18), 32,
       32},
  };
  for (const Case &c : cases) {
    if (!c.fileBytes.empty()) vtest::WriteFileBytes("hostile.tga", c.fileBytes);
    DMasker m;
    m.LoadSettings(Settings(std::string("m.enable=1\nm.file=hostile.tga\n") + c.settings).get(),
                   "m");
    // A failed or missing load has to leave the bitmap from the settings in place, which the size
    // checks confirm.
    m.LoadImage();
    ASSERT_TRUE(m.GetBitMap());
    EXPECT_EQ(m.GetBitMap()->GetWidth(), c.width) << c.settings;
    EXPECT_EQ(m.GetBitMap()->GetHeight(), c.height) << c.settings;
    Stroke(m, 500, 500, 0, 0); // far outside an 8 x 8 or 32 x 32 mask
    Stroke(m, 511, 0, 0, 511);
    // Without this a later case with no fileBytes would find the previous file instead of a
    // missing one.
    std::remove("hostile.tga");
  }
}

TEST_F(MaskerTest, ALoadedPictureOfAnotherSizeIsDrawnOnWithinItsBounds) {
  QBitMap small(32, 16, 8);
  ASSERT_TRUE(small.WriteTGA("mask.tga", QBitMap::TGA_32));
  DMasker m;
  Load(m);
  // Loading replaces the 1024 x 1024 bitmap, and strokes scale by the new size from then on: 256 *
  // 16 / 512 = 8 across and 256 * 8 / 512 = 4 down.
  m.LoadImage();
  ASSERT_EQ(m.GetBitMap()->GetWidth(), 16);
  ASSERT_EQ(m.GetBitMap()->GetHeight(), 8);
  // Window (256, 256) maps to (8, 4) of the 16 x 8 picture.
  Stroke(m, 511, 256, 256, 256);
  EXPECT_EQ(At(m.GetBitMap(), 8, 7), INK);
  EXPECT_EQ(At(m.GetBitMap(), 8, 5), INK);
  EXPECT_EQ(At(m.GetBitMap(), 8, 4), EMPTY);
  // The stroke runs from column 15 to column 8, so column 7 is the first one beyond its end.
  EXPECT_EQ(At(m.GetBitMap(), 7, 7), EMPTY);
}

TEST_F(MaskerTest, DisabledMaskerLoadsNothing) {
  QBitMap pic(32, 4, 4);
  ASSERT_TRUE(pic.WriteTGA("mask.tga", QBitMap::TGA_32));
  DMasker m;
  m.LoadSettings(Settings("m.file=mask.tga\nm.texture_size=64\n").get(), "m");
  // The picture exists and is 4 x 4, so a width still at 64 shows that LoadImage did nothing while
  // disabled.
  m.LoadImage();
  EXPECT_EQ(m.GetBitMap()->GetWidth(), 64);
  EXPECT_FALSE(m.GetTexture());
}
