// Particle systems: the pool (spawn counts, reuse of the particle nearest its
// end), the rate limit, the step (floor, friction, gravity), the settings'
// clamps and influences, the fade and the softening against the scene's depth
// drawn by the shipped programs with pixels read back, and spawning from a
// physics thread while the main thread paints.
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/math/worldwind.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/tests/effecttest.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/nodes/worldparticleinfluence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using effecttest::SHADERS;
using Settings = std::vector<std::pair<std::string, std::string>>;

class ParticleTest : public effecttest::EffectTest {
protected:
  void SetUp() override {
    effecttest::EffectTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QRandomSeed(34);
    WriteImage("white.tga", 4, 4);
  }

  static void WriteImage(const char *name, int w, int h) {
    QBitMap bm(32, w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) std::memcpy(bm.GetPixelPointer(x, y), "\xff\xff\xff\xff", 4);
    ASSERT_TRUE(bm.WriteTGA(name, QBitMap::TGA_32));
  }

  // An emitter of the section "smoke" with these keys (suffixes) set.
  std::unique_ptr<WorldParticleEmitter> Make(const Settings &keys,
                                             const char *folder = SHADERS.c_str()) {
    info_.reset(); // writes its file: start each emitter from no file
    std::filesystem::remove(dir_.file("particles.ini"));
    info_ = std::make_unique<QInfo>(dir_.file("particles.ini").c_str(), QInfo::NO_WARN_MISSING);
    info_->SetString("smoke.texture", dir_.file("white.tga").c_str());
    for (const auto &[k, v] : keys) info_->SetString(("smoke" + k).c_str(), v.c_str());
    return std::make_unique<WorldParticleEmitter>(scene_.get(), info_.get(), "smoke", folder);
  }

  vtest::TempDir dir_{true};
  std::unique_ptr<QInfo> info_;
};

TEST_F(ParticleTest, SettingsClampThePool) {
  struct Case {
    const char *max;
    int pool;
  } cases[] = {{"0", 1}, {"-5", 1}, {"10", 10}, {"65535", 65535}, {"70000", 65535}};
  for (const Case &c : cases) {
    vtest::MessageCapture cap;
    auto e = Make({{".max", c.max}});
    EXPECT_EQ(e->GetMax(), c.pool) << c.max;
    EXPECT_EQ(cap.contains("No particle system should have over 64k particles."),
              c.pool == 65535 && std::strcmp(c.max, "65535"))
        << c.max;
  }
  auto e = Make({});
  EXPECT_EQ(e->GetMax(), 10);
  EXPECT_STREQ(e->GetName(), "smoke");
  EXPECT_STREQ(e->GetShader()->name.GetCString(), "smoke");
  EXPECT_TRUE(e->GetFlags() & WorldNode::PAINTS_ITSELF);
  EXPECT_TRUE(e->GetFlags() & WorldNode::WANTS_UPDATE);
  EXPECT_TRUE(e->TakesColor() && e->TakesVelocity()) << "the shipped program takes both";
  EXPECT_EQ(e->GetFadeMode(), WorldParticleEmitter::FADE_LINEAR);
  EXPECT_EQ(Make({{".alphafade", "none"}})->GetFadeMode(), WorldParticleEmitter::FADE_NONE);
  EXPECT_EQ(Make({{".alphafade", "Linear"}})->GetFadeMode(), WorldParticleEmitter::FADE_NONE);

  vtest::MessageCapture cap;
  info_->SetString("smoke.texture", "");
  WorldParticleEmitter stub(scene_.get(), info_.get(), "smoke", SHADERS.c_str());
  EXPECT_TRUE(
      cap.contains("WorldParticleEmitter:LoadSettings(); texture for 'smoke.texture' is empty"))
      << cap.all();
  EXPECT_NE(stub.GetTexture(), nullptr) << "the stub image";
}

