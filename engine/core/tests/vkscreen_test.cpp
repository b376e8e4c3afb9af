// The virtual screen on real main windows of 1, 2 and 3 monitors, and text
// painted centred with its outline, read back from the window.
#include "engine/core/vkscreen.h"

#include "engine/core/tests/coretest.h"
#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"

#include <memory>
#include <vector>

namespace {

// Each test opens its window through Window(). The conversions under test keep their scales in
// file-wide variables, so SetUp, Window and TearDown reset them; otherwise a test would read the
// scales of the window before it.
class ScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    vkResetScreenScale();
  }
  void TearDown() override {
    app_.reset();
    vkResetScreenScale();
    RCTX->Reset();
  }
  void Window(int w, int h, int monitors) {
    // Needed before make_unique, which would build the new QApp while the old one still exists.
    app_.reset();
    vkResetScreenScale();
    app_ = std::make_unique<QApp>("screentest", nullptr);
    app_->NoBC();
    QRect r{0, 0, w, h};
    app_->SetWindowRect(&r);
    ASSERT_TRUE(app_->Create());
    RCTX->monitors = monitors;
  }
  std::unique_ptr<QApp> app_;
};

TEST_F(ScreenTest, NoMainWindowLeavesTheScalesAtZeroAndTriesAgain) {
  // Without a main window the scale stays 0 and is not marked ready, so the call after Window()
  // computes 1600 / 800 = 2 and gives 800.
  EXPECT_EQ(vkScaleX(400), 0.0f);
  QRect out;
  vkUnscaleRect(QRect(10, 10, 10, 10), &out); // a division by zero gives 0, not a crash
  EXPECT_EQ(out.x, 0);
  Window(1600, 1200, 1);
  EXPECT_EQ(vkScaleX(400), 800.0f);
}

TEST_F(ScreenTest, OneMonitor) {
  struct {
    int w, h;
    QRect expected;
  } cases[] = {{1600, 1200, QRect(200, 100, 400, 200)},
               // 1.28 as a float lies just below it: truncation shows.
               {1024, 768, QRect(127, 63, 255, 127)}};
  for (auto &c : cases) {
    Window(c.w, c.h, 1);
    QRect out;
    vkScaleRect(QRect(100, 50, 200, 100), &out);
    EXPECT_EQ(out.x, c.expected.x) << c.w;
    EXPECT_EQ(out.y, c.expected.y) << c.w;
    EXPECT_EQ(out.width, c.expected.width) << c.w;
    EXPECT_EQ(out.height, c.expected.height) << c.w;
    EXPECT_EQ(vkScaleScreenX(400), vkScaleX(400));
    // Rounding to float hides what truncation shows: 800 times the float 1.28 is about 1023.99998,
    // and the nearest float is 1024.
    EXPECT_EQ(vkScaleWidth(800), float(c.w));
    int px, py;
    vkScalePoint(100, 50, &px, &py);
    EXPECT_EQ(px, out.x);
    EXPECT_EQ(py, out.y);
  }
  Window(1600, 1200, 1);
  QRect back;
  vkUnscaleRect(QRect(200, 100, 400, 200), &back);
  EXPECT_EQ(back.width, 200);
  EXPECT_EQ(vkUnscaleY(300), 150.0f);
  EXPECT_EQ(vkScaleHeight(10), 20.0f);
}

