// Blocks drawn through the shipped scene programs (dyn_standard_v.cg,
// standard_f.cg) in the colour pass: skinning from the block's skin and
// skeleton, and the standard lighting, with pixels read back.
#include "rendertest.h"

#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/gl/dcubemap.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/tests/support.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldtransformationnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace rtest;

namespace {

// A square whose block carries a skin and a skeleton.
class SkinnedQuad : public Quad {
public:
  using Quad::Quad;
  int Enter(WorldTraversal *t) override {
    Quad::Enter(t);
    WorldRenderBlock *b = GetScene()->GetRenderBlock(GetScene()->GetRenderBlockCount() - 1);
    b->skin = skin;
    b->bones = bones;
    return 0;
  }
  DSkin *skin = nullptr;
  DSkeleton *bones = nullptr;
};

// A skeleton of one bone that carries all four vertices of a square.
struct OneBoneSkin {
  OneBoneSkin() {
    skeleton.SetRoot(root);
    skeleton.Prepare();
    skin.Allocate(4);
    for (int i = 0; i < 4; i++) skin.GetVertex(i)->AddBone(root, 1);
    skin.PrepareArrays();
    MoveBone(0);
  }
  void MoveBone(float x) {
    root->animMatrix.m[12] = x;
    skeleton.Animate(nullptr, nullptr);
    skeleton.UpdateBoneMatrices();
  }
  DSkeleton skeleton;
  DBone *root = new DBone("root", nullptr);
  DSkin skin;
};

// A fragment program that shows layer 0's texture as it is.
const char *PLAIN_F = "#version 450 compatibility\n"
                      "layout(binding = 0) uniform sampler2D layer0;\n"
                      "void main() { gl_FragColor = texture(layer0, gl_TexCoord[0].st); }\n";

class GpuPrograms : public RenderTest {
protected:
  void TearDown() override {
    if (DGPUShaderManager *m =
            kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr) {
      if (shader_) {
        m->Release(&shader_->vertexShader);
        m->Release(&shader_->fragmentShader);
      }
    }
    shader_.reset();
    RenderTest::TearDown();
  }
  // The standard vertex program with the given fragment program, over a
  // solid texture.
  void MakeProgramShader(const std::string &fragmentFile, int r, int g, int b) {
    DGPUShaderManager *programs = kzmGetGPUShaderManager();
    shader_ = MakeShader(1);
    shader_->layers[0].texture = SolidTexture(r, g, b, 255);
    shader_->vertexShader = programs->AttachVertexShader((SHADERS + "/dyn_standard_v.cg").c_str());
    shader_->fragmentShader = programs->AttachFragmentShader(fragmentFile.c_str());
    ASSERT_NE(shader_->vertexShader, 0);
    ASSERT_NE(shader_->fragmentShader, 0);
  }
  std::unique_ptr<DShader> shader_;
};

// Pixel (x, y) of the 64 x 48 window for the scene point (px, py) in the z = 0
// plane: 4.8 pixels a unit around the centre.
gltest::Pixel At(float px, float py) {
  return gltest::ReadPixel(32 + int(px * 4.8f), 24 + int(py * 4.8f));
}

TEST_F(GpuPrograms, ASkinnedBlockDrawsWhereItsBonesPutIt) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("plain_f.cg"), PLAIN_F);
  MakeProgramShader(dir.file("plain_f.cg"), 0, 255, 0);
  OneBoneSkin bone;

  // One run of the shader, drawn far to near: plain, skinned, plain. The
  // skinned block continues the run (its bones come with its arrays) and the
  // plain block after it must not be skinned by arrays left on.
  auto *far = new Quad(scene_.get(), "far", shader_.get(), 1, 1, 3, 3, 0);
  auto *skinned = new SkinnedQuad(scene_.get(), "skinned", shader_.get(), 1, -3, 3, -1, 0.5f);
  auto *near = new Quad(scene_.get(), "near", shader_.get(), -3, 1, -1, 3, 1);
  skinned->skin = &bone.skin;
  skinned->bones = &bone.skeleton;
  scene_->AddNode(far, nullptr);
  scene_->AddNode(skinned, nullptr);
  scene_->AddNode(near, nullptr);

  const gltest::Pixel GREEN{0, 255, 0, 255};
  for (bool singlePass : {false, true}) {
    SCOPED_TRACE(singlePass ? "one layer a pass" : "layers packed on units");
    renderer_->SetOptions(singlePass
                              ? renderer_->GetOptions() | WorldRenderer::SINGLE_PASS
                              : renderer_->GetOptions() & ~unsigned(WorldRenderer::SINGLE_PASS));
    // GL's own starting weight, which would skin a block without arrays.
    glMultiTexCoord4f(GL_TEXTURE6, 0, 0, 0, 1);
    glMultiTexCoord4f(GL_TEXTURE7, 0, 0, 0, 1);
    skinned->bones = &bone.skeleton;
    bone.MoveBone(0);
    Frame(); // bind pose: where the geometry says
    EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 3);
    EXPECT_EQ(renderer_->GetStatistics()->shaderSetups, 1);
    EXPECT_EQ(At(2, -2), GREEN);
    EXPECT_EQ(At(-2, -2), gltest::BLACK);
    EXPECT_EQ(At(2, 2), GREEN);

    bone.MoveBone(-4); // 4 to the left
    Frame();
    EXPECT_EQ(At(-2, -2), GREEN) << "the skinned square follows its bone";
    EXPECT_EQ(At(2, -2), gltest::BLACK);
    EXPECT_EQ(At(2, 2), GREEN) << "the plain square before it stays";
    EXPECT_EQ(At(-2, 2), GREEN) << "the plain square after it stays";

    // Without its skeleton the block draws unskinned, where its geometry is.
    skinned->bones = nullptr;
    Frame();
    EXPECT_EQ(At(2, -2), GREEN);
    EXPECT_EQ(At(-2, -2), gltest::BLACK);
  }
  delete near;
  delete skinned;
  delete far;
}