TEST_F(ParticleTest, SpawnCounts) {
  struct Case {
    int count, perSpawn, live;
  } cases[] = {
      {-1, 1, 2}, // one spawn, one more than asked
      {-7, 1, 2},
      {1, 0, 1},
      {3, 2, 7},
      {0, 5, 1},
      {2, -1, 0},
      {40, 1, 20},                  // the pool holds 20
      {2147483647, 2147483647, 20}, // no spinning through the full pool
  };
  for (const Case &c : cases) {
    auto e = Make({{".max", "20"}, {".particles_per_spawn", std::to_string(c.perSpawn)}});
    e->Spawn({1, 2, 3}, nullptr, nullptr, c.count);
    EXPECT_EQ(e->GetLiveCount(), c.live) << c.count << " x " << c.perSpawn;
  }
}

TEST_F(ParticleTest, AFullPoolReusesTheParticleNearestItsEnd) {
  auto e = Make({{".max", "3"}, {".particles_per_spawn", "0"}, {".life", "2"}});
  const float scales[3] = {1, 0.25f, 0.25f}; // lives 2.0, 0.5, 0.5
  for (int i = 0; i < 3; i++) {
    e->lifeScale = scales[i];
    e->Spawn({float(i), 0, 0}, nullptr, nullptr, 1);
  }
  ASSERT_EQ(e->GetLiveCount(), 3);
  e->lifeScale = 1;
  e->Spawn({9, 0, 0}, nullptr, nullptr, 1);
  EXPECT_EQ(e->GetLiveCount(), 3);
  EXPECT_FLOAT_EQ(e->GetLiveParticle(0).position.x, 0);
  EXPECT_FLOAT_EQ(e->GetLiveParticle(1).position.x, 9) << "the first of the two shortest";
  EXPECT_FLOAT_EQ(e->GetLiveParticle(1).life, 2);
  EXPECT_FLOAT_EQ(e->GetLiveParticle(2).position.x, 2);

  // The pool's lists stay a partition of the slots through deaths and spawns.
  e->PostUpdate(0.6f); // the two at 0.5 die
  ASSERT_EQ(e->GetLiveCount(), 2);
  e->Spawn({5, 0, 0}, nullptr, nullptr, 1);
  std::vector<int> slots(e->GetLiveList(), e->GetLiveList() + 3);
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2}));
}

TEST_F(ParticleTest, SpawnRateLimit) {
  auto e = Make({{".max", "100"}, {".max_spawns_per_second", "10"}, {".particles_per_spawn", "0"}});
  e->Spawn({}, nullptr, nullptr, 1);
  EXPECT_EQ(e->GetLiveCount(), 1);
  e->PostUpdate(0.05f);
  e->Spawn({}, nullptr, nullptr, 1);
  EXPECT_EQ(e->GetLiveCount(), 1) << "0.05 s after the last accepted spawn";
  e->PostUpdate(0.06f);
  e->Spawn({}, nullptr, nullptr, 1);
  EXPECT_EQ(e->GetLiveCount(), 2) << "0.11 s";
  EXPECT_FLOAT_EQ(e->GetSpawnTimer(), 0);
  e->Spawn({}, nullptr, nullptr, 1);
  EXPECT_EQ(e->GetLiveCount(), 2) << "at once again";

  auto idle =
      Make({{".max", "100"}, {".max_spawns_per_second", "10"}, {".particles_per_spawn", "0"}});
  idle->Spawn({}, nullptr, nullptr, 1);
  idle->PostUpdate(6); // past its life: none left
  ASSERT_EQ(idle->GetLiveCount(), 0);
  idle->Spawn({}, nullptr, nullptr, 1);
  idle->Spawn({}, nullptr, nullptr, 1);
  EXPECT_EQ(idle->GetLiveCount(), 1) << "the first is accepted with none alive, the second limited";
}

TEST_F(ParticleTest, ParticlesDieBelowTheFloorAndAtTheEndOfLife) {
  auto e = Make({{".particles_per_spawn", "0"}, {".size", "1"}, {".life", "1"}});
  e->floor = 0;
  e->Spawn({0, 0.4f, 0}, nullptr, nullptr, 1); // 0.4 + 0.5 above the floor
  e->floor = 1;
  e->Spawn({0, 0.4f, 0}, nullptr, nullptr, 1);
  e->PostUpdate(0.001f);
  ASSERT_EQ(e->GetLiveCount(), 1);
  EXPECT_FLOAT_EQ(e->GetLiveParticle(0).floor, 0);
  e->PostUpdate(0.5f);
  EXPECT_EQ(e->GetLiveCount(), 1);
  e->PostUpdate(0.499f);
  EXPECT_EQ(e->GetLiveCount(), 0) << "life 1 used up";

  // Hidden emitters freeze; a step of 0 does nothing.
  e->Spawn({0, 5, 0}, nullptr, nullptr, 1);
  e->Hide();
  e->PostUpdate(2);
  EXPECT_EQ(e->GetLiveCount(), 1);
  e->Show();
  e->PostUpdate(0);
  EXPECT_FLOAT_EQ(e->GetLiveParticle(0).life, 1);
}

