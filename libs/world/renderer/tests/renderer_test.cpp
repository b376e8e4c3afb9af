// The sort, the block loop's state set-up and the layer drawers, with pixels
// read back.
#include "rendertest.h"

#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/shader/dgpushadermanager.h"
#include "platform/gl/pgltest.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "world/scene/worldtransformationnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace rtest;

namespace {

// A node whose only job is to carry a distance for the sort.
class Dist : public WorldGraphicsNode {
public:
  Dist(WorldScene *s, float d) : WorldGraphicsNode(s, "d", "dist") { distance_ = d; }
  const char *GetTypeName() override { return "dist"; }
};

// A user of the libraries who sets nothing up beyond the scene gets the
// full-screen passes drawn: the first renderer is the active one.
TEST_F(RenderTest, TheFirstRendererIsTheActiveOne) {
  ASSERT_EQ(kzmGetDGlobal()->renderer, static_cast<DRendererLink *>(renderer_));
  {
    WorldScene second(&host_);
    EXPECT_EQ(kzmGetDGlobal()->renderer, static_cast<DRendererLink *>(renderer_)) << "not replaced";
  }
  DFBOTexture red(64, 48);
  ASSERT_TRUE(red.Create());
  QGLContext::GetCurrent()->BindFBO(&red, 0);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  WindowPixels();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  red.Paint(QRect(0, 0, 64, 48), 1, nullptr, false);
  EXPECT_EQ(gltest::ReadPixel(32, 24), gltest::RED);
  scene_.reset();
  EXPECT_EQ(kzmGetDGlobal()->renderer, nullptr) << "it steps down when it goes";
}

TEST_F(RenderTest, SortTable) {
  auto opaque = MakeShader(1), blended = MakeShader(1), early = MakeShader(1);
  blended->layers[0].blendSrc = GL_SRC_ALPHA;
  early->sortKey = opaque->sortKey - 100; // drawn later: larger keys come first? no: smaller first
  WorldGeometry g3, g7;
  g3.positionBuffer = 3;
  g7.positionBuffer = 7;
  Dist n5(scene_.get(), 5), n10(scene_.get(), 10), nNaN(scene_.get(), NAN);

  struct Case {
    const char *what;
    std::vector<WorldRenderBlock> in;
    std::vector<int> order; // input indices in drawn order
  };
  auto B = [](DShader *s, WorldGeometry *g, WorldGraphicsNode *n) {
    WorldRenderBlock b;
    b.shader = s;
    b.geometry = g;
    b.node = n;
    return b;
  };
  std::vector<Case> cases = {
      {"GL_ONE: far first", {B(opaque.get(), &g3, &n5), B(opaque.get(), &g3, &n10)}, {1, 0}},
      {"blending: near first", {B(blended.get(), &g3, &n10), B(blended.get(), &g3, &n5)}, {1, 0}},
      {"buffers descending", {B(opaque.get(), &g3, &n10), B(opaque.get(), &g7, &n5)}, {1, 0}},
      {"shader order over buffers", {B(opaque.get(), &g7, &n5), B(early.get(), &g3, &n5)}, {1, 0}},
      {"NaN distance sorts",
       {B(opaque.get(), &g3, &nNaN), B(opaque.get(), &g3, &n5), B(opaque.get(), &g3, &n10)},
       {0, 2, 1}},
  };
  for (const Case &c : cases) {
    std::vector<WorldRenderBlock> blocks = c.in;
    renderer_->SortBlocks(blocks.data(), int(blocks.size()));
    for (size_t i = 0; i < c.order.size(); i++)
      EXPECT_EQ(blocks[i].node, c.in[size_t(c.order[i])].node) << c.what << " at " << i;
    EXPECT_EQ(blocks[0].shader, c.in[size_t(c.order[0])].shader) << c.what;
  }
  std::vector<WorldRenderBlock> mix = {B(opaque.get(), &g3, &n5), B(blended.get(), &g3, &n5),
                                       B(blended.get(), &g7, &n5)};
  renderer_->SortBlocks(mix.data(), 3);
  EXPECT_EQ(renderer_->GetStatistics()->oneBlocks, 1);
  EXPECT_EQ(renderer_->GetStatistics()->blendedBlocks, 2);
}

TEST_F(RenderTest, OneStateSetUpPerRunOfAShader) {
  auto red = MakeShader(1);
  red->layers[0].texture = SolidTexture(255, 0, 0, 255);
  auto *a = new Quad(scene_.get(), "a", red.get(), -3, -1, -2, 1);
  auto *b = new Quad(scene_.get(), "b", red.get(), -1, -1, 0, 1);
  auto *t = new WorldTransformationNode(scene_.get(), "t");
  auto *c = new Quad(scene_.get(), "c", red.get(), 3, -1, 4, 1); // farthest: drawn first
  scene_->AddNode(a, nullptr);
  scene_->AddNode(b, nullptr);
  scene_->AddNode(t, nullptr);
  Frame();
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 2);
  EXPECT_EQ(renderer_->GetStatistics()->shaderSetups, 1);
  scene_->AddNode(c, t); // a transform on one block breaks the run
  Frame();
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 3);
  EXPECT_EQ(renderer_->GetStatistics()->shaderSetups, 2);
  delete c;
  delete t;
  delete b;
  delete a;
}

