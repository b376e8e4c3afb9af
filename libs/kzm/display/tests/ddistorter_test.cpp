/*
 * Tests a 5 x 5 grid of control points that warps the picture: its maths, the distortion bitmap
 * and texture, settings, test patterns, painting and the editor's keys. The fixture swaps the tick
 * source for a counter that tests advance by hand, so timer behaviour is checked without waiting.
 * Cases that need an undistorted start call ResetControlPoints and then move single points. Where
 * an edge blend is attached, checks look at both objects, because the distorter reads and changes
 * it through a pointer.
 */
#include "kzm/display/ddistorter.h"
#include "kzm/display/dedgeblend.h"
#include "kzm/display/tests/displaytest.h"
#include "kzm/gl/dtexture.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qimage.h"

#include <cmath>

using namespace displaytest;

namespace {

constexpr int KEY_PAGE_UP = 33, KEY_PAGE_DOWN = 34, KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39,
              KEY_DOWN = 40, KEY_D = 68, KEY_R = 82, KEY_S = 83, KEY_OPEN = 219, KEY_CLOSE = 221;

// Held in a function so that Tick, a plain function without context, and the tests reach the same
// counter.
uint32_t &Now() {
  static uint32_t now = 1000;
  return now;
}
uint32_t Tick() { return Now(); }

// Each offset is 16 bits, high byte first: bytes 0x80 and 0x00 make 32768, which stands for no
// offset.
int U(const Pixel &p) { return p[0] << 8 | p[1]; }
int V(const Pixel &p) { return p[2] << 8 | p[3]; }

} // namespace

// Halves round away from zero, so -0.5 gives -1, and kzmSign counts zero as positive.
TEST(DistorterMaths, RoundSignAndSamples) {
  struct Case {
    double v;
    int rounded;
  } rounds[] = {{0.5, 1}, {-0.5, -1}, {1.49, 1}, {-1.5, -2}, {32767.5, 32768}, {0, 0}};
  for (const Case &c : rounds) EXPECT_EQ(kzmRound(c.v), c.rounded) << c.v;
  EXPECT_EQ(kzmSign(-3), -1);
  EXPECT_EQ(kzmSign(0), 1);
  EXPECT_EQ(kzmSign(7), 1);
  EXPECT_NEAR(kzmSamplePosition(0, 3), 0.5 / 3, 1e-12);
  // The position is 0.9 + 0.1667 = 1.0667: the last sample lies past 1.
  EXPECT_NEAR(kzmSamplePosition(3, 3), 3 / (3 + 1 / 3.0) + 0.5 / 3, 1e-12);
}

// The expected values follow U = round((s - x + 1) / 2 x 65535), while V takes the difference the
// other way round, y - t. That is why the third case, with s and t at 0 and x and y at 1, has U at
// its lowest and V at its highest.
TEST(DistorterMaths, TexelEncoding) {
  struct Case {
    double s, t, x, y;
    uint32_t rgba;
  } cases[] = {
      {0.3, 0.7, 0.3, 0.7, 0x80008000}, // no offset: U = V = 32768
      {0.5, 0.5, 0.0, 0.5, 0xBFFF8000}, // s - X = 0.5: U = 49151.25 -> 49151
      {0.0, 0.0, 1.0, 1.0, 0x0000FFFF}, // U = 0, V = 65535
      {1.0, 1.0, 0.0, 0.0, 0xFFFF0000},
      {0.25, 0.5, 0.5, 0.25, 0x60006000}, // 0.375 x 65535 = 24575.625 -> 24576
  };
  for (const Case &c : cases)
    EXPECT_EQ(DDistorter::EncodeTexel(c.s, c.t, c.x, c.y), c.rgba) << c.s << " " << c.x;
}

class DistorterTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The counter is static and keeps what an earlier test added, so each test starts it again at
    // 1000.
    Now() = 1000;
    oldTick_ = QSetTickSource(&Tick);
  }
  void TearDown() override {
    // Put back before the base class tears down, so that nothing after this test runs on the
    // stopped clock.
    QSetTickSource(oldTick_);
    DisplayTest::TearDown();
  }
  // Returns what HandleEvent answers. Several keys act and still answer false, so the tests check
  // the result and the effect separately.
  bool Key(DDistorter &d, int key) {
    QEvent e = Event(QEVENT_KEY_PRESS, key);
    return d.HandleEvent(&e);
  }
  QTickFunc oldTick_ = nullptr;
};