TEST_F(ParticleTest, AirFriction) {
  auto e = Make({{".particles_per_spawn", "0"},
                 {".startvelocity", "10 0 -5"},
                 {".influences.airfriction", "2"}});
  ASSERT_EQ(e->GetInfluenceCount(), 1);
  e->Spawn({}, nullptr, nullptr, 1);
  e->PostUpdate(0.01f);
  const WorldParticle &p = e->GetLiveParticle(0);
  EXPECT_FLOAT_EQ(p.velocity.x, 9.8f);
  EXPECT_FLOAT_EQ(p.velocity.z, -4.9f);
  EXPECT_FLOAT_EQ(p.position.x, 0.098f) << "moved with the slowed velocity";
  e->PostUpdate(0.01f);
  EXPECT_FLOAT_EQ(p.velocity.x, 9.604f);

  auto slow = Make({{".particles_per_spawn", "0"},
                    {".startvelocity", "0.0005 0 0.0009"},
                    {".influences.airfriction", "2"}});
  slow->Spawn({}, nullptr, nullptr, 1);
  slow->PostUpdate(0.01f);
  const DVector3 &v = slow->GetLiveParticle(0).velocity;
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.z, 0);
}

TEST_F(ParticleTest, GravityIsSetNotAdded) {
  auto e = Make({{".particles_per_spawn", "0"}, {".influences.gravity", "2"}, {".life", "50"}});
  e->Spawn({0, 100, 0}, nullptr, nullptr, 1);
  e->PostUpdate(0.1f);
  e->PostUpdate(0.1f);
  const WorldParticle &p = e->GetLiveParticle(0);
  EXPECT_FLOAT_EQ(p.acceleration.y, -19.62f);
  EXPECT_FLOAT_EQ(p.acceleration.x, 0);
  EXPECT_NEAR(p.velocity.y, -3.924f, 1e-5);
  EXPECT_NEAR(p.position.y, 100 - 0.1962f - 0.3924f, 1e-4);

  auto none = Make({{".particles_per_spawn", "0"}, {".influences.gravity", "0"}});
  EXPECT_EQ(none->GetInfluenceCount(), 0) << "a factor of 0 is refused";
  none->Spawn({0, 100, 0}, nullptr, nullptr, 1);
  none->PostUpdate(0.1f);
  EXPECT_EQ(none->GetLiveParticle(0).velocity.y, 0);
}

TEST_F(ParticleTest, InfluencesFromTheSettings) {
  vtest::MessageCapture cap;
  auto e = Make({{".influences.gravity", "1"},
                 {".influences.wind", "0.5"},
                 {".influences.airfriction", "1"},
                 {".influences.turbulence", "1"}});
  ASSERT_EQ(e->GetInfluenceCount(), 3) << "turbulence is ignored";
  EXPECT_NE(dynamic_cast<AirFrictionInfluence *>(e->GetInfluence(0)), nullptr);
  EXPECT_NE(dynamic_cast<WindInfluence *>(e->GetInfluence(1)), nullptr);
  EXPECT_NE(dynamic_cast<GravityInfluence *>(e->GetInfluence(2)), nullptr);
  EXPECT_FLOAT_EQ(e->GetInfluence(1)->GetFactor(), 0.5f);
  e->Reload(info_.get(), SHADERS.c_str());
  e->Reload(info_.get(), SHADERS.c_str());
  EXPECT_EQ(e->GetInfluenceCount(), 3) << "reloading replaces them";
  info_->SetFloat("smoke.influences.magnetism", 1);
  e->AddInfluence(info_.get(), "smoke", "magnetism");
  EXPECT_EQ(e->GetInfluenceCount(), 3);
  EXPECT_TRUE(
      cap.contains("WorldParticleEmitter:AddInfluence(magnetism) is unknown type of influence"));
  EXPECT_THROW(GravityInfluence(0), ZeroInfluenceException);

  // The wind pushes by factor x dt x power along its direction.
  auto w = Make({{".particles_per_spawn", "0"}, {".influences.wind", "0.5"}});
  w->Spawn({0, 10, 0}, nullptr, nullptr, 1);
  w->PostUpdate(0.1f);
  EXPECT_FLOAT_EQ(w->GetLiveParticle(0).position.x, 0) << "no wind registered";
  WorldWind wind({0, 0, 1}, 0, 0, 4, 0, 0);
  WorldSetCurrentWind(&wind);
  w->PostUpdate(0.1f);
  WorldSetCurrentWind(nullptr);
  EXPECT_FLOAT_EQ(w->GetLiveParticle(0).position.z, 0.2f);
}

