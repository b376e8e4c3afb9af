// The velocity pass: each block's screen motion since the previous frame in
// the motion blur's velocity target, read back.
#include "rendertest.h"

#include "kzm/gl/dfbotexture.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/sourcedir.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldmotionblur.h"
#include "world/scene/worldtransformationnode.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

using namespace rtest;

namespace {

// A square that hands its block the walk's previous transform too.
class MovingQuad : public Quad {
public:
  using Quad::Quad;
  int Enter(WorldTraversal *t) override {
    Quad::Enter(t);
    if (t->depth > 0) {
      previous_ = t->previousTransform;
      GetScene()->GetRenderBlock(GetScene()->GetRenderBlockCount() - 1)->previousTransform =
          &previous_;
    }
    return 0;
  }

private:
  DMatrix4 previous_;
};

class Velocity : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer_->SetFullscreenShaderFolder(
        (vtest::SourceDir() + "/data/renderer/fullscreen_shaders_hdr").c_str());
    std::ofstream(dir_.file("r.ini"))
        << "renderer\n{\nmotion_blur\n{\nmethod=4\nvelocity_map=1\n}\n}\n";
    QInfo info(dir_.file("r.ini").c_str());
    renderer_->LoadSettings(&info, "renderer");
  }
  void TearDown() override {
    if (QGLContext *c = QGLContext::GetCurrent()) {
      c->BindDrawFBO(nullptr, 0);
      c->BindReadFBO(nullptr, 0);
    }
    RenderTest::TearDown();
  }
  // Red and green of the velocity target at the scene point (x, y) of the
  // z = 0 plane (4.8 pixels a unit around the centre), 0..255.
  std::array<int, 4> VelocityAt(float x, float y) {
    DFBOTexture *t = renderer_->GetMotionBlur()->GetVelocityTarget();
    uint8_t p[4] = {};
    QFBOTarget *was = QGLContext::GetCurrent()->BindReadFBO(t, 0);
    glReadPixels(32 + int(x * 4.8f), 24 + int(y * 4.8f), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    QGLContext::GetCurrent()->BindReadFBO(was, 0);
    return {p[0], p[1], p[2], p[3]};
  }
  vtest::TempDir dir_;
};

TEST_F(Velocity, BlocksWriteTheirScreenMotionIntoTheVelocityTarget) {
  ASSERT_NE(renderer_->GetMotionBlur()->GetVelocityTarget(), nullptr);
  auto shader = MakeShader(1);
  shader->layers[0].texture = SolidTexture(255, 255, 255, 255);
  auto *still = new Quad(scene_.get(), "still", shader.get(), -6, -1, -4, 1);
  auto *t = new WorldTransformationNode(scene_.get(), "t");
  auto *moving = new MovingQuad(scene_.get(), "moving", shader.get(), -1, -1, 1, 1);
  scene_->AddNode(still, nullptr);
  scene_->AddNode(t, nullptr);
  scene_->AddNode(moving, t);
  Frame(); // the previous frame's matrices are this one's camera
  // Two units to the right since the last frame: 0.3 of the clip space, a
  // quarter of that added to the still value 0.5.
  t->previousLocal.SetIdentity();
  t->local.SetIdentity();
  t->local.m[12] = 2;
  Frame();
  EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), nullptr) << "the window is drawn into again";
  std::array<int, 4> v = VelocityAt(2, 0);
  EXPECT_NEAR(v[0], 147, 2) << "moved right where it is now";
  EXPECT_NEAR(v[1], 128, 2);
  v = VelocityAt(-5, 0);
  EXPECT_NEAR(v[0], 128, 2) << "the still block";
  EXPECT_NEAR(v[1], 128, 2);
  EXPECT_EQ(VelocityAt(0, 3), (std::array<int, 4>{0, 0, 0, 0})) << "cleared where nothing is";
  EXPECT_EQ(gltest::ReadPixel(32 + 10, 24), (gltest::Pixel{255, 255, 255, 255}))
      << "the colour pass";
  delete moving;
  delete t;
  delete still;
}

} // namespace
