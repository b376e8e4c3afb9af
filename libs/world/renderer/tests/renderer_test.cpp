// The sort, the block loop's state set-up and the layer drawers, with pixels
// read back.
#include "rendertest.h"

#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/shader/dgpushadermanager.h"
#include "platform/gl/pgltest.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "world/scene/worldtransformationnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <random>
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

// The order spelt out as a comparison of blocks, the way the rules read.
bool ReferenceBefore(const WorldRenderBlock &a, const WorldRenderBlock &b) {
  const DShader *sa = a.shader, *sb = b.shader;
  if (sa != sb) {
    if (!sa || !sb) return sa != nullptr;
    if (int c = sa->Compare(sb)) return c > 0;
    if (sb->Compare(sa) > 0) return false;
    return sa < sb;
  }
  unsigned pa = a.geometry->positionBuffer, pb = b.geometry->positionBuffer;
  if (pa != pb) return pa > pb;
  auto d = [](const WorldRenderBlock &x) {
    float v = x.node ? x.node->GetDistance() : 0;
    return std::isnan(v) ? INFINITY : v;
  };
  bool farFirst = !sa || sa->layerCount <= 0 || sa->layers[0].blendSrc == GL_ONE;
  return farFirst ? d(a) > d(b) : d(a) < d(b);
}

// Frames of random blocks: shaders of a few orders, blending and not, none;
// buffers shared and not; distances equal, signed zeros, NaN, no node. The
// sort must give what a stable sort by the rules gives, up to the pool's
// size and past it.
TEST_F(RenderTest, SortMatchesTheRulesOnRandomFrames) {
  std::vector<std::unique_ptr<DShader>> shaders;
  for (int i = 0; i < 12; i++) {
    shaders.push_back(MakeShader(i % 5 ? 1 : 0));
    shaders.back()->sortKey = i % 3;
    shaders.back()->group = i % 2;
    if (i % 4 == 1) shaders.back()->layers[0].blendSrc = GL_SRC_ALPHA;
  }
  WorldGeometry geometries[4];
  const unsigned buffers[4] = {0, 3, 7, 0xffffffffu};
  for (int i = 0; i < 4; i++) geometries[i].positionBuffer = buffers[i];
  const float distances[] = {0.0f, -0.0f, 1.0f, 1.0f, 2.5f, 1e30f, -4.0f, NAN, INFINITY};
  std::vector<std::unique_ptr<Dist>> nodes;
  for (float d : distances) nodes.push_back(std::make_unique<Dist>(scene_.get(), d));

  struct Case {
    int count;
    unsigned seed;
  };
  const Case cases[] = {{2, 1},
                        {40, 2},
                        {700, 3},
                        {WorldScene::MAX_RENDER_BLOCKS, 4},
                        {WorldScene::MAX_RENDER_BLOCKS + 17, 5}};
  for (const Case &c : cases) {
    std::mt19937 rng(c.seed);
    std::vector<WorldRenderBlock> blocks(size_t(c.count));
    for (WorldRenderBlock &b : blocks) {
      unsigned r = rng();
      b.shader = r % 13 == 12 ? nullptr : shaders[r % 13].get();
      b.geometry = &geometries[(r >> 8) % 4];
      size_t n = (r >> 12) % (nodes.size() + 1);
      b.node = n < nodes.size() ? nodes[n].get() : nullptr;
    }
    std::vector<WorldRenderBlock> expected = blocks;
    std::stable_sort(expected.begin(), expected.end(), ReferenceBefore);
    // Twice: the second sort reuses the sorter's tables.
    for (int pass = 0; pass < 2; pass++) {
      std::vector<WorldRenderBlock> sorted = blocks;
      renderer_->SortBlocks(sorted.data(), c.count);
      int wrong = 0;
      for (size_t i = 0; i < sorted.size(); i++) {
        const WorldRenderBlock &a = sorted[i], &e = expected[i];
        if (a.shader != e.shader || a.node != e.node || a.geometry != e.geometry) {
          if (wrong++ == 0)
            ADD_FAILURE() << c.count << " blocks, pass " << pass << ": first at " << i;
        }
      }
      EXPECT_EQ(wrong, 0) << c.count << " blocks";
    }
  }
}

// Shaders the order cannot tell apart (equal keys) still keep their blocks in
// one run each, whatever order the blocks came in.
TEST_F(RenderTest, EqualShadersKeepTheirRuns) {
  auto a = MakeShader(1), b = MakeShader(1);
  WorldGeometry g;
  Dist near(scene_.get(), 1), far(scene_.get(), 9);
  std::vector<WorldRenderBlock> blocks(6);
  for (size_t i = 0; i < blocks.size(); i++) {
    blocks[i].shader = i % 2 ? a.get() : b.get();
    blocks[i].geometry = &g;
    blocks[i].node = i % 3 ? &near : &far;
  }
  renderer_->SortBlocks(blocks.data(), int(blocks.size()));
  int runs = 1;
  for (size_t i = 1; i < blocks.size(); i++) runs += blocks[i].shader != blocks[i - 1].shader;
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(blocks[0].node, &far) << "GL_ONE: far first within the run";
}