TEST_F(ParticleTest, WhatASpawnGivesEachParticle) {
  WriteImage("wide.tga", 64, 32);
  auto e = Make({{".particles_per_spawn", "0"},
                 {".texture", dir_.file("wide.tga")},
                 {".size", "2"},
                 {".growth", "0.5"},
                 {".startvelocity", "1 0 0"},
                 {".life", "5"}});
  e->orientation.SetRotationY(float(M_PI) / 2);
  e->orientation.AddTranslation({0, 3, 0});
  e->lifeScale = 0.7f;
  const DVector3 carVelocity(0, 0, 10), red(1, 0, 0);
  e->Spawn({1, 2, 3}, &red, &carVelocity, 1);
  const WorldParticle &p = e->GetLiveParticle(0);
  EXPECT_FLOAT_EQ(p.size.x, 2);
  EXPECT_FLOAT_EQ(p.size.y, 1) << "the image's proportions";
  EXPECT_FLOAT_EQ(p.size.z, 2);
  DVector3 turned;
  e->orientation.TransformPoint({1, 0, 0}, turned);
  EXPECT_NEAR(p.velocity.x, turned.x, 1e-6);
  EXPECT_NEAR(p.velocity.y, 3, 1e-6) << "a point: the translation counts";
  EXPECT_NEAR(p.velocity.z, turned.z + 10, 1e-6);
  EXPECT_FLOAT_EQ(p.life, 3.5f);
  EXPECT_FLOAT_EQ(p.lifeSpan, 5) << "the setting's life when longer";
  EXPECT_FLOAT_EQ(p.color[0], 1);
  EXPECT_FLOAT_EQ(p.color[1], 0);
  EXPECT_FLOAT_EQ(p.color[3], 1);
  e->PostUpdate(0.5f);
  EXPECT_FLOAT_EQ(p.size.x, 2.25f);
  EXPECT_FLOAT_EQ(p.size.y, 1.25f);

  // With spreads every value stays within the setting plus or minus its spread.
  auto s = Make({{".max", "500"},
                 {".particles_per_spawn", "499"},
                 {".life", "5"},
                 {".life_var", "2"},
                 {".size", "1"},
                 {".size_var", "0.5"},
                 {".startvelocity_var", "1 2 3"}});
  s->Spawn({}, nullptr, nullptr, 1);
  ASSERT_EQ(s->GetLiveCount(), 500);
  float lowest = 9, highest = -9;
  for (int i = 0; i < 500; i++) {
    const WorldParticle &q = s->GetLiveParticle(i);
    EXPECT_FLOAT_EQ(q.life, s->GetLiveParticle(0).life) << "one life a spawn";
    EXPECT_TRUE(q.size.x >= 0.5f && q.size.x <= 1.5f) << q.size.x;
    EXPECT_TRUE(std::fabs(q.velocity.y) <= 2 && std::fabs(q.velocity.z) <= 3);
    lowest = std::min(lowest, q.velocity.z), highest = std::max(highest, q.velocity.z);
  }
  EXPECT_LT(lowest, -2.5f) << "spread both ways";
  EXPECT_GT(highest, 2.5f);
  const WorldParticle &first = s->GetLiveParticle(0);
  EXPECT_TRUE(first.life >= 3 && first.life <= 7);
  EXPECT_FLOAT_EQ(first.lifeSpan, std::max(first.life, 5.0f));
}

