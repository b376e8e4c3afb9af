// Billboards, single polygons and groups, drawn with pixels read back.
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dbitmaptexture.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/tests/effecttest.h"
#include "world/nodes/worldbillboardnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class BillboardTest : public effecttest::EffectTest {
protected:
  void SetUp() override {
    effecttest::EffectTest::SetUp();
    // The billboard's programs live in a fixed folder under the working one.
    std::filesystem::create_directories("data/renderer");
    std::filesystem::create_directory_symlink(effecttest::SHADERS, "data/renderer/shaders");
  }
  gltest::Pixel Frame(float grey) {
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
    return gltest::ReadPixel(32, 24);
  }
  vtest::TempDir dir_{true};
};

TEST_F(BillboardTest, GrowthWithDistanceIsClamped) {
  struct Case {
    float distance, fov, k;
  } cases[] = {{30, 50, 3}, {5, 50, 1}, {100, 50, 5}, {30, 100, 5}, {20, 25, 1}};
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(WorldBillBoardNode::GrowFactor(c.distance, c.fov), c.k)
        << c.distance << " " << c.fov;
}

TEST_F(BillboardTest, GroupsSkipTheirChildrenWhileHidden) {
  WorldGroupNode g(scene_.get(), "g");
  WorldTraversal t;
  EXPECT_EQ(g.Enter(&t), 0);
  g.Hide();
  EXPECT_EQ(g.Enter(&t), 1);
}

TEST_F(BillboardTest, BillboardFacesTheCameraAndGrows) {
  QBitMap bm(32, 4, 4); // white, opaque
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) std::memcpy(bm.GetPixelPointer(x, y), "\xff\xff\xff\xff", 4);
  auto *t = new DBitMapTexture(&bm);
  {
    WorldBillBoardNode node(scene_.get(), "carNameBB");
    scene_->AddNode(&node, nullptr);
    DCamera *c = scene_->GetCamera();
    c->from.Set(0, 0, 5);
    c->to.Set(0, 0, 0);
    EXPECT_EQ(Frame(0)[0], 0) << "no texture, nothing drawn";
    node.SetTexture(t);
    node.SetSize(0.2f, 0.2f);
    node.alpha = 0.5f;
    EXPECT_NEAR(Frame(0)[0], 128, 3);
    EXPECT_EQ(gltest::ReadPixel(32, 40)[0], 0) << "a small quad at 5 m";
    // From the side it still faces the camera.
    c->from.Set(5, 0, 0);
    EXPECT_NEAR(Frame(0)[0], 128, 3);
    // Growing: from 30 m it is three times as large (and raised a little).
    node.options = WorldBillBoardNode::GROW;
    node.SetSize(1, 1);
    c->from.Set(0, 0, 30);
    int rows = 0;
    Frame(0);
    for (int y = 0; y < 48; y++) rows += gltest::ReadPixel(32, y)[0] > 0;
    // 2 x 3 = 6 units at 30 m with fov 50: 48 x 6 / (2 x 30 x tan 25) rows
    // (without growth it would be a third of that).
    EXPECT_NEAR(rows, 48 * 6 / (2 * 30 * std::tan(25 * M_PI / 180)), 1.5);
  }
  if (t->Detach()) delete t;
}

TEST_F(BillboardTest, SinglePolygonDarkensItsQuad) {
  WorldSinglePolyNode node(scene_.get(), "simpleShadow");
  scene_->AddNode(&node, nullptr);
  DCamera *c = scene_->GetCamera();
  c->from.Set(0, 4, 4);
  c->to.Set(0, 0, 0);
  const float corners[12] = {-1, 0, 1, 1, 0, 1, 1, 0, -1, -1, 0, -1};
  node.SetCorners(corners);
  EXPECT_NEAR(Frame(1)[0], 77, 3) << "black at alpha 0.7 over white";
  EXPECT_EQ(gltest::ReadPixel(2, 24)[0], 255);
  const float none[12] = {};
  node.SetCorners(none);
  EXPECT_EQ(Frame(1)[0], 255) << "all-zero corners draw nothing";
}

} // namespace
