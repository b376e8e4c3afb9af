// Pictures over the whole window: the loading picture's path, a picture
// shown full-window on one, two or three monitors, and the loading painter.
#include "engine/manager/tests/managertest.h"
#include "engine/manager/vkloadingimage.h"
#include "engine/testing/rscopedvalue.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <string>

namespace {

using mtest::EngineManagerTest;

class LoadingImageTest : public EngineManagerTest {
protected:
  void StartWith(const std::string &settings) {
    host_->WriteSettings(settings);
    ASSERT_TRUE(host_->Start());
  }
  void TearDown() override {
    vkFreeShownImage();
    EngineManagerTest::TearDown();
  }
  // A picture red on its left half and blue on its right.
  void WritePicture(const std::string &name, QColor left = QColor(255, 0, 0, 255)) {
    QBitMap b(32, 64, 32);
    b.FillRect(QRect(0, 0, 32, 32), left);
    b.FillRect(QRect(32, 0, 32, 32), QColor(0, 0, 255, 255));
    ASSERT_TRUE(b.Write(host_->Path(name).c_str(), QBitMap::FORMAT_TGA));
  }
  // One pixel of the back buffer, x from the left, at mid-height.
  static void Pixel(int x, uint8_t out[4]) {
    glReadPixels(x, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  static std::string Colour(int x) {
    uint8_t p[4];
    Pixel(x, p);
    if (p[0] > 200 && p[1] < 50 && p[2] < 50) return "red";
    if (p[2] > 200 && p[0] < 50 && p[1] < 50) return "blue";
    if (p[0] < 30 && p[1] < 30 && p[2] < 30) return "black";
    return "other";
  }
};

TEST_F(LoadingImageTest, TheLoadingPictureFollowsTheMachinesRoleAndTheTrack) {
  StartWith("machine.role=left\nrace.track=oval\n");
  host_->WriteFile("data/images/loading.jpg", "x");
  EXPECT_STREQ(vkGetLoadingImage(), "data/images/loading.jpg"); // no picture of the role
  host_->WriteFile("data/images/loading_left.jpg", "x");
  EXPECT_STREQ(vkGetLoadingImage(), "data/images/loading_left.jpg");
  host_->GetManager()->info->SetInt("graphics.use_track_loading_image", 1);
  EXPECT_STREQ(vkGetLoadingImage(), "data/images/loading_left.jpg"); // the track has none
  host_->WriteFile("data/tracks/oval/loading_left.jpg", "x");
  EXPECT_STREQ(vkGetLoadingImage(), "data/tracks/oval/loading_left.jpg");
}

TEST_F(LoadingImageTest, APictureCoversTheWindowOrItsLeftOrMiddleMonitor) {
  StartWith("");
  WritePicture("data/images/halves.tga");
  EXPECT_FALSE(vkShowImage("data/images/none.tga", false, 0, 1));
  struct Case {
    int monitors;
    const char *at[4]; // x = 40, 120, 200, 280 of a 320-wide window
  } cases[] = {
      {1, {"red", "red", "blue", "blue"}},
      {2, {"red", "blue", "black", "black"}},
      {3, {"black", "red", "blue", "black"}},
  };
  for (const Case &c : cases) {
    RScopedValue keepMonitors(RCTX->monitors, c.monitors);
    ASSERT_TRUE(vkShowImage("data/images/halves.tga", false, 0, 1));
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(Colour(40 + 80 * i), c.at[i]) << c.monitors << " monitors, x " << 40 + 80 * i;
  }
  // Half transparent over white: the picture blends in.
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(vkShowImage(nullptr, false, 0, 0.5f)); // the last picture again
  uint8_t p[4];
  Pixel(40, p);
  EXPECT_NEAR(p[0], 255, 2);
  EXPECT_NEAR(p[1], 128, 3);

  // The loading painter shows its picture (and presents it); painted again
  // without a path, it is the one kept.
  WritePicture("data/images/other.tga", QColor(0, 0, 255, 255));
  ASSERT_TRUE(vkShowImage("data/images/other.tga", false, 0, 1));
  EXPECT_EQ(Colour(40), "blue");
  vkPaintLoadingImage("data/images/halves.tga");
  ASSERT_TRUE(vkShowImage(nullptr, false, 0, 1));
  EXPECT_EQ(Colour(40), "red");
  EXPECT_EQ(Colour(280), "blue");
}

} // namespace