// With the points on their even grid each pixel looks itself up, so both offsets sit at the middle
// value; the tolerance of 2 allows for rounding.
TEST_F(DistorterTest, IdentityGridEncodesNoOffsetEverywhere) {
  DDistorter d;
  d.LoadSettings(Settings("d.enable=1\nd.texture_size=16\n").get(), "d");
  d.ResetControlPoints();
  std::unique_ptr<QBitMap> bm(d.MakeDistortion());
  ASSERT_TRUE(bm);
  ASSERT_EQ(bm->GetWidth(), 16);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      Pixel p = At(bm.get(), x, y);
      EXPECT_NEAR(U(p), 32768, 2) << x << "," << y;
      EXPECT_NEAR(V(p), 32768, 2) << x << "," << y;
    }
  }
}

TEST_F(DistorterTest, ShiftedGridLeavesUncoveredPixelsAsPrepared) {
  DDistorter d;
  d.LoadSettings(Settings("d.enable=1\nd.texture_size=20\n").get(), "d");
  d.ResetControlPoints();
  // A shift of 0.1 is 2 of the 20 columns: the rightmost points go to 1.1, outside the picture,
  // and two columns on the left stay uncovered.
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) d.GetControlPoint(i, j).x += 0.1f;
  std::unique_ptr<QBitMap> bm(d.MakeDistortion());
  ASSERT_TRUE(bm);
  // Columns 0 and 1 lie left of every warped position: step 2's picture,
  // opaque white in rows 1..x, transparent black elsewhere.
  EXPECT_EQ(At(bm.get(), 0, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(At(bm.get(), 0, 5), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(At(bm.get(), 1, 1), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(At(bm.get(), 1, 2), (Pixel{0, 0, 0, 0}));
  // Elsewhere the lookup moves 0.1 to the left: U = round(0.45 x 65535).
  for (int x : {3, 10, 19})
    for (int y : {0, 9, 19}) {
      EXPECT_NEAR(U(At(bm.get(), x, y)), 29491, 2) << x << "," << y;
      EXPECT_NEAR(V(At(bm.get(), x, y)), 32768, 2) << x << "," << y;
    }
}

TEST_F(DistorterTest, GenerateUploadsAndDumps) {
  vtest::MessageCapture messages;
  DDistorter d;
  // A disabled distorter still logs its default size of 8 x 8 but makes no texture.
  d.Generate();
  EXPECT_TRUE(messages.contains("DDistorter:Generate() 8x8\n"));
  EXPECT_FALSE(d.GetTexture()); // disabled

  d.LoadSettings(Settings("d.enable=1\nd.texture_size=32\n").get(), "d");
  d.ResetControlPoints();
  d.GetControlPoint(2, 2).x = 0.6f; // a bulge in the middle
  d.Generate();
  ASSERT_TRUE(d.GetTexture());
  // Computed a second time from the same points, so the comparison also needs MakeDistortion to
  // give identical bytes on each run.
  std::unique_ptr<QBitMap> expected(d.MakeDistortion());
  // ReadTexture takes no texture argument, so the one to read has to be selected first.
  d.GetTexture()->Select();
  std::vector<uint8_t> texels = kzmtest::ReadTexture(32, 32);
  ASSERT_EQ(texels.size(), size_t(expected->GetByteSize()));
  EXPECT_EQ(0, memcmp(texels.data(), expected->GetPixelPointer(0, 0), texels.size()));
  // Lookups near the middle move left, towards the bulge's source.
  EXPECT_LT(U(At(expected.get(), 19, 16)), 32768 - 500);

  // The dump must hold the same bytes as the texture, not just a similar picture.
  QImage dump(DDistorter::DUMP_FILE);
  ASSERT_TRUE(dump.IsOK());
  EXPECT_EQ(0, memcmp(dump.GetPixelPointer(0, 0), expected->GetPixelPointer(0, 0),
                      size_t(expected->GetByteSize())));
}

TEST_F(DistorterTest, ControlPointSettingsLoadAndSave) {
  DDistorter d;
  // The two digits of a key are row and column, and the numbers may be parted by a space or a
  // comma. Size 0 keeps the default of 8.
  d.LoadSettings(
      Settings("d.control_point_23=0.5 0.55\nd.control_point_40=0.125,1\nd.texture_size=0\n").get(),
      "d");
  EXPECT_FLOAT_EQ(d.GetControlPoint(2, 3).x, 0.5f);
  EXPECT_FLOAT_EQ(d.GetControlPoint(2, 3).y, 0.55f);
  EXPECT_FLOAT_EQ(d.GetControlPoint(4, 0).x, 0.125f);
  // Points missing from the settings collapse to the corner instead of taking their even places,
  // so tests that load settings and want the plain grid reset it afterwards.
  EXPECT_FLOAT_EQ(d.GetControlPoint(1, 1).x, 0); // missing: (0, 0)
  EXPECT_FLOAT_EQ(d.GetControlPoint(1, 1).y, 0);
  EXPECT_EQ(d.GetTextureWidth(), 8);
  EXPECT_EQ(d.GetFlags(), 0);

  vtest::MessageCapture messages;
  auto info = Settings("", "save.ini");
  d.ResetControlPoints();
  d.SaveSettings(info.get(), "renderer.distorter");
  EXPECT_TRUE(messages.contains("DDistorter:SaveSettings(path renderer.distorter)\n"));
  // Read while info is still open, so SaveSettings itself must have written the file.
  std::string file = vtest::ReadFileBytes(dir_.file("save.ini"));
  EXPECT_NE(file.find("control_point_40"), std::string::npos) << file;
  QInfo back(dir_.file("save.ini").c_str());
  // Stored as x then y: row 4, column 0 is (0, 4/4), and row 2, column 3 is (3/4, 2/4).
  EXPECT_STREQ(back.GetStringTemp("renderer.distorter.control_point_40"), "0.000000 1.000000");
  EXPECT_STREQ(back.GetStringTemp("renderer.distorter.control_point_23"), "0.750000 0.500000");
}

// Sizes out of range must leave the default of 8, while NaN, infinite or huge points and extreme
// pattern counts must still let a bitmap be made. Its pixels aren't checked.
TEST_F(DistorterTest, HostileSettings) {
  vtest::MessageCapture messages;
  struct Case {
    const char *text;
    int size;
  } cases[] = {
      {"d.texture_size=-1\n", 8},
      {"d.texture_size=5000\n", 8},
      {"d.texture_size=2147483647\n", 8},
      {"d.texture_size=16\nd.control_point_22=nan inf\nd.control_point_00=1e38 -1e38\n", 16},
      {"d.texture_size=16\nd.auto_edit=1\nd.init_testpattern=2000000000\n", 16},
      {"d.texture_size=16\nd.auto_edit=1\nd.init_testpattern=-7\n", 16},
  };
  for (const Case &c : cases) {
    DDistorter d;
    d.LoadSettings(Settings(std::string("d.enable=1\n") + c.text).get(), "d");
    EXPECT_EQ(d.GetTextureWidth(), c.size) << c.text;
    std::unique_ptr<QBitMap> bm(d.MakeDistortion());
    ASSERT_TRUE(bm);
  }
}

// Each switch moves on by one: none, edge blend, grid, none. The edge blend's own test pattern
// flag has to follow, on in the first mode and off in the others.
TEST_F(DistorterTest, TestPatternsCycle) {
  DEdgeBlend eb;
  eb.LoadSettings(Settings("eb.enable=1\neb.test_pattern_alpha=77\n").get(), "eb");
  DDistorter d;
  d.SetEdgeBlend(&eb);
  d.NextTestPattern();
  EXPECT_EQ(d.GetTestPatternMode(), DDistorter::PATTERN_EDGE_BLEND);
  EXPECT_TRUE(eb.IsTestPatternOn());
  // In edge blend mode the distorter reports the alpha of the blend, here 77 from its settings.
  EXPECT_EQ(d.GetTestPatternAlpha(), 77);
  EXPECT_FALSE(d.GetTestGrid());
  d.NextTestPattern();
  EXPECT_EQ(d.GetTestPatternMode(), DDistorter::PATTERN_GRID);
  EXPECT_FALSE(eb.IsTestPatternOn());
  EXPECT_TRUE(d.GetTestGrid());
  d.NextTestPattern();
  EXPECT_EQ(d.GetTestPatternMode(), DDistorter::PATTERN_NONE);
  EXPECT_FALSE(eb.IsTestPatternOn());
  EXPECT_FALSE(d.GetTestGrid());

  // From settings in edit mode: two switches land on the grid; a huge count
  // ends where counting would.
  DDistorter e;
  e.LoadSettings(Settings("d.enable=1\nd.auto_edit=1\nd.init_testpattern=2\n").get(), "d");
  EXPECT_EQ(e.GetTestPatternMode(), DDistorter::PATTERN_GRID);
  DDistorter f;
  f.LoadSettings(Settings("d.enable=1\nd.auto_edit=1\nd.init_testpattern=1000\n").get(), "d");
  // 1000 % 3 is 1, the edge blend mode, reached here with no edge blend attached.
  EXPECT_EQ(f.GetTestPatternMode(), 1000 % 3);
}

TEST_F(DistorterTest, TestGridLines) {
  DEdgeBlend eb;
  // The blend stays disabled: LoadSettings stores the width before it returns early, and the grid
  // needs only the width. The line at 960 is 1024 - 64.
  eb.LoadSettings(Settings("eb.width=64\n").get(), "eb");
  DDistorter d;
  d.SetEdgeBlend(&eb);
  std::unique_ptr<QBitMap> bm(d.MakeTestGrid());
  const Pixel red = {255, 0, 0, 255}, white = {255, 255, 255, 255}, none = {0, 0, 0, 0};
  for (int y : {0, 100, 511}) {
    EXPECT_EQ(At(bm.get(), 30, y), red);
    EXPECT_EQ(At(bm.get(), 64, y), red);
    EXPECT_EQ(At(bm.get(), 960, y), white);
    EXPECT_EQ(At(bm.get(), 993, y), white);
    EXPECT_EQ(At(bm.get(), 500, y), none);
  }
  // Crosses of arm 16 (-8..7) at x 32 and 992, rows 64, 192, 320, 448.
  EXPECT_EQ(At(bm.get(), 24, 64), red);
  EXPECT_EQ(At(bm.get(), 39, 192), red);
  EXPECT_EQ(At(bm.get(), 40, 192), none);
  EXPECT_EQ(At(bm.get(), 32, 312), red);
  EXPECT_EQ(At(bm.get(), 32, 311), none);
  EXPECT_EQ(At(bm.get(), 999, 448), white);
  EXPECT_EQ(At(bm.get(), 1000, 448), none);

  // Without an edge blend the width is 256; an absurd width is clipped.
  DDistorter alone;
  std::unique_ptr<QBitMap> wide(alone.MakeTestGrid());
  EXPECT_EQ(At(wide.get(), 256, 5), red);
  EXPECT_EQ(At(wide.get(), 768, 5), white);
  vtest::MessageCapture messages;
  DEdgeBlend huge;
  // 60000 is within the range LoadSettings accepts, so it reaches MakeTestGrid unchanged. A
  // message count of 0 shows that neither the load nor drawing so far outside the bitmap logged
  // anything.
  huge.LoadSettings(Settings("eb.width=60000\n").get(), "eb");
  alone.SetEdgeBlend(&huge);
  std::unique_ptr<QBitMap> clipped(alone.MakeTestGrid());
  EXPECT_EQ(messages.count(), 0u);
}

TEST_F(DistorterTest, TestGridPaintsOnPortraitAndWideWindows) {
  DDistorter d;
  // Two switches from no pattern reach the grid.
  d.NextTestPattern();
  d.NextTestPattern();
  ASSERT_TRUE(d.GetTestGrid());
  // Takes the brightest red value, which finds the red and the white lines alike. Every seventh
  // row is enough because the lines run the full height.
  auto maxIn = [](int x0, int x1) {
    int best = 0;
    for (int x = x0; x < x1; x++)
      for (int y = 0; y < HEIGHT; y += 7) best = std::max(best, Read(x, y)[0]);
    return best;
  };
  // Portrait: the ratio of width to height is 0; the grid covers the width.
  d.SetWindowSize(256, 512);
  ClearTo(0, 0, 0);
  d.PaintTestPatterns();
  // Scaled to 256 pixels, column 30 lands near 7.5 and column 993 near 248, inside the two ranges
  // searched.
  EXPECT_GT(maxIn(0, 16), 8);    // red line at 30 of 1024
  EXPECT_GT(maxIn(240, 256), 8); // white line at 993
  EXPECT_EQ(maxIn(260, 512), 0);
  // Four heights wide: one height's width.
  d.SetWindowSize(1024, 256);
  ClearTo(0, 0, 0);
  d.PaintTestPatterns();
  EXPECT_GT(maxIn(240, 256), 8);
  EXPECT_EQ(maxIn(260, 512), 0);
}

TEST_F(DistorterTest, ControlPointsPaintAtTheirPlaces) {
  DDistorter d;
  d.SetWindowSize(WIDTH, HEIGHT);
  d.ResetControlPoints();
  // A blue background tells the point's black centre apart from untouched pixels, which the read
  // 40 pixels away expects to be still blue.
  ClearTo(0, 0, 1);
  d.PaintControlPoints();
  // Point (row 1, column 2) is at (0.5, 0.25): GL y = 0.75 of the height.
  EXPECT_EQ(Read(256, 384), (Pixel{0, 0, 0, 255}));
  Pixel ring = Read(256 + 7, 384);
  EXPECT_NEAR(ring[0], 128, 3);
  EXPECT_NEAR(ring[1], 204, 3);
  EXPECT_NEAR(ring[2], 77, 3);
  EXPECT_EQ(Read(256 + 40, 384), (Pixel{0, 0, 255, 255}));
  // The selected point is white.
  Key(d, KEY_CLOSE);
  ASSERT_EQ(d.GetSelectedPoint(), 0);
  ClearTo(0, 0, 1);
  d.PaintControlPoints();
  // Point 0 is the top left corner; GL rows count upwards, so its row is HEIGHT - 1.
  EXPECT_EQ(Read(7, HEIGHT - 1), (Pixel{255, 255, 255, 255}));
}

// One long session on a single distorter: selection, test pattern mode and moved points carry over
// from step to step, so the order of the blocks matters.
TEST_F(DistorterTest, GridEditorKeys) {
  vtest::MessageCapture messages;
  DEdgeBlend eb;
  eb.LoadSettings(Settings("eb.enable=1\neb.sides=1\n").get(), "eb");
  DDistorter d;
  d.LoadSettings(
      Settings("d.enable=1\nd.auto_edit=1\nd.init_testpattern=0\nd.texture_size=8\n").get(), "d");
  d.SetEdgeBlend(&eb);
  d.SetWindowSize(WIDTH, HEIGHT);

  // Wheel: only in test pattern mode 1; Ctrl moves p.
  QEvent wheel = Event(QEVENT_WHEEL, 0, 240, 240);
  // The wheel answers false in either mode, so only gamma shows whether it had an effect.
  EXPECT_FALSE(d.HandleEvent(&wheel));
  EXPECT_FLOAT_EQ(eb.GetGamma(), 1.8f);
  EXPECT_TRUE(Key(d, QK_SPACE));
  EXPECT_FALSE(d.HandleEvent(&wheel));
  // A turn of 240 is two steps of 120, each worth 0.01: 1.8 becomes 1.82. With Ctrl, -120 takes p
  // from 0 to -0.01, so p isn't stopped at 0.
  EXPECT_NEAR(eb.GetGamma(), 1.82f, 1e-6);
  QAppSetModifiers(QKEY_CTRL);
  QEvent back = Event(QEVENT_WHEEL, 0, -120, -120);
  d.HandleEvent(&back);
  // The modifiers belong to the application, not to the event, so they are cleared before the next
  // step.
  QAppSetModifiers(0);
  EXPECT_NEAR(eb.GetP(), -0.01f, 1e-6);
  EXPECT_NEAR(eb.GetGamma(), 1.82f, 1e-6);

  // Test pattern alpha in mode 1 goes to the edge blend, clamped.
  EXPECT_TRUE(Key(d, QKEY_CTRL | KEY_DOWN));
  // 128 is the default of a blend whose settings name no alpha; one key press changes it by 32.
  EXPECT_EQ(eb.GetTestPatternAlpha(), 128 - 32);
  // Ten presses from 96 would reach 416, so this runs into the limit of 255.
  for (int k = 0; k < 10; k++) Key(d, QKEY_CTRL | KEY_UP);
  EXPECT_EQ(d.GetTestPatternAlpha(), 255);
  EXPECT_EQ(eb.GetTestPatternAlpha(), 255);

  // Step keys print the new step.
  float step = DDistorter::GetStep();
  messages.clear();
  EXPECT_TRUE(Key(d, KEY_D));
  EXPECT_FLOAT_EQ(DDistorter::GetStep(), step / 10);
  EXPECT_TRUE(Key(d, KEY_S));
  // The step is static and shared by all distorters; 'S' undoes the division by 10, so later moves
  // and tests find it as before.
  EXPECT_FLOAT_EQ(DDistorter::GetStep(), step);
  EXPECT_TRUE(Key(d, QKEY_CTRL | KEY_S));
  ASSERT_EQ(messages.count(), 3u);
  EXPECT_EQ(messages.texts()[2], "Distorter Save?\n");

  // Selection wraps both ways.
  EXPECT_FALSE(Key(d, KEY_OPEN));
  // With nothing selected yet, going back picks the last of the 25 points.
  EXPECT_EQ(d.GetSelectedPoint(), 24);
  EXPECT_FALSE(Key(d, KEY_CLOSE));
  EXPECT_EQ(d.GetSelectedPoint(), 0);
  EXPECT_FALSE(Key(d, KEY_OPEN));
  EXPECT_EQ(d.GetSelectedPoint(), 24);

  // Moving a point restarts the timer; the grid is rebuilt once 500 ms pass.
  d.ResetControlPoints();
  EXPECT_FALSE(Key(d, KEY_UP));
  EXPECT_FALSE(Key(d, KEY_RIGHT));
  // Up lowers y, because y counts from the top. Points may leave the 0..1 range, as x does here.
  EXPECT_FLOAT_EQ(d.GetControlPoint(4, 4).y, 1 - 1.0f / 1024);
  EXPECT_FLOAT_EQ(d.GetControlPoint(4, 4).x, 1 + 1.0f / 1024);
  EXPECT_TRUE(d.GetTimer()->IsRunning());
  messages.clear();
  // The limit is strict: at exactly 500 ms nothing is rebuilt, one tick later it is, and the timer
  // stops.
  Now() += 500;
  d.RegenerateWhenDue();
  EXPECT_FALSE(messages.contains("Generate"));
  Now() += 1;
  d.RegenerateWhenDue();
  EXPECT_TRUE(messages.contains("DDistorter:Generate() 8x8"));
  EXPECT_FALSE(d.GetTimer()->IsRunning());

  // Releasing button 1 deselects and rebuilds; other buttons don't.
  QEvent release3 = Event(QEVENT_BUTTON_RELEASE, 3), release1 = Event(QEVENT_BUTTON_RELEASE, 1);
  EXPECT_FALSE(d.HandleEvent(&release3));
  EXPECT_EQ(d.GetSelectedPoint(), 24);
  EXPECT_FALSE(d.HandleEvent(&release1));
  EXPECT_EQ(d.GetSelectedPoint(), -1);
  EXPECT_FALSE(Key(d, KEY_DOWN)); // nothing selected: nothing moves
  EXPECT_FLOAT_EQ(d.GetControlPoint(4, 4).y, 1 - 1.0f / 1024);

  // Points alpha.
  EXPECT_FALSE(Key(d, KEY_PAGE_UP));
  EXPECT_FLOAT_EQ(d.GetPointsAlpha(), 1.0f);
  EXPECT_FALSE(Key(d, KEY_PAGE_DOWN));
  EXPECT_NEAR(d.GetPointsAlpha(), 0.95f, 1e-6);

  // 'R' resets, Esc and Enter leave edit mode.
  EXPECT_FALSE(Key(d, KEY_R));
  EXPECT_FLOAT_EQ(d.GetControlPoint(4, 4).x, 1);
  EXPECT_FALSE(Key(d, KEY_LEFT + 100));
  // An unknown key must leave edit mode on.
  EXPECT_TRUE(d.GetFlags() & DDistorter::EDIT);
  EXPECT_TRUE(Key(d, QK_ESCAPE));
  EXPECT_FALSE(d.GetFlags() & DDistorter::EDIT);
  d.EnterEdit();
  EXPECT_TRUE(Key(d, QK_ENTER));
  EXPECT_FALSE(d.GetFlags() & DDistorter::EDIT);
}

// Editing needs something to show, so EnterEdit also sets ENABLED and builds the texture, even
// though no settings were loaded.
TEST_F(DistorterTest, EnterEditOfADisabledDistorterGenerates) {
  DDistorter d;
  d.EnterEdit();
  EXPECT_EQ(d.GetFlags(), DDistorter::ENABLED | DDistorter::EDIT);
  EXPECT_TRUE(d.GetTexture());
}

// At 400 x 200 the points lie 100 apart across and 50 apart down, numbered row x 5 + column. (105,
// 52) is about 5.4 pixels from the point at (100, 50); a hit needs less than 10.
TEST_F(DistorterTest, FindControlPoint) {
  DDistorter d;
  d.SetWindowSize(400, 200);
  d.ResetControlPoints();
  EXPECT_EQ(d.FindControlPoint(0, 0), 0);
  EXPECT_EQ(d.FindControlPoint(105, 52), 1 * 5 + 1); // (100, 50)
  EXPECT_EQ(d.FindControlPoint(400, 191), 24);
  EXPECT_EQ(d.FindControlPoint(400, 190), -1); // exactly 10 away
  EXPECT_EQ(d.FindControlPoint(50, 25), -1);
}
