// A scene with its renderer under a test window, for the effect nodes.
#pragma once

#include "kzm/gl/tests/kzmgltest.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include <memory>
#include <string>

namespace effecttest {

const std::string SHADERS = std::string(VELKOR_TEST_DIR) + "/../../../../data/renderer/shaders";

class Host : public WorldSceneHost {
public:
  int GetOutputWidth() override { return 64; } // the test window
  int GetOutputHeight() override { return 48; }
};

class EffectTest : public kzmtest::GLTest {
protected:
  void SetUp() override {
    kzmtest::GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WorldRendererInstall();
    scene = std::make_unique<WorldScene>(&host);
  }
  void TearDown() override {
    scene.reset();
    WorldSceneSetRendererFactory(nullptr);
    kzmtest::GLTest::TearDown();
  }

  Host host;
  std::unique_ptr<WorldScene> scene;
};

} // namespace effecttest
