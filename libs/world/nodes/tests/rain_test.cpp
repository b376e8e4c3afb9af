// Rain and snow: the boxes the amount turns on, their wrap, the speed fade,
// the settings' clamp, and particles drawn with pixels read back.
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dbitmaptexture.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/tests/effecttest.h"
#include "world/nodes/worldrainnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using effecttest::SHADERS;

// Builds rain nodes from settings put together in code and measures what they draw by counting lit
// pixels. Tests of the pure arithmetic call the node's static functions, while the drawing tests
// add the node to the fixture's scene and render it.
class RainTest : public effecttest::EffectTest {
protected:
  std::unique_ptr<WorldRainNode> Make(int method, int particles) {
    QInfo info(dir_.file("r.ini").c_str(), QInfo::NO_WARN_MISSING);
    // Method 0 gives streaks and 1 gives particles. Both values have to be in info before
    // LoadSettings reads them.
    info.SetInt("renderer.rain.method", method);
    info.SetInt("renderer.rain.particles_per_box", particles);
    auto n = std::make_unique<WorldRainNode>(scene_.get(), "rain");
    n->LoadSettings(&info, "renderer.rain", SHADERS.c_str());
    return n;
  }
  // Pixels of a black frame that the rain lit.
  int Lit() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
    int lit = 0;
    // Walks the whole 64 by 48 window. Any red above 0 counts, so faintly blended particles are
    // included.
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) lit += gltest::ReadPixel(x, y)[0] > 0;
    return lit;
  }

  vtest::TempDir dir_{true};
};

TEST_F(RainTest, TheAmountTurnsOnBoxes) {
  // The amount is spread over 20 boxes and a started box is faded by its fraction: 0.52 * 20 =
  // 10.4 gives 11 boxes, the last at alpha 0.4. 0.0004 * 20 = 0.008 is too little to start one,
  // and amounts above 1 stay at 20.
  struct Case {
    float amount;
    int count;
    float lastAlpha;
  } cases[] = {
      {0, 0, 1}, {0.0004f, 0, 1}, {0.5f, 10, 1}, {0.52f, 11, 0.4f}, {1, 20, 1}, {1.5f, 20, 1},
  };
  for (const Case &c : cases) {
    WorldRainNode::ActiveBoxes a = WorldRainNode::GetActiveBoxes(c.amount);
    EXPECT_EQ(a.count, c.count) << c.amount;
    EXPECT_NEAR(a.lastAlpha, c.lastAlpha, 1e-4) << c.amount;
  }
}

TEST_F(RainTest, ActiveBoxesFallAndWrap) {
  auto n = Make(0, 100);
  n->SetMethod(WorldRainNode::PARTICLES);
  n->SetSnow(0.05f); // one box, falling at 1.2 units a second
  n->Box(0).y = 19.99f;
  n->Box(1).y = 5;
  // The fall adds to y: 19.99 + 1.2 * 0.1 = 20.11, which wraps to 0.11. The remainder is kept
  // rather than reset to 0.
  n->Update(0.1f);
  EXPECT_NEAR(n->GetBox(0).y, 0.11f, 1e-4) << "past 20 it goes on from just above 0";
  EXPECT_FLOAT_EQ(n->GetBox(1).y, 5) << "only the active boxes move";
  n->SetMethod(WorldRainNode::STREAKS);
  n->Update(0.1f);
  EXPECT_NEAR(n->GetBox(0).y, 0.11f, 1e-4) << "streaks move no boxes";

  n->SetRain(0.3f);
  EXPECT_EQ(n->GetType(), WorldRainNode::RAIN);
  EXPECT_FLOAT_EQ(n->GetVelocity().y, 6.5f);
  EXPECT_FLOAT_EQ(n->GetSizeY(), 0.25f);
  EXPECT_FLOAT_EQ(n->GetAlphaBase(), 0.1f);
  n->SetSnow(0.3f);
  EXPECT_FLOAT_EQ(n->GetAlphaBase(), 0.2f);
  EXPECT_FLOAT_EQ(n->GetSizeX(), 0.05f);
}

TEST_F(RainTest, SpeedFade) {
  // No fade up to 1/6 of a unit moved, then 1.5 per unit beyond that, capped at 0.5: for 0.3 it is
  // (0.3 - 0.1667) * 1.5 = 0.2.
  struct Case {
    float moved, k;
  } cases[] = {{0, 0}, {0.1f, 0}, {10.0f / 60, 0}, {0.3f, 0.2f}, {0.5f, 0.5f}, {1, 0.5f}};
  for (const Case &c : cases) EXPECT_NEAR(WorldRainNode::SpeedFade(c.moved), c.k, 1e-5) << c.moved;
}

