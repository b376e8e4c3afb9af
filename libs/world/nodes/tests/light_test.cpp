// The projected-light pass under real GPU programs, and a small generated
// scene kept as a screenshot.
#include "kzm/shader/dshader.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qimage.h"
#include "world/nodes/worldcallbacknode.h"
#include "world/nodes/worldlightnode.h"
#include "world/renderer/tests/rendertest.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using rtest::SHADERS;

DTexture *Solid(int r, int g, int b) { return rtest::SolidTexture(r, g, b, 255); }

// A square in the z = 0 plane whose box reaches from z0 to z1 (the light's
// culling volume tests the box).
class Floor : public rtest::Quad {
public:
  Floor(WorldScene *s, const char *n, DShader *sh, float x0, float y0, float x1, float y1,
        float z0 = -0.01f, float z1 = 0.01f)
      : rtest::Quad(s, n, sh, x0, y0, x1, y1) {
    box_.Set(DVector3(x0, y0, z0), DVector3(x1, y1, z1));
  }
};

class LightTest : public rtest::RenderTest {
protected:
  void SetUp() override {
    rtest::RenderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // What the settings' default turns on.
    renderer_->SetOptions(renderer_->GetOptions() | WorldRenderer::PROJECTED_LIGHTS);
    grey_ = std::make_unique<DShader>();
    grey_->layerCount = 1;
    grey_->shaderFlags = 0;
    grey_->layers[0].texture = Solid(64, 64, 64);
    white_ = Solid(255, 255, 255);
  }
  void TearDown() override {
    grey_.reset();
    if (white_ && white_->Detach()) delete white_;
    rtest::RenderTest::TearDown();
  }
  // A red projector 5 above the floor looking down onto it.
  WorldLightNode *MakeLight() {
    auto *l = new WorldLightNode(scene_.get(), "carPrjLight", SHADERS.c_str());
    l->aspect = 1;
    l->colour[0] = 1, l->colour[1] = 0, l->colour[2] = 0;
    l->lightMatrix.m[14] = 5;
    l->SetTexture(white_);
    return l;
  }
  std::unique_ptr<DShader> grey_;
  DTexture *white_ = nullptr;
};

TEST_F(LightTest, LightsOnlyInsideItsFrustum) {
  auto *floor = new Floor(scene_.get(), "floor", grey_.get(), -4, -4, 4, 4, -1, 6);
  auto *light = MakeLight();
  ASSERT_TRUE(light->HasPrograms());
  scene_->AddNode(floor, nullptr);
  scene_->AddNode(light, nullptr);
  Frame();
  EXPECT_EQ(scene_->GetRenderLightCount(), 1);
  gltest::Pixel lit = gltest::ReadPixel(32, 24), dark = gltest::ReadPixel(32 + 12, 24);
  EXPECT_GE(lit[0], 250);
  EXPECT_EQ(lit[1], 64);
  EXPECT_EQ(dark, (gltest::Pixel{64, 64, 64, 255})) << "outside the projector's cone";
  // The cone's edge: half-width 5 tan 10 = 0.88 units, 4.5 pixels.
  EXPECT_GE(gltest::ReadPixel(32 + 3, 24)[0], 250);
  EXPECT_EQ(gltest::ReadPixel(32 + 6, 24)[0], 64);

  // Hidden, without texture, or with the option off: no render light.
  light->Hide();
  Frame();
  EXPECT_EQ(scene_->GetRenderLightCount(), 0);
  EXPECT_EQ(gltest::ReadPixel(32, 24)[0], 64);
  light->Show();
  renderer_->SetOptions(renderer_->GetOptions() & ~unsigned(WorldRenderer::PROJECTED_LIGHTS));
  Frame();
  EXPECT_EQ(scene_->GetRenderLightCount(), 0);
  renderer_->SetOptions(renderer_->GetOptions() | WorldRenderer::PROJECTED_LIGHTS);
  light->texture = nullptr;
  Frame();
  EXPECT_EQ(scene_->GetRenderLightCount(), 0);
  delete light;
  delete floor;
}

