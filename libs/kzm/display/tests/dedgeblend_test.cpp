/*
 * Checks edge blending from the bare curve up to drawn pixels: the curve function, the ramp
 * bitmaps built from it, the test pattern, the settings and the final paint. The curve and ramp
 * tests run without a window, while the EdgeBlendTest cases get a 512 x 512 one from the fixture.
 * Each case builds a fresh DEdgeBlend, so no setting carries over. Bitmap checks count rows from
 * the top through At, but painted pixels come from the back buffer through Read, which counts from
 * the bottom.
 */
#include "kzm/display/dedgeblend.h"
#include "kzm/display/tests/displaytest.h"
#include "kzm/gl/dtexture.h"

#include <cmath>

using namespace displaytest;

// The expected values fit 1 - s^(1 / gamma), where s is 0.5 (2x)^p up to the middle and 1 minus
// the mirrored term beyond it. With x 0.25, p 2 and gamma 2, s is 0.5 * 0.5^2 = 0.125, which gives
// about 0.646.
TEST(EdgeBlendCurve, Values) {
  struct Case {
    float x, p, gamma, expected;
  } cases[] = {
      {0.0f, 1, 1, 1.0f},
      {0.25f, 1, 1, 0.75f},
      {0.5f, 1, 1, 0.5f},
      {0.9f, 1, 1, 0.1f},
      {1.0f, 1, 1, 0.0f},                            // p 1, gamma 1: the ramp 1 - x
      {0.1f, 0, 1.8f, 1 - std::pow(0.5f, 1 / 1.8f)}, // p 0: a constant, about 0.32
      {0.8f, 0, 1.8f, 1 - std::pow(0.5f, 1 / 1.8f)},
      {0.0f, 2, 1.8f, 1.0f}, // any p > 0 is fully dark at the edge
      {0.25f, 2, 1, 0.875f}, // 1 - 0.5 * 0.5^2
      {0.75f, 2, 1, 0.125f}, // 1 - (1 - 0.5 * 0.5^2)
      {0.25f, 2, 2, 1 - std::sqrt(0.125f)},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(kzmEdgeBlendCurve(c.x, c.p, c.gamma), c.expected, 1e-5f)
        << c.x << " " << c.p << " " << c.gamma;
  EXPECT_NEAR(kzmEdgeBlendCurve(0.3f, 0, 1.8f), 0.319f, 0.001f);
}

// Each column's alpha is 255 x the curve at column / 256, the same in every
// row; the right ramp is the left one mirrored.
TEST(EdgeBlendRamp, ColumnsFollowTheCurveMirroredOnTheRight) {
  // Alphas are truncated, not rounded: column 64 with p 1 gives 255 * 0.75 = 191.25, stored as
  // 191, and column 255 gives 255 / 256, stored as 0.
  struct Case {
    float p, gamma;
    int column, alpha;
  } cases[] = {
      {1, 1, 0, 255}, {1, 1, 64, 191}, {1, 1, 128, 127}, {1, 1, 192, 63},
      {1, 1, 255, 0}, {2, 1, 64, 223}, {2, 1, 192, 31},  {2, 2, 64, 164}, // 255 (1 - sqrt(0.125))
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "p " << c.p << " gamma " << c.gamma << " column " << c.column);
    DEdgeBlend eb;
    eb.SetP(c.p);
    eb.SetGamma(c.gamma);
    // MakeRamp hands over a new bitmap that the caller must delete; 0 asks for the left ramp and 1
    // for the right.
    std::unique_ptr<QBitMap> left(eb.MakeRamp(0)), right(eb.MakeRamp(1));
    ASSERT_EQ(left->GetWidth(), 256);
    ASSERT_EQ(left->GetHeight(), 512);
    for (int row : {0, 300, 511}) {
      EXPECT_EQ(At(left.get(), c.column, row), (Pixel{0, 0, 0, c.alpha})) << row;
      EXPECT_EQ(At(right.get(), 255 - c.column, row), (Pixel{0, 0, 0, c.alpha})) << row;
    }
  }
}