TEST_F(ScreenTest, SeveralMonitorsPutTheVirtualScreenOnOne) {
  // Three monitors: 3840 / 800 gives a scale of 4.8, and x = 0 lands at (0 + 800) * 4.8 / 3 =
  // 1280, the left edge of the middle monitor. Two monitors: 3200 / 800 gives 4, and 800 lands at
  // 800 * 4 * 0.5 = 1600, the end of the left half.
  struct {
    int w, h, monitors;
    float x, screenX, width, widthOf;
    float unscaled, unscaleOf;
  } cases[] = {
      // window, monitors, vkScaleScreenX(x), vkScaleWidth(width), vkUnscaleScreenX(of)
      {3200, 1200, 2, 800, 1600, 1600, 800, 400, 1600},
      {3840, 1024, 3, 0, 1280, 1280, 800, 0, 1280},
      {3840, 1024, 3, 800, 2560, 1280, 800, 800, 2560},
      {2400, 600, 3, 400, 1200, 800, 800, 400, 1200},
  };
  for (auto &c : cases) {
    Window(c.w, c.h, c.monitors);
    EXPECT_EQ(vkScaleScreenX(c.x), c.screenX) << c.w << " x " << c.x;
    EXPECT_EQ(vkScaleWidth(c.widthOf), c.width) << c.w;
    // The float 4.8 is inexact, and taking 800 from a value near 800 leaves that error where 0 is
    // expected, hence the tolerance.
    EXPECT_NEAR(vkUnscaleScreenX(c.unscaleOf), c.unscaled, 1e-3) << c.w;
    QRect out;
    vkScaleScreenRect(QRect(0, 300, 800, 300), &out);
    EXPECT_EQ(out.x, int(vkScaleScreenX(0)));
    EXPECT_EQ(out.width, int(c.width));
    EXPECT_EQ(out.height, c.h / 2);
  }
}

TEST_F(ScreenTest, ScalesStayWhenTheWindowChangesSize) {
  Window(1600, 1200, 1);
  // This call fixes the scale at 2; first asked for after the resize, it would be 800 / 800 = 1.
  EXPECT_EQ(vkScaleX(800), 1600.0f);
  app_->GetShell()->Size(800, 600);
  EXPECT_EQ(vkScaleX(800), 1600.0f);
}

// Whole pixels of the window that are bright, dark or something else.
struct Counts {
  int white = 0, dark = 0;
};

Counts Read(int x, int y, int w, int h) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  // Rows count from the bottom of the window. Four bytes a pixel keep each row a multiple of GL's
  // default pack alignment of 4, so no padding enters the buffer.
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  Counts c;
  for (size_t i = 0; i < p.size(); i += 4) {
    if (p[i] > 200 && p[i + 1] > 200 && p[i + 2] > 200) c.white++;
    // Matches the 20, 20, 20 of the outline; the grey background near 128 counts as neither.
    if (p[i] > 10 && p[i] < 40 && p[i] == p[i + 1] && p[i] == p[i + 2]) c.dark++;
  }
  return c;
}

TEST_F(ScreenTest, PaintTextCentresOutlinesAndShrinksForOneCall) {
  Window(320, 240, 1);
  vtest::TempDir dir;
  std::string font = dir.file("font");
  DTexFont f;
  ASSERT_TRUE(f.Create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24, 256, 256, 32, 127,
                       font.c_str(), 1, 1));
  ASSERT_TRUE(f.Load(font.c_str()));
  QCanvas *canvas = app_->GetShell()->GetCanvas();
  canvas->Select();
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const char *text = "WWWW";
  float width = f.GetWidth(text, -1);
  ASSERT_GT(width, 40);

  // Centred in its rectangle: white in it, and the dark outline around it.
  QRect box(100, 100, 120, 40);
  vkPaintText(text, &f, box);
  Counts inside = Read(100, 100, 120, 40);
  EXPECT_GT(inside.white, 50);
  EXPECT_GT(inside.dark, 20);
  Counts left = Read(0, 100, 60, 40), right = Read(260, 100, 60, 40);
  EXPECT_EQ(left.white + right.white, 0);
  EXPECT_EQ(f.GetColor().GetRGBA(), 0xffffffffu);

  // Too wide for its rectangle: drawn narrower, the font's scale kept.
  f.SetScale(1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  int half = int(width / 2);
  vkPaintText(text, &f, QRect(100, 20, half, 40));
  EXPECT_EQ(f.GetScaleX(), 1.0f);
  EXPECT_EQ(f.GetScaleY(), 1.0f);
  Counts narrow = Read(100 - 8, 0, half + 16, 80);
  // Left unshrunk, the centred text would pass the box by about a quarter of its width, more than
  // 10 pixels as width is over 40, and so reach this strip.
  Counts outside = Read(100 + half + 10, 0, 100, 80);
  EXPECT_GT(narrow.white, 20);
  EXPECT_EQ(outside.white, 0);
}

} // namespace
