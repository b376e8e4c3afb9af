// Flares: the settings, the size with angle and distance, and the quad drawn.
#include "kzm/camera/dcamera.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "world/nodes/tests/effecttest.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "world/nodes/worldflarenode.h"
#include "world/scene/worldtransformationnode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

class FlareTest : public effecttest::EffectTest {
protected:
  std::unique_ptr<WorldFlareNode> Make(const char *ini) {
    vtest::WriteFileBytes(dir_.file("car.ini"), ini);
    QInfo info(dir_.file("car.ini").c_str());
    return std::make_unique<WorldFlareNode>(scene_.get(), "flareX", &info, "flares.flare0");
  }
  vtest::TempDir dir_;
};

TEST_F(FlareTest, SizeFollowsAngleAndDistanceWithinLimits) {
  auto f = Make("flares\n{\n  flare0\n  {\n    pos=1 2 3\n  }\n}\n");
  EXPECT_FLOAT_EQ(f->GetPosition().y, 2);
  EXPECT_FLOAT_EQ(f->GetNormal().z, 1);
  struct Case {
    float c, distance, size;
  } cases[] = {
      {1, 20, 1},            // on the axis from 20 m: d 2, half height 1
      {0.5f, 20, 1.0f / 32}, // 60 degrees off: c^5
      {1, 2, 0.375f},        // near: d held at 0.75
      {1, 100, 2.5f},        // far: d held at 5
  };
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(f->QuadSize(c.c, c.distance), c.size) << c.c << " " << c.distance;
  auto strong = Make("flares\n{\n  flare0\n  {\n    intensity=2\n    size_factor=2\n  }\n}\n");
  EXPECT_FLOAT_EQ(strong->QuadSize(1, 100), 10) << "limits scale with the intensity";
}

TEST_F(FlareTest, SettingsOptionsAndNormal) {
  EXPECT_FALSE(Make("flares\n{\n  flare0\n  {\n    billboard=2\n  }\n}\n")->GetOptions() &
               WorldFlareNode::FIXED_ORIENTATION);
  EXPECT_TRUE(Make("flares\n{\n  flare0\n  {\n    billboard=1\n  }\n}\n")->GetOptions() &
              WorldFlareNode::FIXED_ORIENTATION);
  vtest::MessageCapture cap;
  auto up = Make("flares\n{\n  flare0\n  {\n    normal=0 1 0\n  }\n}\n");
  EXPECT_TRUE(cap.contains("WorldFlareNode:SetNormal(); can't use 'up' (0,1,0); using 0,0,1"))
      << cap.all();
  EXPECT_FLOAT_EQ(up->GetNormal().z, 1);
  EXPECT_FLOAT_EQ(up->GetNormal().y, 0);
}

TEST_F(FlareTest, DrawnOnlyWhileFacingTheViewer) {
  auto f = Make("flares\n{\n  flare0\n  {\n    size_factor=2\n  }\n}\n");
  scene_->AddNode(f.get(), nullptr);
  DCamera *c = scene_->GetCamera();
  auto frame = [&] {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
    return gltest::ReadPixel(32, 24)[0];
  };
  c->from.Set(0, 0, 5);
  c->to.Set(0, 0, 0);
  EXPECT_NEAR(frame(), 178, 3) << "no image: black at 0.3";
  EXPECT_FLOAT_EQ(f->GetLastSize(), 0.75f);
  c->from.Set(0, 0, -5);
  EXPECT_EQ(frame(), 255) << "seen from behind";
}

// With the car's programs below a transformation node the quad is drawn
// where the node puts it: the programs get OpenGL's modelview-projection.
TEST_F(FlareTest, ProgramsDrawInTheOwnersSpace) {
  auto f = Make("flares\n{\n  flare0\n  {\n    size_factor=2\n  }\n}\n");
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  f->GetShader()->vertexShader =
      m->AttachVertexShader((effecttest::SHADERS + "/flare_v.cg").c_str());
  f->GetShader()->fragmentShader =
      m->AttachFragmentShader((effecttest::SHADERS + "/flare_f.cg").c_str());
  WorldTransformationNode car(scene_.get(), "car");
  car.SetPosition(DVector3(2, 0, 0));
  scene_->AddNode(&car, nullptr);
  scene_->AddNode(f.get(), &car);
  DCamera *c = scene_->GetCamera();
  c->from.Set(2, 0, 5); // on the lamp's axis
  c->to.Set(2, 0, 0);
  for (int frame = 0; frame < 3; frame++) { // the texture matrix stack must not grow
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_NEAR(gltest::ReadPixel(32, 24)[0], 178, 3) << "the lamp in the middle of the view";
  int darkened = 0;
  for (int x = 0; x < 64; x++) darkened += gltest::ReadPixel(x, 24)[0] < 250;
  EXPECT_LT(darkened, 40) << "around it only";
  f.reset();
}

// Seen off its axis from close by, a flare is small; the programs draw the
// quad the node built, as wide as the horizontal scale makes it.
TEST_F(FlareTest, ProgramsKeepTheShapeOfASmallFlare) {
  for (float horScale : {1.0f, 2.0f}) {
    std::string ini =
        "flares\n{\n  flare0\n  {\n    size_factor=4\n    hor_scale=" + std::to_string(horScale) +
        "\n  }\n}\n";
    auto f = Make(ini.c_str());
    DGPUShaderManager *m = kzmGetGPUShaderManager();
    f->GetShader()->vertexShader =
        m->AttachVertexShader((effecttest::SHADERS + "/flare_v.cg").c_str());
    f->GetShader()->fragmentShader =
        m->AttachFragmentShader((effecttest::SHADERS + "/flare_f.cg").c_str());
    scene_->AddNode(f.get(), nullptr);
    DCamera *c = scene_->GetCamera();
    const float distance = 2, angle = float(M_PI) / 4;
    c->from.Set(distance * std::sin(angle), 0, distance * std::cos(angle));
    c->to.Set(0, 0, 0);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
    // Half height c^5 x 0.5 x size factor x 0.75 (near), about 0.27: below
    // half a unit.
    float half = std::pow(std::cos(angle), 5.0f) * 0.5f * 4 * 0.75f;
    EXPECT_FLOAT_EQ(f->GetLastSize(), half);
    int x0 = 64, x1 = -1, y0 = 48, y1 = -1;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        if (gltest::ReadPixel(x, y)[0] < 250) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // Pixels per unit at that distance: 24 over the half view height.
    float perUnit = 24 / (distance * std::tan(c->fov * float(M_PI) / 360));
    EXPECT_NEAR(y1 - y0 + 1, 2 * half * perUnit, 1.5f) << horScale;
    EXPECT_NEAR(x1 - x0 + 1, 2 * half * horScale * perUnit, 1.5f) << horScale;
    EXPECT_NEAR((x0 + x1) / 2.0f, 31.5f, 1) << "around the lamp";
    EXPECT_NEAR((y0 + y1) / 2.0f, 23.5f, 1);
  }
}

} // namespace