// A run of one shader sets the layers' state once; what each block carries
// (colours, second-unit coordinates) must still reach its own draw.
TEST_F(RenderTest, BlocksOfARunKeepTheirOwnArrays) {
  auto s = MakeShader(2);
  s->layers[0].texture = SolidTexture(255, 255, 255, 255);
  s->layers[0].texEnvMode = GL_MODULATE;
  QBitMap halves(32, 4, 4); // grey on the left, white on the right
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      uint8_t *p = halves.GetPixelPointer(x, y);
      p[0] = p[1] = p[2] = x < 2 ? 128 : 255, p[3] = 255;
    }
  s->layers[1].texture = new DBitMapTexture(&halves);
  s->layers[1].texEnvMode = GL_MODULATE;
  struct Case {
    float x, z; // farthest first: drawn in this order
    bool green; // vertex colours
    float s;    // second unit's coordinate: grey below 0.5, white above
    gltest::Pixel expected;
  };
  const Case cases[] = {{-4.5f, -2, true, 0.7f, {0, 255, 0, 255}},
                        {0, -1, false, 0.3f, {128, 128, 128, 255}},
                        {4.5f, 0, false, 0.7f, {255, 255, 255, 255}}};
  float greens[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  float coords[3][8];
  std::vector<Quad *> quads;
  for (int i = 0; i < 3; i++) {
    const Case &c = cases[i];
    for (int v = 0; v < 4; v++) coords[i][2 * v] = c.s, coords[i][2 * v + 1] = 0.5f;
    quads.push_back(new Quad(scene_.get(), "q", s.get(), c.x - 1, -1, c.x + 1, 1, c.z));
    quads.back()->geometry.texCoords = coords[i];
    if (c.green) quads.back()->geometry.colors = greens;
    scene_->AddNode(quads.back(), nullptr);
  }
  PGLCallCounter<&PGLDispatch::BindTexture> binds;
  PGLCallCounter<&PGLDispatch::GetTexParameteriv> readBacks;
  Frame();
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 3);
  EXPECT_EQ(renderer_->GetStatistics()->shaderSetups, 1);
  // Each layer's texture bound and checked once for the whole run.
  EXPECT_EQ(binds.Count(), 2);
  EXPECT_EQ(readBacks.Count(), 2 * 3);
  const int xs[3] = {14, 32, 53};
  for (int i = 0; i < 3; i++) {
    gltest::Pixel p = gltest::ReadPixel(xs[i], 24);
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(p[size_t(c)], cases[i].expected[size_t(c)], 2) << "block " << i;
  }
  for (Quad *q : quads) delete q;
}

