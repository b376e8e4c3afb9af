// The stencil shadow pass, pixels read back: a box's volume cast on a red
// wall in each of the five modes, with the eye inside the volume, and on a
// frame without a stencil buffer.
#include "rendertest.h"

#include "kzm/gl/dfbotexture.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/render/dshadowvolume.h"
#include "kzm/render/dworld.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rtest;

namespace {

// A box from lo to hi as one object: 8 shared corners, 12 triangles wound
// counter-clockwise seen from outside.
void AddBox(DGeode &m, DVector3 lo, DVector3 hi) {
  auto *g = new DGeob(&m);
  g->vertices = 8;
  for (int i = 0; i < 8; i++) {
    g->positions.push_back(i & 1 ? hi.x : lo.x);
    g->positions.push_back(i & 2 ? hi.y : lo.y);
    g->positions.push_back(i & 4 ? hi.z : lo.z);
  }
  int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                     {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (auto &q : quads)
    for (int i : {q[0], q[1], q[2], q[0], q[2], q[3]}) g->indices.push_back(uint16_t(i));
  m.AddGeob(g);
}

using Image = std::vector<uint8_t>;

Image ReadImage() {
  Image px(64 * 48 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

const uint8_t *At(const Image &im, int x, int y) { return &im[4 * size_t(y * 64 + x)]; }

// The wall at z = 0 seen from (0, 0, 10): about 4.8 pixels a unit, the
// origin at pixel (32, 24).
int PixelX(float x) { return 32 + int(x * 4.8f); }
int PixelY(float y) { return 24 + int(y * 4.8f); }

// A red wall filling the view, and a box between it and the eye with its
// volume, lit along (1, 0, -1): the box spans x -2..-1, y -0.5..0.5, z 2..3,
// so its shadow on the wall spans x 0..2, y -0.5..0.5.
class StencilShadows : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    shader_ = MakeShader(1);
    shader_->layers[0].texture = SolidTexture(255, 0, 0, 255);
    shader_->layers[0].texEnvMode = GL_MODULATE;
    wall_ = std::make_unique<Quad>(scene_.get(), "wall", shader_.get(), -10, -10, 10, 10);
    scene_->AddNode(wall_.get(), nullptr);
    // The box's face towards the eye, blue: a caster hides the volume's
    // inside behind it, which counting the sides in front relies on.
    face_ = MakeShader(1);
    face_->layers[0].texture = SolidTexture(0, 0, 255, 255);
    face_->layers[0].texEnvMode = GL_MODULATE;
    box_ = std::make_unique<Quad>(scene_.get(), "box", face_.get(), -2, -0.5f, -1, 0.5f, 3);
    scene_->AddNode(box_.get(), nullptr);
    AddBox(caster_, DVector3(-2, -0.5f, 2), DVector3(-1, 0.5f, 3));
    volume_.Build(&caster_, DVector3(1, 0, -1), 20);
    scene_->GetWorld()->AddShadowVolume(&volume_);
  }
  void TearDown() override {
    wall_.reset();
    box_.reset();
    RenderTest::TearDown();
  }
  Image Picture(int mode) {
    renderer_->SetStencilShadowMode(mode);
    while (glGetError() != GL_NO_ERROR) {}
    Frame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "mode " << mode;
    return ReadImage();
  }

  vtest::MessageCapture quiet_; // the build's progress lines
  std::unique_ptr<DShader> shader_;
  std::unique_ptr<DShader> face_;
  std::unique_ptr<Quad> wall_, box_;
  DGeode caster_{"caster"};
  DShadowVolume volume_;
};

TEST_F(StencilShadows, EachModeOnTheWall) {
  const int inX = PixelX(1), inY = PixelY(0);        // the middle of the shadow
  const int besideX = PixelX(3), aboveY = PixelY(2); // right of it, above it
  const Image plain = Picture(WorldRenderer::STENCIL_SHADOWS_OFF);
  ASSERT_EQ(At(plain, inX, inY)[0], 255) << "the wall is lit where the shadow will fall";

  struct Case {
    int mode;
    int insideMin, insideMax; // red of the shadow's middle
  } cases[] = {
      {WorldRenderer::STENCIL_SHADOWS_ZPASS, 120, 135},
      {WorldRenderer::STENCIL_SHADOWS_ZFAIL, 120, 135},
      // One grey side quad at alpha 0.3 between the eye and the wall.
      {WorldRenderer::STENCIL_SHADOWS_SOLID, 210, 222},
      // Outlines only: the wall keeps its colour between them.
      {WorldRenderer::STENCIL_SHADOWS_WIRE, 255, 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    const Image im = Picture(c.mode);
    EXPECT_GE(At(im, inX, inY)[0], c.insideMin);
    EXPECT_LE(At(im, inX, inY)[0], c.insideMax);
    for (auto [x, y] : {std::pair{besideX, inY}, std::pair{inX, aboveY}})
      EXPECT_EQ(std::vector<uint8_t>(At(im, x, y), At(im, x, y) + 4),
                std::vector<uint8_t>(At(plain, x, y), At(plain, x, y) + 4))
          << "untouched at " << x << ", " << y;
    int changed = 0, changedOutside = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        if (At(im, x, y)[0] != At(plain, x, y)[0] || At(im, x, y)[1] != At(plain, x, y)[1]) {
          changed++;
          // Darkened pixels lie in the shadow's rectangle on the wall.
          if (c.mode <= WorldRenderer::STENCIL_SHADOWS_ZFAIL &&
              (x < PixelX(0) - 1 || x > PixelX(2) + 1 || y < PixelY(-0.5f) - 1 ||
               y > PixelY(0.5f) + 1))
            changedOutside++;
        }
    EXPECT_GT(changed, 20);
    EXPECT_EQ(changedOutside, 0);
  }

  // Back to 0: the picture is the plain one again, and the stencil buffer
  // was left cleared.
  EXPECT_EQ(Picture(WorldRenderer::STENCIL_SHADOWS_OFF), plain);
  std::vector<uint8_t> stencil(64 * 48, 1);
  renderer_->SetStencilShadowMode(WorldRenderer::STENCIL_SHADOWS_ZPASS);
  Frame();
  glReadPixels(0, 0, 64, 48, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), 64 * 48);
}

// With the eye inside the volume the side quads in front of the wall miss
// the eye's own entry: counting them leaves the shadow lit and lights the
// rest; counting what lies behind the wall gets it right.
TEST_F(StencilShadows, TheEyeInsideTheVolume) {
  DCamera *c = scene_->GetCamera();
  c->from.Set(-0.5f, 0, 1.5f); // inside the volume, between the box and the wall
  c->to.Set(1, 0, 0);          // looking at the middle of the shadow
  const Image plain = Picture(WorldRenderer::STENCIL_SHADOWS_OFF);
  const Image zfail = Picture(WorldRenderer::STENCIL_SHADOWS_ZFAIL);
  EXPECT_LE(At(zfail, 32, 24)[0], 135);
  EXPECT_EQ(At(plain, 32, 24)[0], 255);
  const Image zpass = Picture(WorldRenderer::STENCIL_SHADOWS_ZPASS);
  EXPECT_NE(zpass, zfail);
}

TEST_F(StencilShadows, AFrameWithoutStencilIsLeftAlone) {
  DFBOTexture target(64, 48); // colour and depth, no stencil
  ASSERT_TRUE(target.Create());
  QGLContext::GetCurrent()->BindFBO(&target, 0);
  const Image plain = Picture(WorldRenderer::STENCIL_SHADOWS_OFF);
  vtest::MessageCapture messages;
  EXPECT_EQ(Picture(WorldRenderer::STENCIL_SHADOWS_ZPASS), plain);
  EXPECT_EQ(Picture(WorldRenderer::STENCIL_SHADOWS_ZFAIL), plain);
  EXPECT_EQ(messages.count(), 1u) << messages.all();
  EXPECT_TRUE(messages.contains("frame has no stencil buffer")) << messages.all();
  QGLContext::GetCurrent()->BindFBO(nullptr, 0);
}

TEST_F(StencilShadows, TheModeStaysInItsRange) {
  for (int mode : {0, 1, 2, 3, 4}) {
    renderer_->SetStencilShadowMode(mode);
    EXPECT_EQ(renderer_->GetStencilShadowMode(), mode);
  }
  for (int mode : {-1, 5, 1000}) {
    renderer_->SetStencilShadowMode(mode);
    EXPECT_EQ(renderer_->GetStencilShadowMode(), 0) << mode;
  }
}

} // namespace
