// Shadow-map profiles from settings, the tile layout, the split cameras'
// texel snapping, and depth rendered into the map's tiles.
#include "rendertest.h"

#include "kzm/gl/dfbotexture.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldshadowmapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace rtest;

namespace {

// Builds WorldShadowMapper objects from small settings files and checks their profiles, split
// cameras and rendered depth. Each test passes the body of one settings section to the loader and
// gets back a mapper tied to the fixture's scene and renderer. Tests that look at cameras or depth
// put the light direction into the scene's environment and call SetCamera before they update the
// splits or render.
class ShadowTest : public RenderTest {
protected:
  // The stream is a temporary, so the file is flushed and closed before QInfo opens it. A second
  // call overwrites s.ini, while a mapper from an earlier call stays usable.
  std::unique_ptr<WorldShadowMapper> Load(const std::string &body) {
    std::ofstream(dir_.file("s.ini")) << "sm\n{\nenable=1\n" << body << "\n}\n";
    QInfo info(dir_.file("s.ini").c_str());
    auto m = std::make_unique<WorldShadowMapper>(scene_.get(), renderer_);
    m->LoadSettings(&info, "sm", SHADERS.c_str());
    return m;
  }
  vtest::TempDir dir_;
};

TEST_F(ShadowTest, ProfileTableAndTiles) {
  auto m = Load(
      "profile0\n{\nsplits=7\nmapsize=64\n}\n"
      "profile1\n{\nsplits=3\nmapsize=32\nsplitrenderjump0=0\nsplitrenderjump1=-5\n"
      "splitrenderoffset1=-3\nsplitrenderoffset2=1\nsplitdist2=40\n}\n"
      "profile2\n{\nsplits=2\nsplitrenderjump0=0\nsplitrenderjump1=0\nsplitrenderjump2=4\n}\n");
  ASSERT_EQ(m->GetProfileCount(), 3);
  WorldShadowMapProfile *a = m->GetProfile(0), *b = m->GetProfile(1), *c = m->GetProfile(2);
  EXPECT_STREQ(b->name.GetCString(), "<empty_profile>");
  // Unnamed profiles share this placeholder, and the search returns the first match, though
  // profile 1 carries the name too.
  EXPECT_EQ(m->FindProfile("<empty_profile>"), 0);
  EXPECT_EQ(m->FindProfile("far"), -1);
  EXPECT_EQ(m->GetCurrentProfile(), a) << "the first loaded becomes current";
  EXPECT_EQ(a->splits, 1);
  ASSERT_NE(a->map, nullptr);
  EXPECT_EQ(a->map->GetWidth(), 64);
  EXPECT_EQ(a->map->GetHeight(), 64);
  // Three splits of 32 texels take a 2 by 2 layout, 64 each way, with one tile spare. Two splits
  // at the default 1024 lie side by side, 2048 by 1024.
  EXPECT_EQ(b->splits, 3);
  EXPECT_EQ(b->map->GetWidth(), 64);
  EXPECT_EQ(b->map->GetHeight(), 64);
  EXPECT_EQ(c->map->GetWidth(), 2048);
  EXPECT_EQ(c->map->GetHeight(), 1024);
  EXPECT_NE(b->map->GetDepthTexture(), 0u);
  EXPECT_EQ(b->map->GetColorTexture(0), 0u) << "depth only";
  const int tiles[4][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(b->TileX(k), tiles[k][0]) << k;
    EXPECT_EQ(b->TileY(k), tiles[k][1]) << k;
  }
  // A period is the jump plus one: jump 0 gives 1, -5 counts as 0 and also gives 1, and split 2,
  // with no jump set, gets 2. The negative offset -3 becomes 0 as well.
  EXPECT_EQ(b->renderPeriods[0], 1);
  EXPECT_EQ(b->renderPeriods[1], 1);
  EXPECT_EQ(b->renderPeriods[2], 2);
  EXPECT_EQ(b->renderOffsets[1], 0);
  EXPECT_EQ(b->renderOffsets[2], 1);
  EXPECT_TRUE(b->flags & WorldShadowMapProfile::PARTIAL_REFRESH);
  EXPECT_FALSE(c->flags & WorldShadowMapProfile::PARTIAL_REFRESH) << "split 2 is not used";
  EXPECT_FLOAT_EQ(b->splitDistances[0], 0);
  EXPECT_FLOAT_EQ(b->splitDistances[2], 40);
  EXPECT_FLOAT_EQ(b->splitDistances[3], 30);
  // The angle is that of a width of 40 seen from 10000 away, about 0.23 degrees, which makes the
  // projection nearly parallel.
  EXPECT_NEAR(b->splitFovs[2], std::atan2(40.0f, 10000.0f) * 57.29578f, 1e-5f);
  EXPECT_FLOAT_EQ(b->splitCameras[2].nearZ, 9700);
  EXPECT_FLOAT_EQ(b->splitCameras[2].farZ, 10200);
  // Refresh rule: the first frame renders every split, then by period and offset.
  b->frameCounter = 0;
  EXPECT_TRUE(b->IsDue(2));
  b->frameCounter = 1;
  EXPECT_TRUE(b->IsDue(2)) << "(1 + 1) mod 2";
  EXPECT_TRUE(b->IsDue(0));
  b->frameCounter = 2;
  // (2 + 1) mod 2 is 1, so split 2 waits. Counter 0 also leaves 1, and only the first-frame rule
  // made it due.
  EXPECT_FALSE(b->IsDue(2));

  vtest::MessageCapture cap;
  m->EnableProfile(5);
  EXPECT_TRUE(cap.contains("WorldShadowMapper::EnableProfile: Profile 5 does not exist."));
  EXPECT_EQ(m->GetCurrentProfile(), a);
  // The counter stood at 2; switching puts it back to 0, so the first-frame rule applies again and
  // every split is due.
  m->EnableProfile(1);
  EXPECT_EQ(m->GetCurrentProfile(), b);
  EXPECT_EQ(b->frameCounter, 0);
}

TEST_F(ShadowTest, ProfileLimitsAndReload) {
  std::string body;
  for (int i = 0; i < 22; i++) body += "profile" + std::to_string(i) + "\n{\nmapsize=16\n}\n";
  vtest::MessageCapture cap;
  auto m = Load(body);
  EXPECT_EQ(m->GetProfileCount(), 20);
  EXPECT_TRUE(cap.contains("Maximum number of profiles reached (20), skipping profiles."));
  cap.clear();
  auto none = Load("");
  EXPECT_TRUE(
      cap.contains("WorldShadowMapper::LoadProfiles: No CSM profiles defined. Disabling CSM."));
  EXPECT_FALSE(none->GetFlags() & WorldShadowMapper::ENABLED);
  // Having a camera must not be enough to render: with no profile there is no map to draw into.
  none->SetCamera(scene_->GetCamera());
  none->Render(); // does nothing
  // Regenerating a profile's map replaces (and frees) the previous one; the
  // leak check of the test run sees the old one go.
  WorldShadowMapProfile *p = m->GetProfile(0);
  m->GenerateBufferObjects(0);
  EXPECT_EQ(p->map->GetWidth(), 16);
}

TEST_F(ShadowTest, LightAnglesAndTexelSnapping) {
  float down[3] = {0, -1, 0}, h, e;
  WorldShadowMapper::LightAngles(down, h, e);
  EXPECT_NEAR(e, -M_PI / 2, 1e-6);
  EXPECT_NEAR(h, 2 * M_PI, 1e-6);

  auto m = Load("profile0\n{\nsplits=1\nmapsize=1024\nsplitdist0=40\n}\n");
  float dir[3] = {0.3f, -0.8f, 0.5f};
  for (int i = 0; i < 3; i++) scene_->GetEnvironment()->shadowLightDirection[i] = dir[i];
  WorldShadowMapper::LightAngles(dir, h, e);
  DCamera *cam = scene_->GetCamera();
  m->SetCamera(cam);
  DMatrix4 l, inv;
  l.FromEuler(h, e, float(M_PI) / 2);
  // One texel of a 40-unit split is 40 / 1024 = 0.0390625 units. The split camera's aspect is the
  // sine of the light's elevation, so texels along the light frame's x shrink by that factor.
  float step = 40.0f / 1024, a = std::fabs(std::sin(e));
  // Moving the viewer by less than a texel moves the split camera in whole
  // texel steps in the light's frame.
  for (float x : {0.0f, 0.013f, 0.4f, 7.77f}) {
    cam->from.Set(x, 1, 10);
    m->UpdateSplitCameras();
    DCamera &s = m->GetProfile(0)->splitCameras[0];
    EXPECT_NEAR(s.pitch, e * 57.29578f, 1e-3f);
    EXPECT_NEAR(s.yaw, h * 57.29578f, 1e-3f);
    EXPECT_NEAR(s.aspect, a, 1e-6f);
    DVector3 lc;
    l.TransformPoint(s.from, lc);
    auto onGrid = [](float v, float t) {
      // remainder measures to the nearest multiple on either side, so a value just below a grid
      // line passes too, where fmod would give almost a whole texel. One percent is left for
      // rounding.
      float r = std::fabs(std::remainder(v, t));
      return r < t * 1e-2f;
    };
    EXPECT_TRUE(onGrid(lc.x, step * a)) << x << " " << lc.x;
    EXPECT_TRUE(onGrid(lc.y, step)) << x << " " << lc.y;
    EXPECT_TRUE(onGrid(lc.z, step)) << x << " " << lc.z;
  }
}

TEST_F(ShadowTest, OccluderWritesDepthIntoItsTile) {
  auto m = Load("profile0\n{\nsplits=2\nmapsize=64\nsplitdist0=20\nsplitdist1=20\n"
                "splitrenderjump0=0\nsplitrenderjump1=0\n}\n");
  auto s = MakeShader(1);
  s->shaderFlags |= DShader::CAST_SHADOW;
  s->layers[0].layerFlags |= DShaderLayer::DEPTH_WRITE;
  s->layers[0].blendSrc = GL_ONE;
  s->layers[0].texture = SolidTexture(255, 255, 255, 255);
  // A square facing +z at the origin, the light shining along -z onto it.
  auto *q = new Quad(scene_.get(), "occluder", s.get(), -3, -3, 3, 3);
  scene_->AddNode(q, nullptr);
  DCamera *cam = scene_->GetCamera();
  cam->focus = 2; // the splits centre near the origin
  m->SetCamera(cam);
  float d[3] = {0, 0, -1};
  for (int i = 0; i < 3; i++) scene_->GetEnvironment()->shadowLightDirection[i] = d[i];
  m->Render();
  EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), nullptr) << "the window again";
  DFBOTexture *map = m->GetCurrentProfile()->map;
  QGLContext::GetCurrent()->BindReadFBO(map, 0);
  std::vector<float> depth(size_t(128 * 64));
  glReadPixels(0, 0, 128, 64, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  QGLContext::GetCurrent()->BindReadFBO(nullptr, 0);
  int covered[2] = {0, 0};
  // Integer division picks the tile: x 63 falls in tile 0, x 64 in tile 1. Untouched texels keep
  // the cleared depth of 1 and fail the 0.999 test.
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 128; x++) covered[x / 64] += depth[size_t(y * 128 + x)] < 0.999f;
  for (int k = 0; k < 2; k++) {
    EXPECT_GT(covered[k], 0) << "the occluder wrote depth into tile " << k;
    EXPECT_LT(covered[k], 64 * 64) << "and not over the whole tile " << k;
  }
  EXPECT_EQ(m->GetCurrentProfile()->frameCounter, 1);
  // The test owns the square and deletes it while its shader and the scene still exist.
  delete q;
}

} // namespace