// Settings may hold anything: a curve value below 0 or not a number is
// transparent, never a wrapped-around byte.
TEST(EdgeBlendRamp, HostileCurveSettingsStayInRange) {
  // All cases but one sample column 64, where x is 0.25. With p -3, s is 0.5 * 0.5^-3 = 4, and
  // 4^(1 / 1.8) is about 2.16, hence the negative curve. An infinite gamma makes the exponent 0,
  // so the power is 1 and the curve 0.
  struct Case {
    float p, gamma;
    int column, alpha;
  } cases[] = {
      {-3, 1.8f, 64, 0},                             // curve about -1.2
      {1, -1, 64, 0},                                // curve -3
      {NAN, 1.8f, 64, 0},                            // not a number
      {1, NAN, 64, 0},       {1e30f, 1.8f, 64, 255}, // a step: fully dark up to the middle
      {1e30f, 1.8f, 192, 0}, {1, 0, 64, 255},        // gamma 0: 1 / gamma is infinite
      {1, INFINITY, 64, 0},
  };
  for (const Case &c : cases) {
    DEdgeBlend eb;
    eb.SetP(c.p);
    eb.SetGamma(c.gamma);
    std::unique_ptr<QBitMap> ramp(eb.MakeRamp(0));
    // Converting a negative or NaN float straight to a byte is undefined in C++, so the value has
    // to be limited first.
    EXPECT_EQ(At(ramp.get(), c.column, 0)[3], c.alpha)
        << "p " << c.p << " gamma " << c.gamma << " column " << c.column;
  }
}

class EdgeBlendTest : public DisplayTest {};

