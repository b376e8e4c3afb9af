// The foreground fade: the fader's steps and the black rectangle it paints.
#include "kzm/gl/dglobal.h"
#include "vendax/core/tests/support.h"
#include "world/nodes/tests/effecttest.h"
#include "world/nodes/worldforegroundnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class ForegroundTest : public effecttest::EffectTest {
protected:
  void SetUp() override {
    effecttest::EffectTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    node_ = std::make_unique<WorldForegroundNode>(scene_.get(), "fgr");
  }
  void TearDown() override {
    kzmGetDGlobal()->renderer = nullptr;
    node_.reset();
    effecttest::EffectTest::TearDown();
  }
  void Steps(int n) {
    for (int i = 0; i < n; i++) scene_->Update(0.001f);
  }
  // A white picture with the fade painted over it the way the frame painter
  // does: no renderer, the active renderer's state cache.
  int Painted() {
    kzmGetDGlobal()->renderer = renderer_;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    node_->Paint(nullptr);
    return gltest::ReadPixel(32, 24)[0];
  }

  std::unique_ptr<WorldForegroundNode> node_;
};

TEST_F(ForegroundTest, FadesWithHalfASecondTimeConstant) {
  scene_->AddNode(node_.get(), nullptr);
  node_->Hide();
  vtest::MessageCapture cap;
  node_->SetAlpha(1);
  node_->FadeOut();
  EXPECT_TRUE(cap.contains("Fgr fadeout")) << cap.all();
  EXPECT_TRUE(cap.contains("WorldFgr: FadeTo(0.000)")) << cap.all();
  EXPECT_FLOAT_EQ(node_->GetAlpha(), 1);
  Steps(1);
  EXPECT_NEAR(node_->GetAlpha(), 0.998f, 1e-6);
  Steps(999);
  EXPECT_NEAR(node_->GetAlpha(), std::pow(0.998, 1000), 1e-3) << "about 0.135 after a second";
  EXPECT_NEAR(Painted(), 255 * (1 - node_->GetAlpha()), 2);

  node_->FadeIn();
  EXPECT_FLOAT_EQ(node_->GetTargetAlpha(), 1);
  node_->SetAlpha(0);
  EXPECT_EQ(Painted(), 255) << "alpha 0 leaves the picture";
}

TEST_F(ForegroundTest, FastFadeAndScale) {
  node_->GetFader().SetGains(1, 0, 0);
  node_->FadeTo(0.2f);
  Steps(1); // not in the scene: the update list doesn't reach it
  EXPECT_FLOAT_EQ(node_->GetAlpha(), 0);
  scene_->AddNode(node_.get(), nullptr);
  Steps(1);
  EXPECT_FLOAT_EQ(node_->GetAlpha(), 0.2f) << "the target in one step";
  EXPECT_NEAR(Painted(), 204, 2);

  node_->SetAlphaScale(0);
  node_->SetAlpha(1);
  EXPECT_EQ(Painted(), 255) << "alpha scale 0 never darkens";

  // Below 0.05 the walk reserves no block, but the frame painter still draws.
  node_->SetAlphaScale(1);
  node_->SetAlpha(0.04f);
  EXPECT_NEAR(Painted(), 245, 2);
  scene_->Render();
  EXPECT_EQ(scene_->GetRenderBlockCount(), 0);
  node_->SetAlpha(0.05f);
  scene_->Render();
  EXPECT_EQ(scene_->GetRenderBlockCount(), 1);
}

TEST_F(ForegroundTest, DrawsNothingWithoutARenderer) {
  node_->SetAlpha(1);
  kzmGetDGlobal()->renderer = nullptr;
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  node_->Paint(nullptr);
  EXPECT_EQ(gltest::ReadPixel(32, 24)[0], 255);
}

} // namespace