class ParticlePixelTest : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    DCamera *c = scene_->GetCamera();
    c->from.Set(0, 0, 10);
    c->to.Set(0, 0, 0);
  }
  // A frame over black, its depth that of a wall `behind` units behind the
  // plane z = 0 (0: nothing but the far plane).
  void Frame(float behind = 0) {
    const DCamera *c = scene_->GetCamera();
    double z = 10 + double(behind), n = c->nearZ, f = c->farZ;
    glClearDepth(behind > 0 ? f * (z - n) / ((f - n) * z) : 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
    scene_->Render();
  }
  int Lit() {
    int lit = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) lit += gltest::ReadPixel(x, y)[1] > 0;
    return lit;
  }
  const std::string &folder_ = SHADERS; // the shipped programs
};

// The drawing tests run twice: into the window and with the scene rendered
// into a target, where the shipped fragment program reads its depth.
class ParticleDrawTest : public ParticlePixelTest, public testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    ParticlePixelTest::SetUp();
    if (IsSkipped() || HasFatalFailure() || !GetParam()) return;
    target_ = std::make_unique<DFBOTexture>(64, 48);
    ASSERT_TRUE(target_->Create());
    QGLContext::GetCurrent()->BindFBO(target_.get(), 0);
  }
  void TearDown() override {
    // Drawing and reading back left no GL error for a later check to blame
    // on whatever it guards.
    if (!IsSkipped() && QGLContext::GetCurrent()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    if (target_) QGLContext::GetCurrent()->BindFBO(nullptr, 0);
    target_.reset();
    ParticlePixelTest::TearDown();
  }
  std::unique_ptr<DFBOTexture> target_;
};

INSTANTIATE_TEST_SUITE_P(WindowAndTarget, ParticleDrawTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) {
                           return i.param ? "Target" : "Window";
                         });

TEST_P(ParticleDrawTest, AParticleShowsWhereItIs) {
  auto e = Make({{".particles_per_spawn", "0"}, {".size", "2"}, {".alphafade", "none"}},
                folder_.c_str());
  scene_->AddNode(e.get(), nullptr);
  Frame();
  EXPECT_EQ(Lit(), 0) << "no particle, nothing";
  const DVector3 green(0, 1, 0);
  e->Spawn({0, 0, 0}, &green, nullptr, 1);
  Frame();
  EXPECT_EQ(e->GetPaintedCount(), 1);
  gltest::Pixel centre = gltest::ReadPixel(32, 24);
  EXPECT_EQ(centre[0], 0);
  EXPECT_GT(centre[1], 250) << "its colour";
  EXPECT_EQ(gltest::ReadPixel(2, 2)[1], 0) << "only around it";
  int lit = Lit();
  EXPECT_GT(lit, 4);

  // Moved to the right of the view: the lit pixels follow it.
  e->Reload(info_.get(), folder_.c_str());
  e->Spawn({2.5f, 0, 0}, &green, nullptr, 1);
  Frame();
  EXPECT_EQ(gltest::ReadPixel(32, 24)[1], 0);
  int right = 0, left = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) (x < 32 ? left : right) += gltest::ReadPixel(x, y)[1] > 0;
  EXPECT_EQ(left, 0);
  EXPECT_GE(right, lit) << "the whole quad, a little larger off the axis";
}

