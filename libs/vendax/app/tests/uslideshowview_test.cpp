/*
 * Drives a USlideShowView against the shell window with pictures written on the spot and the test
 * clock moved by hand. One test checks the size that LoadImage() gives the mesh, the other follows
 * two pictures through a whole cross-fade: timing, the handover from next to previous mesh, and
 * the blended pixels. The clock advances add up, so each step depends on the ones before it.
 */
#include "vendax/app/uslideshowview.h"

#include "apptest.h"
#include "kzm/gl/dmesh.h"
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/core/uslideshow.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

class SlideShowViewTest : public apptest::AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    // A skip in the base class only ends its own SetUp(), so it has to be noticed here before the
    // shell is used.
    if (IsSkipped()) return;
    shell_->GetOwnQXWindow()->GetGLContext()->Select();
  }
  // A one-colour TGA picture.
  std::string Picture(const char *name, int w, int h, const QColor &c) {
    QBitMap b(32, w, h);
    b.FillRect(QRect(0, 0, w, h), c);
    std::string path = dir_.file(name);
    EXPECT_TRUE(b.Write(path.c_str(), QBitMap::FORMAT_TGA));
    return path;
  }
  // The mesh's first polygon carries the fitted size, not the size of the picture file.
  static std::vector<float> Size(DMesh *m) {
    DPoly *p = m->GetPoly(0);
    return {p->GetWidth(), p->GetHeight()};
  }
  vtest::TempDir dir_;
};

TEST_F(SlideShowViewTest, PicturesFitTheViewKeepingTheirShape) {
  USlideShow show;
  USlideShowView view(&show); // the shell's 320 x 240
  struct Case {
    int w, h;
    std::vector<float> fitted;
  } cases[] = {
      {640, 960, {160, 240}}, // taller: height first
      {640, 240, {320, 120}}, // wider only
      {32, 48, {160, 240}},   // smaller and relatively tall: grows to the height
      {64, 24, {320, 120}},   // smaller and relatively wide: grows to the width
      {320, 240, {320, 240}},
  };
  // For 640 x 960 the height is cut to 240 and the width becomes 640 * 240 / 960 = 160; for 64 x
  // 24 the width grows to 320 and the height to 24 * 320 / 64 = 120.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    ASSERT_TRUE(view.LoadImage(Picture("p.tga", c.w, c.h, QColor(255, 0, 0)).c_str()));
    EXPECT_EQ(Size(view.GetNextMesh()), c.fitted);
  }
  // The scale acts on the width alone: 320 * 0.5 = 160, while the height stays 240.
  view.SetScale(0.5f);
  ASSERT_TRUE(view.LoadImage(Picture("p.tga", 320, 240, QColor(255, 0, 0)).c_str()));
  EXPECT_EQ(Size(view.GetNextMesh()), (std::vector<float>{160, 240}));

  vtest::MessageCapture quiet;
  // A failed load also drops the mesh of the picture loaded before it.
  EXPECT_FALSE(view.LoadImage(dir_.file("missing.tga").c_str()));
  EXPECT_EQ(view.GetNextMesh(), nullptr);
}

TEST_F(SlideShowViewTest, EachPictureSlidesInOverThePreviousOne) {
  std::string red = Picture("red.tga", 64, 48, QColor(255, 0, 0));
  std::string blue = Picture("blue.tga", 64, 48, QColor(0, 0, 255));
  USlideShow show;
  show.SetCapacity(2);
  show.Add(red.c_str(), 2000);
  show.Add(blue.c_str(), 2000);
  USlideShowView view(&show);

  auto &clock = apptest::Clock();
  view.Update(); // the first picture comes in
  ASSERT_TRUE(view.IsFading());
  // 1600 ms is past the 1.5 s fade, so this Update() finishes it and the next mesh becomes the
  // previous one.
  clock += 1600;
  view.Update();
  EXPECT_FALSE(view.IsFading());
  ASSERT_NE(view.GetPreviousMesh(), nullptr);
  EXPECT_EQ(view.GetPreviousMesh()->GetPoly(0)->GetTexture()->GetWidth(), 64);

  // 1600 + 401 = 2001 ms since the first picture came in.
  clock += 401; // past the first picture's 2 s
  view.Update();
  ASSERT_TRUE(view.IsFading());
  ASSERT_NE(view.GetNextMesh(), nullptr); // the second picture, not the first again
  // Half of the 1500 ms fade.
  clock += 750;
  view.Update();
  EXPECT_NEAR(view.GetFade(), 0.5f, 0.001f);

  glViewport(0, 0, WIDTH, HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The origin goes to the middle of the window, x from -160 to 160 and y from -120 to 120, to
  // suit a mesh positioned at 0, 0.
  glOrtho(-WIDTH / 2, WIDTH / 2, -HEIGHT / 2, HEIGHT / 2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  view.Paint();
  glReadBuffer(GL_BACK);
  std::vector<uint8_t> pixels(WIDTH * HEIGHT * 4);
  glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  auto at = [&](int x, int y) {
    const uint8_t *p = &pixels[(y * WIDTH + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Midway: the red picture still fully shown on the left half, the blue one
  // half-way in from the right at half opacity over it.
  std::vector<int> left = at(40, 120), right = at(240, 120);
  EXPECT_GT(left[0], 240);
  EXPECT_LT(left[2], 16);
  EXPECT_NEAR(right[0], 128, 12);
  EXPECT_NEAR(right[2], 128, 12);

  std::filesystem::create_directories("artifacts");
  QBitMap shot(32, WIDTH, HEIGHT);
  for (int y = 0; y < HEIGHT; y++)
    memcpy(shot.GetPixelPointer(0, y), &pixels[y * WIDTH * 4], WIDTH * 4);
  EXPECT_TRUE(shot.Write("artifacts/slideshow-crossfade.tga", QBitMap::FORMAT_TGA));

  // 750 + 800 = 1550 ms, just over the length of the fade.
  clock += 800;
  view.Update(); // done: the blue picture is the one shown
  EXPECT_FALSE(view.IsFading());
  EXPECT_EQ(view.GetNextMesh(), nullptr);
  EXPECT_EQ(show.GetCurrentIndex(), 1);
}

} // namespace