TEST_F(EdgeBlendTest, TestPatternBandsMiddleAndGrid) {
  DEdgeBlend eb;
  eb.SetTestPatternAlpha(100);
  std::unique_ptr<QBitMap> bm(eb.MakeTestPattern());
  ASSERT_EQ(bm->GetWidth(), 1024);
  // Blend columns (width 64): bands of 32 rows.
  EXPECT_EQ(At(bm.get(), 5, 5), (Pixel{0, 0, 0, 0}));
  // The + 5 lands inside a band rather than on its border. Columns 63 and 960 are the innermost
  // blend columns; with 64 and 959 below they pin both strips to exactly 64 pixels.
  EXPECT_EQ(At(bm.get(), 5, 3 * 32 + 5), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(At(bm.get(), 1020, 7 * 32 + 5), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(bm.get(), 63, 11 * 32 + 5), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(bm.get(), 960, 1 * 32 + 5), (Pixel{255, 255, 255, 255}));
  // Middle: fading red, green, blue with the pattern's alpha.
  EXPECT_EQ(At(bm.get(), 64, 10), (Pixel{245, 0, 0, 100}));
  // Red loses 1 per row. Green and blue fit a loss of 2 per row from rows 256 and 384: 255 - 2 * 4
  // = 247 here and 255 - 2 * 127 = 1 at row 511.
  EXPECT_EQ(At(bm.get(), 500, 260), (Pixel{0, 247, 0, 100}));
  EXPECT_EQ(At(bm.get(), 959, 511), (Pixel{0, 0, 1, 100}));
  EXPECT_EQ(At(bm.get(), 500, 64), (Pixel{191, 0, 0, 100})); // no grid while off

  eb.EnableTestPattern();
  ASSERT_TRUE(eb.IsTestPatternOn());
  // The grid is drawn into the bitmap itself, so the pattern has to be made again to show it.
  std::unique_ptr<QBitMap> on(eb.MakeTestPattern());
  EXPECT_EQ(At(on.get(), 500, 64), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(At(on.get(), 448, 65), (Pixel{255, 255, 255, 255}));
  // One pixel past the lines at column 448 (7 * 64) and row 64 the fade is back, 255 - 65 = 190,
  // so grid lines are one pixel thick.
  EXPECT_EQ(At(on.get(), 449, 65), (Pixel{190, 0, 0, 100}));
  EXPECT_EQ(At(on.get(), 0, 5), (Pixel{255, 255, 255, 255})); // column 0
}

// eb.sides is a bit mask, 1 for left and 2 for right, and eb.enable=0 overrides everything else:
// no texture is built.
TEST_F(EdgeBlendTest, SettingsBuildWhatIsEnabled) {
  struct Case {
    const char *text;
    bool left, right, pattern;
  } cases[] = {
      {"eb.enable=0\neb.sides=3\neb.test_pattern=1\n", false, false, false},
      {"eb.enable=1\neb.sides=1\n", true, false, false},
      {"eb.enable=1\neb.sides=2\neb.test_pattern=1\n", false, true, true},
      {"eb.enable=1\neb.sides=1|2\n", true, true, false},
  };
  for (const Case &c : cases) {
    DEdgeBlend eb;
    eb.LoadSettings(Settings(c.text).get(), "eb");
    EXPECT_EQ(eb.GetTexture(0) != nullptr, c.left) << c.text;
    EXPECT_EQ(eb.GetTexture(1) != nullptr, c.right) << c.text;
    EXPECT_EQ(eb.GetTexture(DEdgeBlend::SLOT_TEST_PATTERN) != nullptr, c.pattern) << c.text;
  }
  DEdgeBlend eb;
  eb.LoadSettings(Settings("").get(), "eb");
  EXPECT_EQ(eb.GetTestPatternAlpha(), 128);
  EXPECT_FLOAT_EQ(eb.GetGamma(), 1.8f);
  EXPECT_EQ(eb.GetWidth(), 64);
  EXPECT_FLOAT_EQ(eb.GetP(), 0);
}

TEST_F(EdgeBlendTest, HostileSettings) {
  vtest::MessageCapture messages;
  struct Case {
    const char *text;
    int width, alpha;
  } cases[] = {
      {"eb.width=-5\n", 64, 128},
      {"eb.width=1e30\n", 64, 128},
      {"eb.width=nan\n", 64, 128},
      {"eb.test_pattern_alpha=1000\n", 64, 255},
      {"eb.test_pattern_alpha=-1\n", 64, 0},
      {"eb.width=2000\neb.enable=1\neb.test_pattern=1\n", 2000, 128},
  };
  // An unusable width falls back to the default, whereas alpha is clamped to 0..255. Width 2000 is
  // kept although it exceeds both the window and the 1024-pixel pattern, and that case also builds
  // the pattern with it.
  for (const Case &c : cases) {
    DEdgeBlend eb;
    eb.LoadSettings(Settings(c.text).get(), "eb");
    EXPECT_EQ(eb.GetWidth(), c.width) << c.text;
    EXPECT_EQ(eb.GetTestPatternAlpha(), c.alpha) << c.text;
  }
}

TEST_F(EdgeBlendTest, SaveWritesPAndGamma) {
  auto info = Settings("");
  DEdgeBlend eb;
  eb.SetP(1.25f);
  eb.SetGamma(2.5f);
  eb.SaveSettings(info.get(), "renderer.edge_blend");
  EXPECT_STREQ(info->GetStringTemp("renderer.edge_blend.p"), "1.250000");
  EXPECT_STREQ(info->GetStringTemp("renderer.edge_blend.gamma"), "2.500000");
}

TEST_F(EdgeBlendTest, PaintDarkensBothEdgesAlongTheCurve) {
  DEdgeBlend eb;
  eb.LoadSettings(Settings("eb.enable=1\neb.sides=3\neb.p=1\neb.gamma=1\neb.width=64\n").get(),
                  "eb");
  ClearTo(1, 1, 1);
  eb.Paint();
  // The 256-texel ramp spans 64 pixels: pixel x shows 1 - (x + 0.5) / 64 of black.
  for (int x : {0, 16, 32, 48, 63}) {
    // On a white frame the remaining light is 1 minus the black: int(255 * 32.5 / 64) = 129 at x
    // 32. The slack of 6 leaves room for texture filtering and 8-bit rounding.
    int expected = int(255 * (x + 0.5) / 64);
    EXPECT_NEAR(Read(x, 100)[0], expected, 6) << x;
    EXPECT_NEAR(Read(WIDTH - 1 - x, 400)[0], expected, 6) << x;
  }
  EXPECT_EQ(Read(WIDTH / 2, 200), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(Read(70, 200), (Pixel{255, 255, 255, 255}));

  // Disabled: nothing drawn.
  DEdgeBlend off;
  ClearTo(1, 1, 1);
  off.Paint();
  EXPECT_EQ(Read(0, 100), (Pixel{255, 255, 255, 255}));
}

TEST_F(EdgeBlendTest, PaintShowsTheTestPatternOverTheWindow) {
  DEdgeBlend eb;
  eb.LoadSettings(Settings("eb.enable=1\neb.test_pattern=1\neb.test_pattern_alpha=255\n").get(),
                  "eb");
  ClearTo(0, 0, 0);
  eb.Paint();
  // Top rows of the middle are bright red; the bottom quarter is blue.
  Pixel top = Read(WIDTH / 2 + 10, HEIGHT - 20);
  // HEIGHT - 20 is row 19 from the top, where red is about 255 - 19 = 236. Below, y 40 is row 471,
  // where blue is about 255 - 2 * 87 = 81.
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[1], 30);
  Pixel bottom = Read(WIDTH / 2 + 10, 40);
  EXPECT_GT(bottom[2], 60);
  EXPECT_LT(bottom[0], 30);
}
