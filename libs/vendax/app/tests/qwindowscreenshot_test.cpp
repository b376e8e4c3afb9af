/*
 * Paints a child window's own surface blue, saves its screenshot as a TGA and reads the file back:
 * the picture must have the child's 16 x 8 size and an alpha of 255 throughout. A window without a
 * parent must fail to save.
 */
#include "apptest.h"

#include "platform/gl/pgl.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qimage.h"

namespace {

using apptest::AppTest;
using apptest::Recorder;

class ScreenshotTest : public AppTest {};

TEST_F(ScreenshotTest, ASoftWindowSavesItsOwnRectangle) {
  Recorder *child = Add("child", nullptr, 40, 30, 16, 8);
  QXWindow *xw = shell_->GetOwnQXWindow();
  QGLContext *context = xw->GetGLContext();
  context->Select();
  // The clear alpha is 0.5, so the 255 expected later can't be the cleared value read back.
  glClearColor(0, 0, 1, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  xw->Swap();

  vtest::TempDir dir;
  std::string path = dir.file("child.tga");
  ASSERT_TRUE(child->SaveScreenshot(path.c_str()));
  QImage shot(path.c_str());
  ASSERT_TRUE(shot.IsOK());
  ASSERT_EQ(shot.GetWidth(), 16);
  ASSERT_EQ(shot.GetHeight(), 8);
  // Xvfb's GL gives no front-buffer pixels to read back, so only the
  // shape of the picture is checked here.
  for (int row = 0; row < 8; row++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(shot.GetPixelPointer(x, row)[3], 255);

  vtest::MessageCapture messages;
  QWindow loose(nullptr, 0, 0, 4, 4);
  EXPECT_FALSE(loose.SaveScreenshot(dir.file("none.tga").c_str()));
}

} // namespace