TEST_P(ParticleDrawTest, LinearFade) {
  struct Case {
    const char *fade, *maxAlpha;
    float lifeScale;
    int green; // of 255 over black
  } cases[] = {
      {"linear", "1", 0.7f, 178}, // life 3.5 of 5
      {"linear", "0.5", 0.7f, 89}, {"linear", "1", 1, 255},
      {"none", "0.5", 0.7f, 128},  {"linear", "0", 1, 0}, // not drawn at all
  };
  for (const Case &c : cases) {
    auto e = Make({{".particles_per_spawn", "0"},
                   {".size", "4"},
                   {".life", "5"},
                   {".alphafade", c.fade},
                   {".max_alpha", c.maxAlpha}},
                  folder_.c_str());
    scene_->AddNode(e.get(), nullptr);
    e->lifeScale = c.lifeScale;
    e->Spawn({0, 0, 0}, nullptr, nullptr, 1);
    Frame();
    EXPECT_NEAR(gltest::ReadPixel(32, 24)[1], c.green, 2)
        << c.fade << " " << c.maxAlpha << " " << c.lifeScale;
    EXPECT_EQ(e->GetPaintedCount(), c.green > 0 ? 1 : 0);
    // Half the life later, half the alpha in linear mode.
    if (std::strcmp(c.fade, "linear") == 0 && c.green > 0) {
      scene_->PostUpdate(5 * c.lifeScale / 2);
      Frame();
      EXPECT_NEAR(gltest::ReadPixel(32, 24)[1], c.green / 2, 2) << c.maxAlpha;
    }
  }
}

// Rendered into a target, a particle softens against the scene's depth (a
// wall just behind it shows through); drawn to the window there is no depth
// map, and it is drawn whole, also right after a frame into a target.
TEST_F(ParticlePixelTest, SoftAgainstTheScenesDepthOnlyInATarget) {
  auto e = Make({{".particles_per_spawn", "0"}, {".size", "4"}, {".alphafade", "none"}},
                folder_.c_str());
  scene_->AddNode(e.get(), nullptr);
  const DVector3 green(0, 1, 0);
  e->Spawn({0, 0, 0}, &green, nullptr, 1);
  DFBOTexture target(64, 48);
  ASSERT_TRUE(target.Create());
  QGLContext *gl = QGLContext::GetCurrent();
  struct Case {
    bool intoTarget;
    float behind;
    int green;
  } cases[] = {
      {true, 0, 255},                         // nothing behind it
      {true, 0.5f, 128},                      // fades over its last unit in front of the scene
      {true, 0.25f, 64}, {false, 0.25f, 255}, // the target's map from the last frame is not read
      {false, 0, 255},   {true, 0.5f, 128},
  };
  for (const Case &c : cases) {
    gl->BindFBO(c.intoTarget ? &target : nullptr, 0);
    Frame(c.behind);
    EXPECT_NEAR(gltest::ReadPixel(32, 24)[1], c.green, 3) << c.intoTarget << " " << c.behind;
  }
  gl->BindFBO(nullptr, 0);
}

// Wheels spawn smoke on the physics thread, which also steps the particles,
// while the main thread paints frames. The spawning goes on until a frame
// has drawn some of its particles, however the two threads are scheduled:
// the physics thread may start only after the first frames, and finish all
// its spawns while the main thread waits between two.
TEST_P(ParticleDrawTest, SpawningFromAPhysicsThreadWhilePainting) {
  auto e = Make({{".max", "2000"},
                 {".particles_per_spawn", "3"},
                 {".size", "0.3"},
                 {".life", "0.2"},
                 {".startvelocity_var", "1 1 1"},
                 {".influences.gravity", "1"},
                 {".influences.airfriction", "1"}},
                folder_.c_str());
  scene_->AddNode(e.get(), nullptr);
  std::atomic<bool> done{false}, drawnWhileSpawning{false};
  std::thread physics([&] {
    // The bound only ends the spawning when no frame ever draws.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool drawn = false;
    for (int i = 0; i < 2000 || (!drawn && std::chrono::steady_clock::now() < giveUp); i++) {
      e->lifeScale = float(i % 10) / 10;
      e->floor = -1;
      e->Spawn({float(i % 7) - 3, 0, 0}, nullptr, nullptr, -1);
      if (i % 10 == 0) {
        scene_->PostUpdate(0.01f);
        std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
        drawn = e->GetPaintedCount() > 0;
      }
    }
    drawnWhileSpawning = drawn;
    done = true;
  });
  while (!done) {
    Frame();
    // A display paces the frames; the physics thread gets the lock between.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  physics.join();
  EXPECT_TRUE(drawnWhileSpawning) << "no frame drew a particle while they were spawned";
  // A frame after the last spawns shows the particles they left.
  Frame();
  EXPECT_GT(e->GetLiveCount(), 0);
  EXPECT_GT(Lit(), 0);
}

} // namespace