TEST_F(GpuPrograms, ASkinnedBlockCastsItsShadowWhereItsBonesPutIt) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("plain_f.cg"), PLAIN_F);
  MakeProgramShader(dir.file("plain_f.cg"), 0, 255, 0);
  shader_->shaderFlags |= DShader::CAST_SHADOW;
  shader_->layers[0].layerFlags |= DShaderLayer::DEPTH_WRITE;
  OneBoneSkin bone;
  bone.MoveBone(-4);
  auto *skinned = new SkinnedQuad(scene_.get(), "skinned", shader_.get(), 1, -3, 3, -1);
  skinned->skin = &bone.skin;
  skinned->bones = &bone.skeleton;
  scene_->AddNode(skinned, nullptr);
  Frame(); // collects the block and sets the camera up
  glClear(GL_DEPTH_BUFFER_BIT);
  renderer_->RenderShadowDepth();
  auto depthAt = [](float x, float y) {
    float d = 0;
    glReadPixels(32 + int(x * 4.8f), 24 + int(y * 4.8f), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  };
  EXPECT_LT(depthAt(-2, -2), 1.0f) << "depth where the bone put the square";
  EXPECT_EQ(depthAt(2, -2), 1.0f) << "none at its bind place";
  delete skinned;
}

TEST_F(GpuPrograms, StandardProgramsLightTheColourPass) {
  MakeProgramShader(SHADERS + "/standard_f.cg", 255, 255, 255);
  DShaderLayer &l = shader_->layers[0];
  for (int i = 0; i < 3; i++) {
    l.ambient[i] = 0.5f;
    l.diffuse[i] = 0.5f;
    l.specular[i] = 0;
    l.emission[i] = 0;
  }
  l.diffuse[3] = 1;
  scene_->GetFog()->density = 0;
  WorldEnvironment *env = scene_->GetEnvironment();
  env->exposure = 1;
  env->exposureFactor = 1;
  WorldSun *sun = scene_->GetSun();

  static const float NORMALS[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  auto *flat = new Quad(scene_.get(), "flat", shader_.get(), -3, -1, -1, 1);
  flat->geometry.normals = NORMALS;
  // Turned 60 degrees about y under a transform: half the light of the flat one.
  auto *t = new WorldTransformationNode(scene_.get(), "t");
  t->local.SetRotationY(float(M_PI) / 3);
  t->local.m[12] = 2;
  auto *turned = new Quad(scene_.get(), "turned", shader_.get(), -1, -1, 1, 1);
  turned->geometry.normals = NORMALS;
  scene_->AddNode(flat, nullptr);
  scene_->AddNode(t, nullptr);
  scene_->AddNode(turned, t);

  // Ka = Kd = 0.5 over a white texture: ambient x 0.5 + sun colour x 0.5 x cos.
  struct Case {
    const char *what;
    float direction[3], color[3], ambient[3];
    int flat[3], turned[3];
  };
  const Case cases[] = {
      {"sun along the normal", {0, 0, 2}, {1, 1, 1}, {0, 0, 0}, {128, 128, 128}, {64, 64, 64}},
      {"sun behind", {0, 0, -1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"ambient only", {0, 0, -1}, {1, 1, 1}, {0.4f, 0.4f, 0.4f}, {51, 51, 51}, {51, 51, 51}},
      {"coloured sun and ambient",
       {0, 0, 1},
       {1, 0.5f, 0},
       {0.2f, 0.2f, 0.2f},
       {153, 89, 26},
       {89, 57, 26}},
  };
  for (const Case &c : cases) {
    for (int i = 0; i < 3; i++) {
      sun->direction[i] = c.direction[i];
      sun->color[i] = c.color[i];
      sun->ambient[i] = c.ambient[i];
    }
    Frame();
    gltest::Pixel f = At(-2, 0), r = At(2, 0);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(f[i], c.flat[i], 3) << c.what << " flat, channel " << i;
      EXPECT_NEAR(r[i], c.turned[i], 3) << c.what << " turned, channel " << i;
    }
  }
  // Exposure scales the result.
  env->exposure = 2;
  for (int i = 0; i < 3; i++) {
    sun->direction[i] = i == 2 ? 1.0f : 0.0f;
    sun->color[i] = 1;
    sun->ambient[i] = 0;
  }
  Frame();
  EXPECT_NEAR(At(-2, 0)[0], 255, 3);
  EXPECT_NEAR(At(2, 0)[0], 128, 3);
  delete turned;
  delete t;
  delete flat;
}

// Programs that show what they read as "textureMatrix": the image of the x
// axis, as a colour.
const char *TURN_V = "#version 450 compatibility\n"
                     "uniform mat4 modelViewProj;\n"
                     "uniform mat4 textureMatrix;\n"
                     "layout(location = 0) out vec3 turnedX;\n"
                     "void main() {\n"
                     "  gl_Position = modelViewProj * gl_Vertex;\n"
                     "  turnedX = (textureMatrix * vec4(1.0, 0.0, 0.0, 0.0)).xyz;\n"
                     "}\n";
const char *TURN_F = "#version 450 compatibility\n"
                     "layout(location = 0) in vec3 turnedX;\n"
                     "void main() { gl_FragColor = vec4(turnedX * 0.5 + 0.5, 1.0); }\n";

TEST_F(GpuPrograms, ACubeMapLayerTurnsEveryBlockByTheViewOnce) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("turn_v.cg"), TURN_V);
  vtest::WriteFileBytes(dir.file("turn_f.cg"), TURN_F);
  DGPUShaderManager *programs = kzmGetGPUShaderManager();
  shader_ = MakeShader(1);
  DCubeMap *cube = renderer_->GetCubeMap(0);
  ASSERT_NE(cube, nullptr);
  cube->Attach(); // the layer's reference
  shader_->layers[0].texture = cube;
  shader_->vertexShader = programs->AttachVertexShader(dir.file("turn_v.cg").c_str());
  shader_->fragmentShader = programs->AttachFragmentShader(dir.file("turn_f.cg").c_str());
  ASSERT_NE(shader_->vertexShader, 0);
  ASSERT_NE(shader_->fragmentShader, 0);

  // Rolled a quarter turn: the view's x axis is the scene's -y, so a
  // reflection turned back into the scene once shows x as (0, -1, 0).
  DCamera *camera = scene_->GetCamera();
  camera->up.Set(1, 0, 0);
  const gltest::Pixel ONCE{128, 0, 128, 255};

  // Farthest first: three blocks under transforms (a run each) in one row,
  // then two without (one run, whose units are set up again for each block)
  // in another.
  struct Place {
    float x, y, z;
    bool transformed;
  };
  const Place places[] = {{-2.5f, -4.5f, -2, true},
                          {-2.5f, 0, -1.5f, true},
                          {-2.5f, 4.5f, -1, true},
                          {2.5f, -3, 0, false},
                          {2.5f, 3, 0.5f, false}};
  std::vector<WorldNode *> nodes;
  std::vector<Quad *> quads;
  for (const Place &p : places) {
    auto *q = new Quad(scene_.get(), "q", shader_.get(), p.x - 1, p.y - 1, p.x + 1, p.y + 1, p.z);
    WorldNode *parent = nullptr;
    if (p.transformed) {
      parent = new WorldTransformationNode(scene_.get(), "t");
      scene_->AddNode(parent, nullptr);
      nodes.push_back(parent);
    }
    scene_->AddNode(q, parent);
    quads.push_back(q);
  }
  // The centre of a square on screen: the roll puts scene x up, scene y left.
  auto at = [](const Place &p) {
    float scale = 4.8f * 10 / (10 - p.z);
    return gltest::ReadPixel(32 - int(p.y * scale), 24 + int(p.x * scale));
  };

  for (bool singlePass : {false, true}) {
    SCOPED_TRACE(singlePass ? "one layer a pass" : "layers packed on units");
    renderer_->SetOptions(singlePass
                              ? renderer_->GetOptions() | WorldRenderer::SINGLE_PASS
                              : renderer_->GetOptions() & ~unsigned(WorldRenderer::SINGLE_PASS));
    for (int frame = 0; frame < 3; frame++) {
      Frame();
      EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 5);
      EXPECT_EQ(renderer_->GetStatistics()->shaderSetups, 4);
      // The first block's parameters are read before any layer has set the
      // matrix up; every later one reads what the block before left.
      for (size_t i = 1; i < std::size(places); i++) {
        gltest::Pixel p = at(places[i]);
        for (int c = 0; c < 4; c++)
          EXPECT_NEAR(p[c], ONCE[c], 2)
              << "frame " << frame << ", block " << i << ", channel " << c;
      }
    }
  }
  for (Quad *q : quads) delete q;
  for (WorldNode *n : nodes) delete n;
}

} // namespace
