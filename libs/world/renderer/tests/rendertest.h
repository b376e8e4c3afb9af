// A window-sized scene with the renderer installed, and quads to draw in it;
// the renderer's tests and the scene-graph nodes' tests share it.
#pragma once

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/tests/sourcedir.h"
#include "vendax/image/qbitmap.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"
#include "world/scene/worldsceneshadowmapper.h"

#include <memory>
#include <string>

namespace rtest {

// The shipped GPU programs (from any library's tests/ folder under libs/world).
const std::string SHADERS = vtest::SourceDir() + "/data/renderer/shaders";

class Host : public WorldSceneHost {
public:
  int GetOutputWidth() override { return 64; }
  int GetOutputHeight() override { return 48; } // the test window's size
};

// A solid-colour texture, handed to a shader layer (which keeps it).
inline DTexture *SolidTexture(int r, int g, int b, int a) {
  QBitMap bm(32, 4, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      uint8_t *p = bm.GetPixelPointer(x, y);
      p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = uint8_t(a);
    }
  return new DBitMapTexture(&bm);
}

// A square in the z = 0 plane, textured over its whole face.
class Quad : public WorldGraphicsNode {
public:
  Quad(WorldScene *s, const char *n, DShader *shader, float x0, float y0, float x1, float y1,
       float z = 0)
      : WorldGraphicsNode(s, n, "quad"), shader_(shader) {
    flags_ |= HAS_BOUNDS;
    float p[12] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    for (int i = 0; i < 12; i++) positions_[i] = p[i];
    box_.Set(DVector3(x0, y0, z - 0.01f), DVector3(x1, y1, z + 0.01f));
    geometry.primitiveMode = GL_TRIANGLES;
    geometry.indexCount = 6;
    geometry.vertexCount = 4;
    geometry.indices = indices_;
    geometry.positions = positions_;
    geometry.texCoords = texCoords_;
  }
  const char *GetTypeName() override { return "quad"; }
  int Enter(WorldTraversal *t) override {
    WorldRenderBlock *b = ReserveRenderBlock();
    b->shader = shader_;
    b->geometry = &geometry;
    if (t->depth > 0) {
      matrix_ = t->transform;
      b->transform = &matrix_;
    }
    return 0;
  }
  WorldGeometry geometry;

protected:
  float positions_[12];

private:
  DShader *shader_;
  float texCoords_[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  uint16_t indices_[6] = {0, 1, 2, 0, 2, 3};
  DMatrix4 matrix_;
};

// The scene with its renderer under the test window.
class SceneTest : public kzmtest::GLTest {
protected:
  void SetUp() override {
    kzmtest::GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WorldRendererInstall();
    scene_ = std::make_unique<WorldScene>(&host_);
    renderer_ = static_cast<WorldRenderer *>(scene_->GetRenderer());
  }
  void TearDown() override {
    scene_.reset();
    WorldSceneSetRendererFactory(nullptr);
    WorldSceneSetShadowMapperFactory(nullptr);
    kzmtest::GLTest::TearDown();
  }
  Host host_;
  std::unique_ptr<WorldScene> scene_;
  WorldRenderer *renderer_ = nullptr;
};

// The window drawn into with a pixel projection of its 64 x 48, as the
// engine's 2-D canvas has it.
inline void WindowPixels() {
  QGLContext::GetCurrent()->BindFBO(nullptr, 0);
  glViewport(0, 0, 64, 48);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 48, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The scene's camera 10 in front of the z = 0 plane, looking at its origin.
class RenderTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    DCamera *c = scene_->GetCamera();
    c->from.Set(0, 0, 10);
    c->to.Set(0, 0, 0);
    c->fov = 50;
  }
  void Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
  }
};

// A shader of n layers, each with its own texture.
inline std::unique_ptr<DShader> MakeShader(int layers) {
  auto s = std::make_unique<DShader>();
  s->layerCount = layers;
  s->shaderFlags = 0;
  return s;
}

} // namespace rtest