TEST_F(RenderTest, EachUnitGetsItsLayersTextureEnvironment) {
  // The first shader leaves unit 0 replacing and unit 1 modulating; the
  // second's single layer modulates on unit 0 (green vertex colours).
  auto first = MakeShader(2), second = MakeShader(1);
  first->layers[0].texture = SolidTexture(255, 0, 0, 255);
  first->layers[0].texEnvMode = GL_REPLACE;
  first->layers[1].texture = SolidTexture(255, 255, 255, 255);
  first->layers[1].texEnvMode = GL_MODULATE;
  second->layers[0].texture = SolidTexture(255, 255, 255, 255);
  second->layers[0].texEnvMode = GL_MODULATE;
  first->sortKey = second->sortKey - 100; // drawn first
  float greens[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  auto *a = new Quad(scene_.get(), "a", first.get(), -5, -1, -3, 1);
  auto *b = new Quad(scene_.get(), "b", second.get(), 3, -1, 5, 1);
  b->geometry.colors = greens;
  scene_->AddNode(a, nullptr);
  scene_->AddNode(b, nullptr);
  Frame();
  EXPECT_EQ(gltest::ReadPixel(12, 24), gltest::RED);
  EXPECT_EQ(gltest::ReadPixel(52, 24), (gltest::Pixel{0, 255, 0, 255}));
  delete b;
  delete a;
}

// Layer 1 opaque red, layer 2 half-transparent blue blended over it.
struct TwoLayers {
  std::unique_ptr<DShader> shader = MakeShader(2);
  TwoLayers() {
    shader->layers[0].texture = SolidTexture(255, 0, 0, 255);
    DShaderLayer &l = shader->layers[1];
    l.texture = SolidTexture(0, 0, 255, 128);
    l.layerFlags |= DShaderLayer::BLEND;
    l.blendSrc = GL_SRC_ALPHA;
    l.blendDst = GL_ONE_MINUS_SRC_ALPHA;
  }
};

TEST_F(RenderTest, BlendedLayerTakesTwoPassesAndMatchesTheForcedOption) {
  ASSERT_FALSE(renderer_->GetOptions() & WorldRenderer::SINGLE_PASS) << "llvmpipe has multitexture";
  TwoLayers two;
  auto *q = new Quad(scene_.get(), "q", two.shader.get(), -2, -2, 2, 2);
  scene_->AddNode(q, nullptr);
  Frame();
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 2);
  gltest::Pixel multi = gltest::ReadPixel(32, 24);
  EXPECT_NEAR(multi[0], 127, 2);
  EXPECT_NEAR(multi[2], 128, 2);
  renderer_->SetOptions(renderer_->GetOptions() | WorldRenderer::SINGLE_PASS);
  Frame();
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 2);
  EXPECT_EQ(gltest::ReadPixel(32, 24), multi);
  EXPECT_EQ(gltest::ReadPixel(2, 2), gltest::BLACK) << "outside the quad";
  delete q;
}

TEST_F(RenderTest, LayersThatJoinShareOnePass) {
  // Red modulated by a half-grey second layer: one pass, two units.
  auto s = MakeShader(2);
  s->layers[0].texture = SolidTexture(255, 0, 0, 255);
  s->layers[1].texture = SolidTexture(128, 128, 128, 255);
  s->layers[1].texEnvMode = GL_MODULATE;
  auto *q = new Quad(scene_.get(), "q", s.get(), -2, -2, 2, 2);
  scene_->AddNode(q, nullptr);
  Frame();
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 1);
  EXPECT_NEAR(gltest::ReadPixel(32, 24)[0], 128, 2);
  // Element by element gives the same picture.
  renderer_->SetOptions(renderer_->GetOptions() | WorldRenderer::ARRAY_ELEMENTS);
  Frame();
  EXPECT_NEAR(gltest::ReadPixel(32, 24)[0], 128, 2);
  delete q;
}