TEST_F(RainTest, SettingsClampAndMakeBuffers) {
  // Has to exist before Make, since the clamp message is given while the settings load.
  vtest::MessageCapture cap;
  auto n = Make(1, 20000);
  EXPECT_TRUE(cap.contains(
      "WorldRainNode: renderer.rain.particles_per_box is 20000, max is 10900; clamping"))
      << cap.all();
  EXPECT_EQ(n->GetParticlesPerBox(), 10900);
  EXPECT_TRUE(n->HasBuffers());
  for (int i = 0; i < 20; i++) {
    const WorldRainNode::RainBox &b = n->GetBox(i);
    // The ranges are half open, as 20 is already the point where a box wraps to 0.
    EXPECT_TRUE(b.x >= 0 && b.x < 20 && b.y >= 0 && b.y < 20 && b.z >= 0 && b.z < 20) << i;
    EXPECT_TRUE(b.speed >= 0.75f && b.speed < 1.25f) << i;
  }
  EXPECT_FALSE(Make(0, 100)->HasBuffers()) << "streaks need no particles";
  // Counts below 1 are raised to 1, so the particle method still gets buffers.
  for (int below : {0, -3}) {
    auto one = Make(1, below);
    EXPECT_EQ(one->GetParticlesPerBox(), 1) << below;
    EXPECT_TRUE(one->HasBuffers()) << below;
  }

  // A null texture takes up a slot too. The limit is five, so the extra call is refused with a
  // message and the count stays at 5.
  for (int i = 0; i < 5; i++) n->AddTexture(nullptr);
  n->AddTexture(nullptr);
  EXPECT_TRUE(cap.contains("WorldRainNode:AddTexture(); out of textures"));
  EXPECT_EQ(n->GetTextureCount(), 5);
}

TEST_F(RainTest, SnowFillsMoreOfTheViewWithMoreBoxes) {
  std::filesystem::create_directories("data/images");
  {
    QBitMap bm(32, 4, 4); // white, opaque
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) std::memcpy(bm.GetPixelPointer(x, y), "\xff\xff\xff\xff", 4);
    ASSERT_TRUE(bm.WriteTGA("data/images/snowflake.tga", QBitMap::TGA_32));
  }
  auto n = Make(1, 10900);
  // The scene gets a plain pointer; the unique_ptr still deletes the node when the test body ends.
  scene_->AddNode(n.get(), nullptr);
  DCamera *c = scene_->GetCamera();
  c->from.Set(0, 0, 0);
  c->to.Set(0, 0, -1);

  n->SetSnow(0);
  EXPECT_EQ(Lit(), 0);
  EXPECT_EQ(scene_->GetRenderBlockCount(), 0) << "amount 0 reserves nothing";
  n->SetSnow(0.05f);
  Lit(); // the streak's far end follows last paint's view
  int one = Lit();
  n->SetSnow(1);
  int all = Lit();
  // Checked on its own because with one at 0 a single lit pixel would satisfy the ratio below.
  EXPECT_GT(one, 0);
  // Twenty boxes against one, but only a factor of three is asked for, since particles can cover
  // the same pixels.
  EXPECT_GT(all, one * 3) << one << " vs " << all;
  n->SetRain(1);
  EXPECT_GT(Lit(), 0);
}

// The streak layers: three quads of the first texture just in front of the
// camera, covering the view, faded by the amount.
TEST_F(RainTest, StreakLayersCoverTheView) {
  auto n = Make(0, 100);
  scene_->AddNode(n.get(), nullptr);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene_->Render();
  EXPECT_EQ(gltest::ReadPixel(32, 24)[0], 0) << "no texture, no streaks";

  QBitMap bm(32, 4, 4); // white, opaque
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) std::memcpy(bm.GetPixelPointer(x, y), "\xff\xff\xff\xff", 4);
  auto *t = new DBitMapTexture(&bm);
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  n->AddTexture(t);
  n->SetRain(0.5f);
  // The black clear colour set earlier still holds, so all brightness read back comes from the
  // layers.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene_->Render();
  // Three layers at alpha 0.5 over black: 1 - 0.5^3 of white.
  EXPECT_NEAR(gltest::ReadPixel(32, 24)[0], 223, 3);
  // A pixel near the corner has the same value as the centre, which shows that all three layers
  // reach that far.
  EXPECT_NEAR(gltest::ReadPixel(2, 2)[0], 223, 3);
  // The node goes first, while the texture it was given still exists. The test then gives up its
  // own hold and deletes the texture only if Detach returns true.
  n.reset();
  if (t->Detach()) delete t;
}

} // namespace
