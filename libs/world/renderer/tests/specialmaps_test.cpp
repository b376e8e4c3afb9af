// The renderer's cube maps and the textures shader files reach through
// special map names.
#include "rendertest.h"

#include "kzm/gl/dcubemap.h"
#include "kzm/gl/dglobal.h"
#include "kzm/shader/dshaderloader.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace rtest;

namespace {

// Loads one-layer shader files whose map is a special name and checks which texture the layer ends
// up with and who holds references to it. Names are resolved through the renderer pointer in the
// global state, so a test sets that pointer before loading. The fixture switches GPU programs off
// for the test's duration and restores the flags afterwards.
class SpecialMaps : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Layers only: no programs to load with the shaders.
    savedFlags_ = kzmGetDGlobal()->textureFlags;
    kzmGetDGlobal()->textureFlags &= ~uint32_t(DGlobal::GPU_SHADERS_ENABLED);
  }
  void TearDown() override {
    // The global pointer is cleared before the base class tears down, so it can't be left pointing
    // at a renderer that is gone.
    kzmGetDGlobal()->renderer = nullptr;
    kzmGetDGlobal()->textureFlags = savedFlags_;
    RenderTest::TearDown();
  }
  // The texture of layer 0 of a shader whose map is the given name.
  std::unique_ptr<DShader> Load(const std::string &map) {
    std::ofstream(dir_.file("s.shd"))
        << "shader_s\n{\n  layer0\n  {\n    map=" << map << "\n  }\n}\n";
    QInfo info(dir_.file("s.shd").c_str());
    auto s = std::make_unique<DShader>();
    DShaderLoader loader;
    loader.Parse(&info, "shader_s", s.get(), "");
    return s;
  }
  vtest::TempDir dir_;
  uint32_t savedFlags_ = 0;
};

TEST_F(SpecialMaps, ShaderFilesReachTheRenderersCubeMapsAndMirror) {
  ASSERT_EQ(renderer_->GetCubeMapCount(), 10);
  for (int i = 0; i < 10; i++) {
    ASSERT_NE(renderer_->GetCubeMap(i), nullptr);
    EXPECT_STREQ(renderer_->GetCubeMap(i)->GetName(), ("cubeMap" + std::to_string(i)).c_str());
    EXPECT_EQ(renderer_->GetCubeMap(i)->GetTarget(), GL_TEXTURE_CUBE_MAP);
  }
  EXPECT_EQ(renderer_->GetCubeMap(10), nullptr);
  kzmGetDGlobal()->renderer = renderer_;
  DTexture *mirror = SolidTexture(1, 2, 3, 255);
  renderer_->SetMirrorTexture(mirror);

  struct Case {
    const char *map;
    DTexture *texture;
  };
  const Case cases[] = {
      {"$cubemap0", renderer_->GetCubeMap(0)},
      {"$trackenvmap", renderer_->GetCubeMap(0)},
      {"$cubemap1", renderer_->GetCubeMap(1)},
      {"$tracksunmap", renderer_->GetCubeMap(1)},
      {"$cubemap2", renderer_->GetCubeMap(2)},
      {"$normalizemap", renderer_->GetCubeMap(2)},
      {"$mirror", mirror},
  };
  for (const Case &c : cases) {
    // The starting count differs from texture to texture, so the checks are relative to it: one
    // more while the shader lives, the same again once the inner scope destroys it.
    int refs = c.texture->GetRefCount();
    {
      auto s = Load(c.map);
      EXPECT_EQ(s->layers[0].texture, c.texture) << c.map;
      EXPECT_EQ(c.texture->GetRefCount(), refs + 1) << c.map << ": the layer holds a reference";
    }
    EXPECT_EQ(c.texture->GetRefCount(), refs) << c.map << ": released with the shader";
  }
  {
    // The renderer does have a cube map 3, but the loader knows no such name: the layer stays
    // empty and a message says so.
    vtest::MessageCapture messages;
    auto s = Load("$cubemap3");
    EXPECT_EQ(s->layers[0].texture, nullptr);
    EXPECT_TRUE(messages.contains("DShaderLoader: could not resolve $cubemap3 (for skin0/s)"));
  }
  renderer_->SetMirrorTexture(nullptr);
  {
    auto s = Load("$mirror");
    ASSERT_NE(s->layers[0].texture, nullptr) << "a grey stand-in";
    EXPECT_NE(s->layers[0].texture, mirror);
  }
  // Detach gives up the test's reference and returns true when the caller has to delete the
  // texture. It comes last because the check above still compares against this pointer.
  if (mirror->Detach()) delete mirror;
}

TEST_F(SpecialMaps, ACubeMapALayerStillHoldsOutlivesTheRenderer) {
  kzmGetDGlobal()->renderer = renderer_;
  auto s = Load("$cubemap1");
  DTexture *cube = renderer_->GetCubeMap(1);
  ASSERT_EQ(s->layers[0].texture, cube);
  kzmGetDGlobal()->renderer = nullptr;
  // The global pointer is already null when the scene goes. The one reference left is the layer's,
  // and it alone keeps the raw cube pointer valid for the next two checks.
  scene_.reset();
  EXPECT_EQ(cube->GetRefCount(), 1);
  EXPECT_STREQ(cube->GetName(), "cubeMap1");
  s.reset(); // the last reference; ASan reports a leak or a double delete
}

} // namespace