TEST_F(LightTest, BlockWhollyInFrontOfTheLightIsLit) {
  // The floor's box lies entirely on the lit side, 5 below the light.
  auto *floor = new Floor(scene_.get(), "floor", grey_.get(), -4, -4, 4, 4);
  auto *light = MakeLight();
  scene_->AddNode(floor, nullptr);
  scene_->AddNode(light, nullptr);
  Frame();
  EXPECT_GE(gltest::ReadPixel(32, 24)[0], 250);
  EXPECT_EQ(gltest::ReadPixel(32 + 12, 24), (gltest::Pixel{64, 64, 64, 255}));
  // Turned away (looking up), the light has nothing in front of it.
  light->lightMatrix.m[5] = -1, light->lightMatrix.m[10] = -1;
  Frame();
  EXPECT_EQ(gltest::ReadPixel(32, 24), (gltest::Pixel{64, 64, 64, 255}));
  delete light;
  delete floor;
}

TEST_F(LightTest, MovingGeometryGetsNoLight) {
  auto *t = new WorldTransformationNode(scene_.get(), "t");
  auto *floor = new Floor(scene_.get(), "floor", grey_.get(), -4, -4, 4, 4, -1, 6);
  auto *light = MakeLight();
  scene_->AddNode(t, nullptr);
  scene_->AddNode(floor, t);
  scene_->AddNode(light, nullptr);
  Frame();
  EXPECT_EQ(gltest::ReadPixel(32, 24), (gltest::Pixel{64, 64, 64, 255}));
  delete light;
  delete floor;
  delete t;
}

void DrawMarker(intptr_t) {
  glColor4f(0, 1, 0, 1);
  glBegin(GL_TRIANGLES);
  glVertex3f(2, 2, 0.5f);
  glVertex3f(3.5f, 2, 0.5f);
  glVertex3f(2.75f, 3.5f, 0.5f);
  glEnd();
}

// A floor, a lifted square, a projected light and a callback: the picture is
// written to the build folder for people to look at.
TEST_F(LightTest, ScreenshotOfAGeneratedScene) {
  auto blue = std::make_unique<DShader>();
  blue->layerCount = 1;
  blue->shaderFlags = 0;
  blue->layers[0].texture = Solid(40, 60, 200);
  auto *floor = new Floor(scene_.get(), "floor", grey_.get(), -4, -4, 4, 4, -1, 6);
  auto *t = new WorldTransformationNode(scene_.get(), "lift");
  t->SetPosition(DVector3(-2.5f, 1.5f, 1));
  auto *box = new Floor(scene_.get(), "box", blue.get(), -0.7f, -0.7f, 0.7f, 0.7f);
  auto *light = MakeLight();
  auto *cb = new WorldCallbackNode(scene_.get(), "dials3D", &DrawMarker, 0);
  scene_->AddNode(floor, nullptr);
  scene_->AddNode(t, nullptr);
  scene_->AddNode(box, t);
  scene_->AddNode(light, nullptr);
  scene_->AddNode(cb, nullptr);
  Frame();
  QBitMap shot(32, 64, 48);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, shot.GetPixelPointer(0, 0));
  std::string out = std::string(VELKOR_BINARY_DIR) + "/artifacts/world_scene_screenshot.tga";
  std::filesystem::create_directories(std::filesystem::path(out).parent_path());
  EXPECT_TRUE(shot.WriteTGA(out.c_str(), QBitMap::TGA_32));
  // The file is the right way up for anyone who reads it: the lifted square
  // is above the middle (y counted from the top when read back).
  QImage back(out.c_str());
  QColor c;
  back.GetColorAt(32 - 13, 47 - (24 + 8), &c);
  EXPECT_EQ(c.GetRGBA(), QColor(40, 60, 200, 255).GetRGBA());
  EXPECT_GE(gltest::ReadPixel(32, 24)[0], 250) << "light";
  gltest::Pixel b = gltest::ReadPixel(32 - 13, 24 + 8);
  EXPECT_EQ(b, (gltest::Pixel{40, 60, 200, 255})) << "lifted square, unlit";
  EXPECT_GE(gltest::ReadPixel(32 + 14, 24 + 13)[1], 250) << "callback";
  delete cb;
  delete light;
  delete box;
  delete t;
  delete floor;
}

} // namespace