TEST_F(RenderTest, UnknownTexGenWarnsOnEveryDraw) {
  auto s = MakeShader(1);
  s->layers[0].texture = SolidTexture(0, 255, 0, 255);
  s->layers[0].texGen[3] = 12345;
  vtest::MessageCapture cap;
  auto *q = new Quad(scene_.get(), "q", s.get(), -2, -2, 2, 2);
  auto *r = new Quad(scene_.get(), "r", s.get(), 3, -2, 5, 2); // same run
  scene_->AddNode(q, nullptr);
  scene_->AddNode(r, nullptr);
  Frame();
  Frame();
  EXPECT_EQ(cap.count(), 4u) << cap.all();
  EXPECT_TRUE(cap.contains("WorldRenderer:SetupLayer(); texGen[3]=12345 unknown"));
  EXPECT_EQ(gltest::ReadPixel(32, 24), (gltest::Pixel{0, 255, 0, 255}));
  delete r;
  delete q;
}

TEST_F(RenderTest, SettingsTable) {
  vtest::TempDir dir;
  std::ofstream(dir.file("r.ini")) << "renderer\n{\n  single_pass=0\n  stencil_shadows=1\n  fog=1\n"
                                      "  depth_of_field=1\n  bloom\n  {\n    enable=1\n  }\n}\n";
  QInfo info(dir.file("r.ini").c_str());
  vtest::MessageCapture cap;
  renderer_->SetOptions(renderer_->GetOptions() | WorldRenderer::SINGLE_PASS);
  renderer_->LoadSettings(&info, "renderer");
  unsigned o = renderer_->GetOptions();
  EXPECT_TRUE(o & WorldRenderer::SINGLE_PASS) << "0 never undoes the fall-back";
  EXPECT_FALSE(o & WorldRenderer::FOG_OFF);
  EXPECT_TRUE(o & WorldRenderer::BLOOM);
  EXPECT_TRUE(o & WorldRenderer::GPU_SHADERS);
  EXPECT_FALSE(o & WorldRenderer::DEPTH_OF_FIELD);
  EXPECT_TRUE(cap.contains(
      "renderer.stencil_shadows is 1, but stencil shadows are not supported anymore."));
  EXPECT_TRUE(cap.contains("but renderer.motionBlurPasses is only 0"));
  // Bloom has no scene target in its off form: reported each frame.
  auto s = MakeShader(1);
  auto *q = new Quad(scene_.get(), "q", s.get(), -2, -2, 2, 2);
  scene_->AddNode(q, nullptr);
  cap.clear();
  Frame();
  EXPECT_TRUE(cap.contains("no motionblur FBO! Set renderer.bloom.enable to 0."));
  for (int i = 1; i < 100; i++) EXPECT_EQ(renderer_->GetJitter(i), 0.0f) << i;
  delete q;
}

} // namespace

namespace {

TEST_F(RenderTest, UnskinnedBlockThroughTheStandardVertexProgram) {
  // The standard vertex program skins whatever unit 6's coordinate weights; a
  // block without skin must keep its shape (not collapse to the origin).
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("plain_f.cg"),
                        "#version 450 compatibility\n"
                        "layout(binding = 0) uniform sampler2D layer0;\n"
                        "void main() { gl_FragColor = texture(layer0, gl_TexCoord[0].st); }\n");
  DGPUShaderManager *programs = kzmGetGPUShaderManager();
  const std::string &folder = SHADERS;
  auto s = MakeShader(1);
  s->layers[0].texture = SolidTexture(0, 255, 0, 255);
  s->vertexShader = programs->AttachVertexShader((folder + "/dyn_standard_v.cg").c_str());
  s->fragmentShader = programs->AttachFragmentShader(dir.file("plain_f.cg").c_str());
  ASSERT_NE(s->vertexShader, 0);
  ASSERT_NE(s->fragmentShader, 0);
  // Off-centre, so a collapse to the origin cannot pass for it.
  auto *q = new Quad(scene_.get(), "q", s.get(), 1, 1, 3, 3);
  scene_->AddNode(q, nullptr);
  Frame();
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 1);
  // The square spans pixels 32 + 1 .. 3 units at 4.8 pixels a unit.
  EXPECT_EQ(gltest::ReadPixel(32 + 10, 24 + 10), (gltest::Pixel{0, 255, 0, 255}));
  EXPECT_EQ(gltest::ReadPixel(32 - 10, 24 - 10), gltest::BLACK);
  delete q;
  programs->Release(&s->vertexShader);
  programs->Release(&s->fragmentShader);
}

} // namespace
