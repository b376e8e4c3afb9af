#include "apptest.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "platform/gl/pgl.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qbitmap.h"

#include <array>

namespace {

using apptest::AppTest;
using apptest::Recorder;
using Pixel = std::array<int, 4>;

class PaintTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    if (IsSkipped()) return;
    reset_ = std::make_unique<kzmtest::GlobalReset>();
    context_ = shell_->GetOwnQXWindow()->GetGLContext();
    context_->Select();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    for (DTexture *t : textures_)
      if (t->Detach()) delete t;
    reset_.reset();
    AppTest::TearDown();
  }
  // A texture of w x h texels, colours given from the top row down.
  DTexture *Texture(int w, int h, std::vector<QColor> colours) {
    QBitMap bitmap(32, w, h);
    for (int i = 0; i < w * h; i++) bitmap.SetColorAt(i % w, i / w, colours[i]);
    auto *t = new DBitMapTexture(&bitmap);
    t->SetMinFilter(GL_NEAREST);
    t->SetMagFilter(GL_NEAREST);
    textures_.push_back(t);
    return t;
  }
  // The back buffer at (x, y) of the shell, y counted from the top.
  Pixel At(int x, int y) {
    unsigned char p[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], 255};
  }
  std::unique_ptr<kzmtest::GlobalReset> reset_;
  QGLContext *context_ = nullptr;
  std::vector<DTexture *> textures_;
};

const QColor RED(255, 0, 0), GREEN(0, 255, 0), BLUE(0, 0, 255), WHITE(255, 255, 255);

TEST_F(PaintTest, TextureRectangleOverTheWindowOrPartOfIt) {
  Recorder *child = Add("child", nullptr, 40, 30, 16, 8);
  DTexture *t = Texture(2, 2, {RED, GREEN, BLUE, WHITE});
  QRect all(0, 0, 2, 2);
  child->PaintTexture(t, &all, nullptr);
  // The source's first row lies at the window's bottom edge.
  EXPECT_EQ(At(41, 36), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(54, 36), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(At(41, 31), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(At(54, 31), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(39, 31), (Pixel{0, 0, 0, 255})) << "nothing outside the window";
  EXPECT_EQ(At(41, 38), (Pixel{0, 0, 0, 255}));

  QRect texel(0, 0, 1, 1), right(8, 0, 8, 8);
  child->PaintTexture(t, &texel, &right);
  EXPECT_EQ(At(49, 31), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(54, 36), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(41, 31), (Pixel{255, 0, 0, 255})) << "left half untouched";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  vtest::MessageCapture messages;
  child->PaintTexture(nullptr, &all, nullptr);
  EXPECT_TRUE(messages.contains("QWindow:PaintTexture(); no texture"));
}

TEST_F(PaintTest, GridCellFadedWhenDisabled) {
  Recorder *child = Add("child", nullptr, 40, 30, 16, 8);
  vtest::MessageCapture messages;
  child->PaintTextureGrid();
  EXPECT_TRUE(messages.contains("QWindow:PaintTexture(); no texture"));
  DTexture *t = Texture(4, 2, {RED, RED, GREEN, GREEN, RED, RED, GREEN, GREEN});
  QRect noCells(0, 0, 0, 2);
  child->SetTextureGrid(t, &noCells);
  child->PaintTextureGrid();
  EXPECT_TRUE(messages.contains("QWindow:PaintTexture(); texGrid.wid=0"));

  QRect cells(0, 0, 2, 2);
  child->SetTextureGrid(t, &cells);
  child->SetTextureCell(1);
  child->PaintTextureGrid();
  EXPECT_EQ(At(45, 33), (Pixel{0, 255, 0, 255}));
  glClear(GL_COLOR_BUFFER_BIT);
  child->SetTextureCell(0);
  child->Disable();
  child->PaintTextureGrid();
  Pixel faded = At(45, 33);
  EXPECT_NEAR(faded[0], 77, 2);
  EXPECT_EQ(faded[1], 0);
}

} // namespace