// Blocks of one run drawn from memory arrays: the current colour and the
// empty array buffer are set once for the run, not for every draw, and a
// block drawn from a buffer object before them leaves none bound behind it.
TEST_F(RenderTest, ARunSetsColourAndArrayBufferOnce) {
  ASSERT_NE(glGenBuffersARB, nullptr);
  auto s = MakeShader(1);
  s->layers[0].texture = SolidTexture(0, 255, 0, 255);
  s->layers[0].texEnvMode = GL_MODULATE;
  struct Case {
    float x0, x1;
    bool buffer; // positions from a buffer object
  };
  const Case cases[] = {{-5, -3, false}, {-1, 1, true}, {3, 5, false}};
  std::vector<std::unique_ptr<Quad>> quads;
  GLuint name = 0;
  glGenBuffersARB(1, &name);
  for (const Case &c : cases) {
    quads.push_back(std::make_unique<Quad>(scene_.get(), "q", s.get(), c.x0, -1, c.x1, 1));
    if (c.buffer) {
      const float *p = quads.back()->geometry.positions;
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
      glBufferDataARB(GL_ARRAY_BUFFER_ARB, 12 * sizeof(float), p, GL_STATIC_DRAW_ARB);
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      quads.back()->geometry.positionBuffer = name;
    }
    scene_->AddNode(quads.back().get(), nullptr);
  }
  {
    PGLCallCounter<&PGLDispatch::Color4f> colours;
    PGLCallCounter<&PGLDispatch::BindBufferARB> binds;
    Frame();
    EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 3);
    EXPECT_EQ(renderer_->GetStatistics()->shaderSetups, 1);
    EXPECT_EQ(colours.Count(), 1);
    // The buffer block sorts first: its buffer, then 0 back after its
    // pointer; the memory arrays after it need no bind at all.
    EXPECT_EQ(binds.Count(), 2);
  }
  const int xs[3] = {13, 32, 51};
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(gltest::ReadPixel(xs[i], 24), (gltest::Pixel{0, 255, 0, 255})) << "block " << i;
  EXPECT_EQ(gltest::ReadPixel(22, 24), gltest::BLACK) << "between the blocks";
  quads.clear();
  glDeleteBuffersARB(1, &name);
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

TEST_F(RenderTest, AGeometryObjectDrawsStraightThroughTheRenderer) {
  // A white square over window pixels 8..24 in both directions.
  DGeode model;
  auto *geob = new DGeob(&model);
  geob->vertices = 4;
  for (float v : {8.f, 8.f, 0.f, 24.f, 8.f, 0.f, 24.f, 24.f, 0.f, 8.f, 24.f, 0.f})
    geob->positions.push_back(v);
  for (int i : {0, 1, 2, 0, 2, 3}) geob->indices.push_back(uint16_t(i));
  model.AddGeob(geob);
  WindowPixels();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glColor4f(1, 1, 1, 1);
  auto drawn = [&](const char *how) {
    SCOPED_TRACE(how);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const WorldGeometry &g = renderer_->GetCurrent();
    if (g.positionBuffer) glBindBufferARB(GL_ARRAY_BUFFER_ARB, g.positionBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, g.positionBuffer ? nullptr : g.positions);
    renderer_->DrawCurrent();
    glDisableClientState(GL_VERTEX_ARRAY);
    if (g.positionBuffer) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(gltest::ReadPixel(16, 16)[0], 255);
    EXPECT_EQ(gltest::ReadPixel(4, 16)[0], 0);
    EXPECT_EQ(gltest::ReadPixel(16, 28)[0], 0);
  };

  renderer_->SetGeometryFromGeob(geob);
  const WorldGeometry &current = renderer_->GetCurrent();
  EXPECT_EQ(current.primitiveMode, GL_TRIANGLES);
  EXPECT_EQ(current.indexCount, 6);
  EXPECT_EQ(current.vertexCount, 4);
  EXPECT_EQ(current.positions, geob->positions.data());
  EXPECT_EQ(current.indices, geob->indices.data());
  EXPECT_EQ(current.normals, nullptr);
  EXPECT_EQ(current.positionBuffer, 0u);
  drawn("client arrays");

  // With buffer objects the renderer takes their names.
  ASSERT_TRUE(geob->EnableVBO());
  renderer_->SetGeometryFromGeob(geob);
  EXPECT_NE(current.positionBuffer, 0u);
  EXPECT_EQ(current.positionBuffer, geob->GetBuffer(DGeob::BUFFER_POSITIONS));
  EXPECT_EQ(current.indexBuffer, geob->GetBuffer(DGeob::BUFFER_INDICES));
  drawn("buffer objects");

  // Nothing to draw without an object.
  renderer_->SetGeometryFromGeob(nullptr);
  EXPECT_EQ(current.indexCount, 0);
  EXPECT_EQ(current.positions, nullptr);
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
