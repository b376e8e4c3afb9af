// What the scene's frame does around the renderer's passes: resolving a
// multisampled target before later passes read it, and the projector warp's
// editor at the frame's end.
#include "kzm/display/ddistorter.h"
#include "kzm/gl/dfbotexture.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/tests/rendertest.h"
#include "world/renderer/worldmotionblur.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace rtest;

namespace {

class SceneFrameTest : public RenderTest {
protected:
  // A green square over the middle of the view.
  void AddGreenSquare() {
    shader_ = MakeShader(1);
    shader_->layers[0].texture = SolidTexture(0, 255, 0, 255);
    square_ = new Quad(scene_.get(), "q", shader_.get(), -2, -2, 2, 2);
    scene_->AddNode(square_, nullptr);
  }
  void TearDown() override {
    delete square_;
    shader_.reset(); // its textures go back to this test's global state
    RenderTest::TearDown();
  }
  void LoadSettings(const std::string &text) {
    std::ofstream(dir_.file("r.ini")) << text;
    QInfo info(dir_.file("r.ini").c_str());
    scene_->LoadSettings(&info, "renderer");
  }
  std::unique_ptr<DShader> shader_;
  Quad *square_ = nullptr;
  vtest::TempDir dir_;
};

TEST_F(SceneFrameTest, RenderResolvesAMultisampledTarget) {
  AddGreenSquare();
  DFBOTexture target(64, 48, 4, 0);
  ASSERT_TRUE(target.Create());
  ASSERT_GT(target.GetSamples(), 0);
  QGLContext *context = QGLContext::GetCurrent();
  context->BindFBO(&target, QGLContext::BIND_MULTISAMPLE);
  glViewport(0, 0, 64, 48);
  Frame();
  context->BindFBO(nullptr, 0);
  glBindTexture(GL_TEXTURE_2D, target.GetColorTexture(0));
  std::vector<uint8_t> texels = kzmtest::ReadTexture(64, 48);
  const uint8_t *middle = &texels[(24 * 64 + 32) * 4];
  EXPECT_EQ(middle[0], 0);
  EXPECT_EQ(middle[1], 255) << "the square reached the texture later passes read";
  const uint8_t *corner = &texels[(2 * 64 + 2) * 4];
  EXPECT_EQ(corner[1], 0);
}

// The painters themselves are tested with their window; here: the frame's
// end hands the warp editor the scene's edge blend only while it edits.
TEST_F(SceneFrameTest, FrameEndHandsTheEditedWarpTheEdgeBlend) {
  vtest::TempDir cwd(true); // the distorter writes its dump under the working folder
  auto settings = [&](bool edit) {
    LoadSettings("renderer\n{\nedge_blend\n{\np=0.4\n}\nmotion_blur\n{\ndistorter\n{\nenable=1\n"
                 "texture_size=64\n" +
                 std::string(edit ? "auto_edit=1\n" : "") + "}\n}\n}\n");
  };
  settings(false);
  DDistorter *distorter = renderer_->GetDistorter();
  ASSERT_NE(distorter, nullptr);
  ASSERT_NE(scene_->GetEdgeBlend(), nullptr);
  Frame();
  scene_->EndFrame();
  EXPECT_EQ(distorter->GetEdgeBlend(), nullptr) << "not editing";

  settings(true);
  ASSERT_TRUE(distorter->GetFlags() & DDistorter::EDIT);
  Frame();
  scene_->EndFrame();
  EXPECT_EQ(distorter->GetEdgeBlend(), scene_->GetEdgeBlend());
  distorter->SetEdgeBlend(nullptr);
}

} // namespace
