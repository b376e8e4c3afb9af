// Bloom, the motion blur's methods and composite, and auto exposure, with
// render targets read back.
#include "rendertest.h"

#include "kzm/display/ddistorter.h"
#include "kzm/display/dmasker.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dpipe.h"
#include "platform/gl/pgltest.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/sourcedir.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldautoexposure.h"
#include "world/renderer/worldmotionblur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace rtest;

namespace {

const std::string FULLSCREEN = vtest::SourceDir() + "/data/renderer/fullscreen_shaders_hdr";

class FullscreenTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer_->SetFullscreenShaderFolder(FULLSCREEN.c_str());
    kzmGetDGlobal()->renderer = renderer_;
  }
  void TearDown() override {
    if (QGLContext *c = QGLContext::GetCurrent()) {
      c->BindDrawFBO(nullptr, 0);
      c->BindReadFBO(nullptr, 0);
    }
    kzmGetDGlobal()->renderer = nullptr;
    RenderTest::TearDown();
  }
  // Loads "renderer { <body> }" as the engine would.
  void Load(const std::string &body) {
    std::ofstream(dir_.file("r.ini")) << "renderer\n{\n" << body << "\n}\n";
    QInfo info(dir_.file("r.ini").c_str());
    renderer_->LoadSettings(&info, "renderer");
  }
  static void Fill(DFBOTexture *t, float r, float g, float b) {
    QGLContext::GetCurrent()->BindDrawFBO(t, 0);
    glViewport(0, 0, t->GetWidth(), t->GetHeight());
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    QGLContext::GetCurrent()->BindDrawFBO(nullptr, 0);
    glViewport(0, 0, gltest::GLWindowTest::WIDTH, gltest::GLWindowTest::HEIGHT);
  }
  static std::array<float, 4> Read(DFBOTexture *t, int x, int y) {
    std::array<float, 4> p{};
    QGLContext::GetCurrent()->BindReadFBO(t, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, p.data());
    QGLContext::GetCurrent()->BindReadFBO(nullptr, 0);
    return p;
  }
  // The window current with its 2-D canvas, as the engine's frame paint has
  // it, then the composite.
  void CompositeToWindow() {
    WindowPixels();
    renderer_->GetMotionBlur()->EndFrame();
  }
  // A fresh renderer with the shipped folder (targets are made only once).
  void FreshRenderer() {
    scene_.reset();
    scene_ = std::make_unique<WorldScene>(&host_);
    renderer_ = static_cast<WorldRenderer *>(scene_->GetRenderer());
    renderer_->SetFullscreenShaderFolder(FULLSCREEN.c_str());
    kzmGetDGlobal()->renderer = renderer_;
  }
  vtest::TempDir dir_;
};

TEST_F(FullscreenTest, BloomChainSizesAndBrightPass) {
  Load("bloom\n{\nenable=1\nwidth=100\nheight=60\n}\nmotion_blur\n{\nmethod=4\n}");
  WorldMotionBlur *mb = renderer_->GetMotionBlur();
  ASSERT_NE(mb->GetSceneTarget(), nullptr);
  DFBOTexture *scene = mb->GetSceneTarget();
  // Left half brighter than white, right half below it.
  QGLContext::GetCurrent()->BindDrawFBO(scene, 0);
  glViewport(0, 0, scene->GetWidth(), scene->GetHeight());
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, scene->GetWidth() / 2, scene->GetHeight());
  glClearColor(1.5f, 1.25f, 3.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  QGLContext::GetCurrent()->BindDrawFBO(nullptr, 0);

  renderer_->RenderBloomMap();
  EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), nullptr) << "the window is current again";
  DFBOTexture *bright = renderer_->GetBloomBright();
  ASSERT_NE(bright, nullptr);
  EXPECT_EQ(bright->GetWidth(), 100);
  EXPECT_EQ(bright->GetHeight(), 60);
  const int sizes[3][2] = {{100, 60}, {50, 30}, {25, 15}};
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(renderer_->GetBloomBlur(i), nullptr) << i;
    EXPECT_EQ(renderer_->GetBloomBlur(i)->GetWidth(), sizes[i][0]) << i;
    EXPECT_EQ(renderer_->GetBloomBlur(i)->GetHeight(), sizes[i][1]) << i;
    EXPECT_EQ(mb->GetBloomSlot(i), renderer_->GetBloomBlur(i)) << i;
  }
  EXPECT_EQ(mb->GetBloomSlot(3), nullptr);
  auto left = Read(bright, 10, 30), right = Read(bright, 90, 30);
  EXPECT_NEAR(left[0], 0.5f, 0.01f);
  EXPECT_NEAR(left[1], 0.25f, 0.01f);
  EXPECT_NEAR(left[2], 1.0f, 0.01f);
  EXPECT_NEAR(right[0] + right[1] + right[2], 0.0f, 0.01f) << "below white leaves nothing";
  // The blur spreads the edge: the quarter target's pixel on the border is
  // between the two halves.
  auto blurLeft = Read(renderer_->GetBloomBlur(0), 10, 30);
  EXPECT_NEAR(blurLeft[2], 1.0f, 0.02f);
  auto edge = Read(renderer_->GetBloomBlur(2), 12, 7);
  EXPECT_GT(edge[2], 0.05f);
  EXPECT_LT(edge[2], 0.95f);
}

TEST_F(FullscreenTest, BloomWithoutSceneTargetReportsEveryFrame) {
  Load("bloom\n{\nenable=1\n}");
  vtest::MessageCapture cap;
  renderer_->RenderBloomMap();
  renderer_->RenderBloomMap();
  EXPECT_EQ(cap.count(), 2u) << cap.all();
  EXPECT_TRUE(cap.contains(
      "WorldRenderer:RenderBloomMap(); no motionblur FBO! Set renderer.bloom.enable to 0."));
}

TEST_F(FullscreenTest, AccumulationCompletesEveryFifthFrameAndCapsPasses) {
  Load("motion_blur\n{\nmethod=1\npasses=4\n}");
  std::vector<bool> got;
  for (int i = 0; i < 10; i++) got.push_back(renderer_->AccumulateFrame());
  EXPECT_EQ(
      got, (std::vector<bool>{false, false, false, false, true, false, false, false, false, true}));
  while (glGetError() != GL_NO_ERROR) {} // a visual without accumulation buffer refuses the calls

  vtest::MessageCapture cap;
  Load("motion_blur\n{\nmethod=1\npasses=150\n}");
  EXPECT_EQ(renderer_->GetMotionBlur()->GetPasses(), 100);
  EXPECT_TRUE(cap.contains("150 passes")) << cap.all();
  for (int i = 0; i < 100; i++) EXPECT_FALSE(renderer_->AccumulateFrame()) << i;
  EXPECT_TRUE(renderer_->AccumulateFrame());
  while (glGetError() != GL_NO_ERROR) {}
  Load("motion_blur\n{\nmethod=1\npasses=1\n}");
  EXPECT_TRUE(renderer_->AccumulateFrame());
}

TEST_F(FullscreenTest, FrameMergeOnlyFor800WideViewsAndSaturates) {
  Load("motion_blur\n{\nmethod=3\n}");
  WorldMotionBlur *mb = renderer_->GetMotionBlur();
  mb->SetViewport(QRect(0, 0, 1024, 48));
  EXPECT_EQ(mb->GetMergeBitmap(0), nullptr);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(mb->IsFrameComplete()) << i;
  mb->SetViewport(QRect(0, 0, 800, 48));
  ASSERT_NE(mb->GetMergeBitmap(0), nullptr);
  EXPECT_EQ(mb->GetMergeBitmap(0)->GetWidth(), 800);
  vtest::MessageCapture cap;
  std::vector<bool> got;
  for (int i = 0; i < 6; i++) got.push_back(mb->IsFrameComplete());
  EXPECT_EQ(got, (std::vector<bool>{false, false, true, false, false, true}));
  EXPECT_TRUE(cap.contains("AFBM: viewRect 800x48"));

  struct Case {
    uint8_t dst, src, want;
  } cases[] = {{10, 40, 20}, {250, 255, 255}, {200, 252, 255},
               {0, 3, 0},    {192, 252, 255}, {191, 255, 254}};
  for (const Case &c : cases) {
    uint8_t d = c.dst;
    WorldMotionBlur::MergeBytes(&d, &c.src, 1);
    EXPECT_EQ(d, c.want) << int(c.dst) << " + " << int(c.src) << " / 4";
  }
}

TEST_F(FullscreenTest, MethodRangeAndRenderRectangles) {
  Load("motion_blur\n{\nmethod=2\nblur_alpha=0.8\n}");
  WorldMotionBlur *mb = renderer_->GetMotionBlur();
  vtest::MessageCapture cap;
  mb->SetMethod(5);
  EXPECT_TRUE(cap.contains("WorldMotionBlur:SetMethod(5) out of range 0..4"));
  EXPECT_EQ(mb->GetMethod(), 2);
  mb->SetViewport(QRect(0, 0, 1280, 720));
  EXPECT_EQ(mb->GetRenderRect().width, 1024);
  EXPECT_EQ(mb->GetRenderRect().height, 512);
  mb->AdaptBlurAlpha(50);
  EXPECT_FLOAT_EQ(mb->GetBlurAlpha(), 0.4f);
  mb->AdaptBlurAlpha(200);
  EXPECT_FLOAT_EQ(mb->GetBlurAlpha(), 0.8f);
  EXPECT_EQ(mb->GetVelocityTarget(), nullptr);
  // No scene target for method 2, so the fbo size keys are not used; and the
  // main window's size stands in for 0.
  EXPECT_EQ(mb->GetTargetWidth(), 64);
  EXPECT_EQ(mb->GetTargetHeight(), 48);
}

TEST_F(FullscreenTest, TheSceneTargetWaitsForTheFirstFrameDrawnIntoIt) {
  // Read settings make no target, whatever the method; the first frame with
  // the render-target method makes it, float as before, with the auto
  // exposure on it, also when a console switched to the method later.
  for (int later = 0; later < 2; later++) {
    SCOPED_TRACE(later);
    FreshRenderer();
    Load(later ? "motion_blur\n{\nmethod=2\n}" : "motion_blur\n{\nmethod=4\n}");
    WorldMotionBlur *mb = renderer_->GetMotionBlur();
    EXPECT_FALSE(mb->HasSceneTarget());
    mb->SetViewport(QRect(0, 0, 64, 48));
    if (later) {
      mb->BeginFrame();
      mb->EndFrame();
      EXPECT_FALSE(mb->HasSceneTarget()) << "another method draws into the window";
      mb->SetMethod(WorldMotionBlur::RENDER_TARGET);
      EXPECT_FALSE(mb->HasSceneTarget());
    }
    mb->BeginFrame();
    ASSERT_TRUE(mb->HasSceneTarget());
    DFBOTexture *target = mb->GetSceneTarget();
    EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), target);
    EXPECT_EQ(renderer_->GetAutoExposure()->GetTarget(0), target);
    EXPECT_EQ(target->GetWidth(), 64);
    glClearColor(2, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_FLOAT_EQ(Read(target, 10, 10)[0], 2) << "float colour";
    mb->BeginFrame();
    EXPECT_EQ(mb->GetSceneTarget(), target) << "made once";
  }
}

TEST_F(FullscreenTest, CopyTextureBlendsThePreviousResult) {
  Load("motion_blur\n{\nmethod=2\nblur_alpha=0.5\n}");
  WorldMotionBlur *mb = renderer_->GetMotionBlur();
  mb->SetViewport(QRect(0, 0, 64, 48)); // renders at 64 x 32
  glViewport(0, 0, 64, 48);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  mb->EndFrame();
  gltest::Pixel first = gltest::ReadPixel(32, 24);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  mb->EndFrame();
  gltest::Pixel second = gltest::ReadPixel(32, 24);
  EXPECT_NEAR(second[0], first[0] / 2, 3) << "half of the previous result";
  EXPECT_NEAR(second[2], 128, 3) << "half of the new frame";
}

TEST_F(FullscreenTest, CompositeBlendsAndBindsUnitsPastTheCache) {
  Load("motion_blur\n{\nmethod=4\nblur_alpha=0.5\nvelocity_map=1\n}");
  WorldMotionBlur *mb = renderer_->GetMotionBlur();
  ASSERT_NE(mb->GetSceneTarget(), nullptr);
  ASSERT_NE(mb->GetVelocityTarget(), nullptr);
  EXPECT_EQ(mb->GetSceneTarget()->GetWidth(), 64);
  mb->SetViewport(QRect(0, 0, 64, 48));
  mb->BeginFrame();
  EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), mb->GetSceneTarget());
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  QGLContext::GetCurrent()->BindFBO(nullptr, 0);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  mb->BeginFrame();
  mb->EndFrame();
  EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), nullptr);
  gltest::Pixel p = gltest::ReadPixel(32, 24);
  EXPECT_NEAR(p[0], 128, 3);
  EXPECT_NEAR(p[1], 128, 3);

  // Ten bloom slots run from unit 2 to unit 11: the last four are past the
  // state cache's eight words.
  std::vector<std::unique_ptr<DFBOTexture>> slots;
  for (int i = 0; i < WorldMotionBlur::MAX_BLOOM_SLOTS; i++) {
    slots.push_back(std::make_unique<DFBOTexture>(4, 4, 0, 16));
    slots.back()->NoDepthBuffer();
    ASSERT_TRUE(slots.back()->Create());
    Fill(slots.back().get(), 1, 1, 1);
    mb->SetBloomSlot(i, slots.back().get());
  }
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  if (units < 16) GTEST_SKIP() << "only " << units << " texture units";
  mb->EndFrame();
  EXPECT_EQ(mb->GetBoundUnit(1), mb->GetVelocityTarget()->GetColorTexture(0));
  for (int i = 0; i < WorldMotionBlur::MAX_BLOOM_SLOTS; i++) {
    EXPECT_EQ(mb->GetBoundUnit(2 + i), slots[size_t(i)]->GetColorTexture(0)) << i;
    glActiveTexture(GL_TEXTURE0 + 2 + i);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), slots[size_t(i)]->GetColorTexture(0)) << "unit " << 2 + i;
    if (2 + i >= 8) {
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "no fixed-function enable on " << 2 + i;
    }
  }
  glActiveTexture(GL_TEXTURE0);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_TRUE(scene_->GetPipe()->SyncCheck("composite")) << "the cache agrees with GL";
  for (int i = 0; i < WorldMotionBlur::MAX_BLOOM_SLOTS; i++) mb->SetBloomSlot(i, nullptr);
}

TEST_F(FullscreenTest, AutoExposureFormulaAndClamps) {
  std::ofstream(dir_.file("a.ini")) << "ae\n{\ngradient=1\noffset=0.5\nmin=0.6\nmax=4\n}\n";
  QInfo info(dir_.file("a.ini").c_str());
  WorldAutoExposure ae;
  ae.LoadSettings(&info, "ae");
  struct Case {
    float luminance, want;
  } cases[] = {{0.5f, 2.5f}, {0.005f, 4.0f}, {0.01f, 4.0f},
               {0.2f, 4.0f}, {10.0f, 0.6f},  {1.0f, 1.5f}};
  for (const Case &c : cases) EXPECT_FLOAT_EQ(ae.TargetFor(c.luminance), c.want) << c.luminance;
  ae.SetExposure(3);
  EXPECT_FLOAT_EQ(ae.GetExposure(), 3.0f);
  EXPECT_FLOAT_EQ(ae.GetTargetExposure(), 3.0f);
  vtest::MessageCapture cap;
  ae.Create(nullptr, renderer_);
  EXPECT_TRUE(cap.contains("WorldAutoExposure:Create(); passed fboBase=0 - not creating"));
  EXPECT_EQ(ae.Measure(), 0.0f);
}

TEST_F(FullscreenTest, AutoExposureFilterStepCap) {
  WorldAutoExposure fresh; // defaults: filter at 0, target 1, gain 0.05
  QTimer *t = fresh.GetTimer();
  t->Stop();
  t->Reset();
  t->AdjustMilliSeconds(250);
  fresh.Update(); // 100 steps from 0 towards 1, not 250
  float want = 1.0f - std::pow(0.95f, 100.0f);
  EXPECT_NEAR(fresh.GetExposure(), want, 1e-4f);
  EXPECT_EQ(fresh.GetMeasuredLuminance(), 0.0f) << "no target created: nothing measured";
}

TEST_F(FullscreenTest, AutoExposureChainAndUniformLuminance) {
  {
    DFBOTexture big(1280, 720, 0, 16);
    big.SetInternalFormat(0x881A);
    ASSERT_TRUE(big.Create());
    WorldAutoExposure ae;
    ae.Create(&big, renderer_);
    int want = 512;
    int i = 1;
    for (; ae.GetTarget(i); i++, want /= 2) {
      EXPECT_EQ(ae.GetTarget(i)->GetWidth(), want) << i;
      EXPECT_EQ(ae.GetTarget(i)->GetHeight(), want) << i;
    }
    EXPECT_EQ(i, 11) << "512 down to 1";
  }
  // Frames that are not square end the chain wider than tall.
  const int sizes[][2] = {{640, 480}, {320, 240}, {512, 256}, {100, 300}};
  for (auto &size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    DFBOTexture frame(size[0], size[1], 0, 16);
    frame.SetInternalFormat(0x881A);
    ASSERT_TRUE(frame.Create());
    WorldAutoExposure ae;
    ae.Create(&frame, renderer_);
    for (float level : {0.5f, 2.0f}) {
      Fill(&frame, level, level, level);
      EXPECT_NEAR(ae.Measure(), level, 0.01f * level) << level;
    }
    // Every part of the frame counts: the right half lit, the left dark.
    QGLContext::GetCurrent()->BindDrawFBO(&frame, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, size[0] / 2, size[1]);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    QGLContext::GetCurrent()->BindDrawFBO(nullptr, 0);
    // About half of 2; the reduction's own edge sampling shifts it a little.
    EXPECT_NEAR(ae.Measure(), 1.0f, 0.3f);
  }
  Load("motion_blur\n{\nmethod=4\n}\nauto_exposure\n{\ntime_per_sample=100\n}");
  WorldAutoExposure *ae = renderer_->GetAutoExposure();
  ASSERT_NE(ae->GetTarget(0), nullptr) << "created on the motion blur's target";
  EXPECT_TRUE(renderer_->IsAutoExposureOn());
  for (float level : {0.5f, 2.0f}) {
    Fill(ae->GetTarget(0), level, level, level);

    EXPECT_NEAR(ae->Measure(), level, 0.01f * level) << level;
  }
  Fill(ae->GetTarget(0), 0.25f, 0.5f, 1.0f);
  EXPECT_NEAR(ae->Measure(), 0.28f * 0.25f + 0.59f * 0.5f + 0.13f * 1.0f, 0.05f);
  // A steady 16 ms frame measures on the seventh update.
  Fill(ae->GetTarget(0), 0.5f, 0.5f, 0.5f);
  QTimer *t = ae->GetTimer();
  t->Stop();
  t->Reset();
  int measuredAt = 0;
  for (int i = 1; i <= 10 && !measuredAt; i++) {
    t->AdjustMilliSeconds(16);
    ae->Update();
    if (ae->GetMeasuredLuminance() > 0) measuredAt = i;
    t->Stop();
  }
  EXPECT_EQ(measuredAt, 7);
  EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), nullptr);
}

} // namespace

namespace {

// The shipped blur program: the whole 5 x 5 box in one draw.
const char *ONE_DRAW_BOX = R"(#version 450 compatibility
layout(binding = 0) uniform sampler2D source;
uniform mat4 textureMatrix;
uniform float texelSize;
void main() {
  vec2 uv = gl_TexCoord[0].st;
  vec3 sum = vec3(0.0);
  for (int y = -2; y <= 2; y++)
    for (int x = -2; x <= 2; x++) sum += texture(source, uv + vec2(x, y) * texelSize).rgb;
  gl_FragColor = vec4(sum / 25.0, 1.0);
}
)";

// Bright rectangles of many colours over a dark frame.
void PaintPattern(DFBOTexture *t) {
  QGLContext::GetCurrent()->BindDrawFBO(t, 0);
  glViewport(0, 0, t->GetWidth(), t->GetHeight());
  glClearColor(0.2f, 0.4f, 0.1f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(n));
  };
  for (int i = 0; i < 40; i++) {
    glScissor(next(t->GetWidth()), next(t->GetHeight()), 1 + next(12), 1 + next(12));
    glClearColor(1 + next(200) / 100.0f, 1 + next(200) / 100.0f, 0.5f + next(250) / 100.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  QGLContext::GetCurrent()->BindDrawFBO(nullptr, 0);
}

std::vector<uint8_t> ReadBytes(DFBOTexture *t) {
  std::vector<uint8_t> b(size_t(t->GetWidth() * t->GetHeight() * 4));
  QGLContext::GetCurrent()->BindReadFBO(t, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, t->GetWidth(), t->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, b.data());
  QGLContext::GetCurrent()->BindReadFBO(nullptr, 0);
  return b;
}

} // namespace

// With the split program shipped beside it, the first blur step runs as a
// pass along x and one along y; its bytes must be those of the one-draw box,
// up to the rounding of the first half and of the rasterizer's 8-bit
// filtering. A folder without the split program (here the reference) blurs
// every step in one draw.
TEST_F(FullscreenTest, SeparableBloomMatchesTheOneDrawBox) {
  std::ofstream(dir_.file("bloom_filter_f.cg")) << ONE_DRAW_BOX;
  for (const char *f : {"blurh_v.cg", "bloom_bright_f.cg", "luminance_downsample_v.cg",
                        "luminance_downsample_f.cg"}) {
    std::ifstream in(FULLSCREEN + "/" + f);
    std::ofstream(dir_.file(f)) << in.rdbuf();
  }
  struct Case {
    int w, h;
  } cases[] = {{512, 512}, {100, 60}, {101, 61}}; // odd: one draw, as the reference
  for (const Case &k : cases) {
    std::string size = "bloom\n{\nenable=1\nwidth=" + std::to_string(k.w) +
                       "\nheight=" + std::to_string(k.h) + "\n}\nmotion_blur\n{\nmethod=4\n}";
    auto oneDraw = std::make_unique<WorldScene>(&host_);
    auto *reference = static_cast<WorldRenderer *>(oneDraw->GetRenderer());
    reference->SetFullscreenShaderFolder(dir_.path().c_str());
    kzmGetDGlobal()->renderer = reference;
    {
      std::ofstream(dir_.file("r.ini")) << "renderer\n{\n" << size << "\n}\n";
      QInfo info(dir_.file("r.ini").c_str());
      reference->LoadSettings(&info, "renderer");
    }
    PaintPattern(reference->GetMotionBlur()->GetSceneTarget());
    reference->RenderBloomMap();
    ASSERT_NE(reference->GetBloomBlur(2), nullptr);
    std::vector<uint8_t> want[3];
    for (int i = 0; i < 3; i++) want[i] = ReadBytes(reference->GetBloomBlur(i));

    Load(size);
    kzmGetDGlobal()->renderer = renderer_;
    PaintPattern(renderer_->GetMotionBlur()->GetSceneTarget());
    renderer_->RenderBloomMap();
    for (int i = 0; i < 3; i++) {
      ASSERT_NE(renderer_->GetBloomBlur(i), nullptr);
      std::vector<uint8_t> got = ReadBytes(renderer_->GetBloomBlur(i));
      ASSERT_EQ(got.size(), want[i].size());
      int worst = 0, differing = 0, lit = 0;
      for (size_t j = 0; j < got.size(); j++) {
        int d = std::abs(int(got[j]) - int(want[i][j]));
        worst = std::max(worst, d);
        differing += d != 0;
        lit += want[i][j] > 0 && j % 4 != 3;
      }
      EXPECT_GT(lit, int(got.size() / 8)) << "the pattern reaches step " << i;
      EXPECT_LE(worst, 1) << k.w << "x" << k.h << " step " << i;
      EXPECT_LE(differing, int(got.size() / 8)) << k.w << "x" << k.h << " step " << i;
    }
    oneDraw.reset();
    FreshRenderer();
  }
}

namespace {

// A track's first filter of the projector kind: with no bloom or velocity
// target the warp is on unit 2 and the mask on unit 3. The warp gives, at
// each output place, the offset to the place to show; the mask's alpha
// blacks out; green carries the edge blend's p and blue its gamma.
const char *PROJECTOR_FILTER = R"(#version 450 compatibility
layout(binding = 0) uniform sampler2D scene;
layout(binding = 2) uniform sampler2D warp;
layout(binding = 3) uniform sampler2D mask;
uniform float alpha;
uniform float edgeBlendP;
uniform float edgeBlendGamma;
void main() {
  vec2 st = gl_TexCoord[0].st;
  vec4 w = texture(warp, st) * 255.0;
  vec2 offset = vec2((w.r * 256.0 + w.g) / 65535.0 * 2.0 - 1.0, (w.b * 256.0 + w.a) / 65535.0 * 2.0 - 1.0);
  float red = texture(scene, st + offset).r * (1.0 - texture(mask, st).a);
  gl_FragColor = vec4(red, edgeBlendP, edgeBlendGamma * 0.25, alpha);
}
)";

} // namespace

TEST_F(FullscreenTest, ProjectorWarpMaskAndEdgeBlendReachTheComposite) {
  vtest::TempDir cwd(true); // the distorter writes its dump under the working folder
  for (const auto &e : std::filesystem::directory_iterator(FULLSCREEN))
    std::filesystem::copy_file(e.path(), dir_.file(e.path().filename().string()));
  std::ofstream(dir_.file("projector_f.cg")) << PROJECTOR_FILTER;
  renderer_->SetFullscreenShaderFolder(dir_.path().c_str());
  // Mask: the left quarter opaque.
  QBitMap mask(32, 64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 16; x++) mask.GetPixelPointer(x, y)[3] = 255;
  ASSERT_TRUE(mask.WriteTGA(dir_.file("mask.tga").c_str(), QBitMap::TGA_32));

  auto settings = [&](float shift, bool masked) {
    std::string s = "edge_blend\n{\np=0.4\ngamma=2\n}\nmotion_blur\n{\nmethod=4\nblur_alpha=0\n"
                    "fs_filter1=projector_f.cg\ndistorter\n{\nenable=1\ntexture_size=64\n";
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 5; j++)
        s += "control_point_" + std::to_string(i) + std::to_string(j) + "=" +
             std::to_string(j * 0.25 + shift) + " " + std::to_string(i * 0.25) + "\n";
    s += "}\nmasker\n{\nenable=1\ntexture_size=64\nfile=" +
         (masked ? dir_.file("mask.tga") : dir_.file("none.tga")) + "\n}\n}";
    std::ofstream(dir_.file("r.ini")) << "renderer\n{\n" << s << "\n}\n";
    QInfo info(dir_.file("r.ini").c_str());
    scene_->LoadSettings(&info, "renderer");
  };
  // The scene: red left of the middle, black right of it.
  auto frame = [&] {
    WorldMotionBlur *mb = renderer_->GetMotionBlur();
    mb->SetViewport(QRect(0, 0, 64, 48));
    DFBOTexture *t = mb->GetSceneTarget();
    QGLContext::GetCurrent()->BindDrawFBO(t, 0);
    glViewport(0, 0, 64, 48);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 32, 48);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    CompositeToWindow();
    std::vector<int> row;
    for (int x = 0; x < 64; x++) row.push_back(gltest::ReadPixel(x, 24)[0]);
    return row;
  };
  auto edge = [](const std::vector<int> &row) { // first column from the left that isn't red
    int x = 0;
    while (x < 64 && row[size_t(x)] > 128) x++;
    return x;
  };

  settings(0, false);
  WorldMotionBlur *mb = renderer_->GetMotionBlur();
  ASSERT_NE(mb->GetDistorter(), nullptr);
  ASSERT_TRUE(mb->GetDistorter()->IsEnabled());
  ASSERT_NE(mb->GetMasker(), nullptr);
  std::vector<int> plain = frame();
  EXPECT_EQ(mb->GetBoundUnit(2), mb->GetDistorter()->GetTexture()->GetTextureID())
      << "no bloom: warp on 2";
  EXPECT_EQ(mb->GetBoundUnit(3), mb->GetMasker()->GetTexture()->GetTextureID());
  EXPECT_EQ(edge(plain), 32) << "an even grid shows the scene as it is";
  for (int unit : {2, 3}) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "input unit " << unit << " left textured";
  }
  glActiveTexture(GL_TEXTURE0);
  EXPECT_TRUE(scene_->GetPipe()->SyncCheck("composite"));
  gltest::Pixel p = gltest::ReadPixel(8, 24);
  EXPECT_NEAR(p[1], 102, 2) << "edgeBlendP 0.4";
  EXPECT_NEAR(p[2], 128, 2) << "edgeBlendGamma 2";

  settings(0.1f, false); // every point 0.1 to the right: the picture moves with them
  std::vector<int> warped = frame();
  EXPECT_NEAR(edge(warped), 38, 1);
  EXPECT_GT(warped[20], 200) << "left of the edge still red";

  settings(0, true);
  std::vector<int> masked = frame();
  EXPECT_LT(masked[4], 8) << "under the opaque mask";
  EXPECT_LT(masked[12], 8);
  EXPECT_GT(masked[20], 200) << "outside the mask";
  EXPECT_EQ(edge(std::vector<int>(masked.begin() + 16, masked.end())) + 16, 32);

  // Without the warp the mask moves down to unit 2.
  std::ofstream(dir_.file("r.ini"))
      << "renderer\n{\nmotion_blur\n{\nmethod=4\nmasker\n{\nenable=1\ntexture_size=8\n}\n}\n}\n";
  QInfo info(dir_.file("r.ini").c_str());
  scene_->LoadSettings(&info, "renderer");
  EXPECT_FALSE(mb->GetDistorter()->IsEnabled());
  frame();
  EXPECT_EQ(mb->GetBoundUnit(2), mb->GetMasker()->GetTexture()->GetTextureID());
}

// Without a filter the scene target is drawn texel for pixel and comes out
// exactly as stored; drawn narrower it is still filtered between columns,
// and the target is left filtering linearly for the bloom and exposure
// passes that scale it down.
TEST_F(FullscreenTest, PlainCompositeShowsTexelsAsStored) {
  struct Case {
    const char *scale;
    bool exact;
  } cases[] = {{"1", true}, {"0.5", false}};
  for (const Case &k : cases) {
    Load(std::string("motion_blur\n{\nmethod=4\nblur_alpha=0\nview_width_scale=") + k.scale +
         "\n}");
    WorldMotionBlur *mb = renderer_->GetMotionBlur();
    ASSERT_NE(mb->GetSceneTarget(), nullptr);
    mb->SetViewport(QRect(0, 0, 64, 48));
    // Columns of values that no filtering between neighbours keeps.
    std::vector<float> px(64 * 48 * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = float((i / 4 % 64) * 37 % 64) / 63.0f;
    glBindTexture(GL_TEXTURE_2D, mb->GetSceneTarget()->GetColorTexture(0));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 48, GL_RGBA, GL_FLOAT, px.data());
    CompositeToWindow();
    std::vector<uint8_t> got(64 * 48 * 4);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    std::vector<uint8_t> want = ReadBytes(mb->GetSceneTarget()); // the stored half floats as bytes
    // Half width: each pixel lies between two texels and shows their mean.
    int off = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 32; x++) {
        auto texel = [&](int i) { return int(want[size_t(y * 64 + i) * 4]); };
        int expected = k.exact ? texel(x) : (texel(2 * x) + texel(2 * x + 1) + 1) / 2;
        off += std::abs(got[size_t(y * 64 + x) * 4] - expected) > (k.exact ? 0 : 1);
      }
    EXPECT_EQ(off, 0) << "view width scale " << k.scale;
    // Drawn without a program, the bloom inputs do not texture the frame.
    if (k.exact) {
      Load("bloom\n{\nenable=1\nwidth=32\nheight=32\n}\nmotion_blur\n{\nmethod=4\nblur_alpha=0\n}");
      Fill(mb->GetSceneTarget(), 0.5f, 0.5f, 0.5f);
      renderer_->RenderBloomMap();
      ASSERT_NE(mb->GetBloomSlot(2), nullptr);
      CompositeToWindow();
      EXPECT_NEAR(gltest::ReadPixel(10, 10)[0], 128, 1)
          << "no bloom in a frame without bright parts";
      EXPECT_EQ(mb->GetBoundUnit(2), mb->GetBloomSlot(0)->GetColorTexture(0))
          << "bound all the same";
    }
    glBindTexture(GL_TEXTURE_2D, mb->GetSceneTarget()->GetColorTexture(0));
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    FreshRenderer();
  }
}

namespace {

// A 64 x 48 frame through the shipped composite program, read back as one
// byte of red and one of green per pixel (bottom row first).
struct Picture {
  std::vector<std::array<int, 2>> px;
  int Red(int x, int y) const { return px[size_t(y * 64 + x)][0]; }
  int Green(int x, int y) const { return px[size_t(y * 64 + x)][1]; }
};

// The scene: red left of the middle, green right of it, and the top
// twelve rows blue over both.
void SplitScene(DFBOTexture *t) {
  QGLContext::GetCurrent()->BindDrawFBO(t, 0);
  glViewport(0, 0, 64, 48);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 32, 48);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(32, 0, 32, 48);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 36, 64, 12);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

std::string ControlPoints(float dx, float dy) {
  std::string s;
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++)
      s += "control_point_" + std::to_string(i) + std::to_string(j) + "=" +
           std::to_string(j * 0.25 + dx) + " " + std::to_string(i * 0.25 + dy) + "\n";
  return s;
}

// First column from x0 rightwards in row y whose red is below half.
int RedEdge(const Picture &f, int y, int x0 = 0) {
  int x = x0;
  while (x < 64 && f.Red(x, y) > 100) x++;
  return x;
}

// First row from the bottom in column x that shows no red or green (the
// blue band).
int BlueEdge(const Picture &f, int x) {
  int y = 0;
  while (y < 48 && (f.Red(x, y) > 100 || f.Green(x, y) > 100)) y++;
  return y;
}

} // namespace

// The shipped first filter with each effect on and off: the velocity map
// smears along the motion, the warp moves the picture with the control
// points, the mask blacks out what it covers and the edge blend darkens the
// picture's sides along its curve. Off, each leaves the frame as it was.
TEST_F(FullscreenTest, ShippedCompositeAppliesEachEffect) {
  vtest::TempDir cwd(true); // the distorter writes its dump under the working folder
  // Mask: the left quarter and the top quarter opaque (stored rows count
  // from the bottom).
  QBitMap mask(32, 64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      if (x < 16 || y >= 48) mask.GetPixelPointer(x, y)[3] = 255;
  ASSERT_TRUE(mask.WriteTGA(dir_.file("mask.tga").c_str(), QBitMap::TGA_32));

  // Velocity bytes written where the scene was "drawn" (alpha 255).
  auto run = [&](const std::string &body, std::array<int, 4> velocity = {0, 0, 0, 0},
                 unsigned texture3D = 0) {
    FreshRenderer();
    std::ofstream(dir_.file("r.ini"))
        << "renderer\n{\nmotion_blur\n{\nmethod=4\nblur_alpha=0\nfs_filter1=composite_f.cg\n"
        << body << "\n}\n}\n";
    QInfo info(dir_.file("r.ini").c_str());
    scene_->LoadSettings(&info, "renderer");
    WorldMotionBlur *mb = renderer_->GetMotionBlur();
    EXPECT_NE(mb->GetFirstFilter(), 0) << "composite_f.cg attached";
    scene_->GetEnvironment()->exposure = 0; // no tone map: the scene's bytes as they are
    mb->SetViewport(QRect(0, 0, 64, 48));
    mb->SetTexture3D(texture3D);
    if (DFBOTexture *v = mb->GetVelocityTarget()) {
      QGLContext::GetCurrent()->BindDrawFBO(v, 0);
      glClearColor(float(velocity[0]) / 255, float(velocity[1]) / 255, float(velocity[2]) / 255,
                   float(velocity[3]) / 255);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    SplitScene(mb->GetSceneTarget());
    CompositeToWindow();
    EXPECT_TRUE(scene_->GetPipe()->SyncCheck("composite"));
    std::vector<uint8_t> bytes(64 * 48 * 4);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    Picture f;
    for (size_t i = 0; i < 64 * 48; i++) f.px.push_back({bytes[i * 4], bytes[i * 4 + 1]});
    return f;
  };
  auto edgeBlend = [](const char *enable, const char *sides) {
    return std::string("}\nedge_blend\n{\nenable=") + enable + "\nsides=" + sides +
           "\nwidth=16\np=1\ngamma=1\n";
  };

  const Picture plain = run("");
  ASSERT_EQ(RedEdge(plain, 10), 32) << "red left of the middle";
  EXPECT_EQ(BlueEdge(plain, 10), 36) << "blue over the top twelve rows";
  int red = plain.Red(10, 10), green = plain.Green(50, 10);
  EXPECT_GT(red, 150);
  EXPECT_GT(green, 150);

  // Velocity: unset, still (128 is no motion in bytes) and moving right by
  // 63/255 x 2 of the width (about 31.6 pixels): eight taps back along it.
  {
    Picture none = run("velocity_map=1\n");
    Picture still = run("velocity_map=1\n", {128, 128, 0, 255});
    EXPECT_EQ(none.px, plain.px) << "nothing drawn into the velocity target";
    EXPECT_EQ(still.px, plain.px) << "still pixels are not smeared";
    // Filled with alpha 1 (Fill), so every pixel moves.
    Picture moving = run("velocity_map=1\n", {191, 128, 0, 255});
    // At x = 40 the taps fall at 40, 35.5, 31, ..., 8.5: six of eight red.
    EXPECT_NEAR(moving.Red(40, 10), red * 6 / 8, 6);
    EXPECT_NEAR(moving.Green(40, 10), green * 2 / 8, 6);
  }

  // Warp: an even grid shows the scene as it is; points moved right or down
  // take the picture with them, and what no place maps to stays black.
  {
    auto warp = [&](float dx, float dy) {
      return run("distorter\n{\nenable=1\ntexture_size=64\n" + ControlPoints(dx, dy) + "}\n");
    };
    Picture even = warp(0, 0);
    EXPECT_EQ(RedEdge(even, 10), 32);
    EXPECT_EQ(BlueEdge(even, 10), 36);
    Picture right = warp(0.1f, 0);
    EXPECT_NEAR(RedEdge(right, 10, 10), 38, 1);
    EXPECT_LT(right.Red(2, 10) + right.Green(2, 10), 8) << "nothing maps to the left edge";
    EXPECT_EQ(BlueEdge(right, 40), 36) << "rows stay";
    // Control points' y counts from the top, as the editor draws them.
    Picture down = warp(0, 0.25f);
    EXPECT_NEAR(BlueEdge(down, 10), 24, 1) << "the blue band moved down a quarter";
    EXPECT_LT(down.Red(10, 44) + down.Green(10, 44), 8) << "nothing maps to the top rows";
    EXPECT_GT(down.Red(10, 4), 150);
    EXPECT_EQ(RedEdge(down, 4), 32) << "columns stay";
  }

  // Mask: its opaque left and top quarters black out, the rest shows.
  {
    Picture none =
        run("masker\n{\nenable=1\ntexture_size=64\nfile=" + dir_.file("none.tga") + "\n}\n");
    EXPECT_EQ(none.px, plain.px) << "an empty mask";
    Picture masked =
        run("masker\n{\nenable=1\ntexture_size=64\nfile=" + dir_.file("mask.tga") + "\n}\n");
    EXPECT_LT(masked.Red(4, 10), 8);
    EXPECT_LT(masked.Red(12, 10), 8);
    EXPECT_EQ(masked.Red(20, 10), red);
    EXPECT_EQ(masked.Green(50, 10), green);
    EXPECT_LT(masked.Green(50, 44), 8) << "the top quarter (the image's first rows)";
    EXPECT_EQ(masked.Green(50, 30), green);
  }

  // Edge blend, p 1 and gamma 1 (the ramp 1 - x): 16 pixels each side
  // fade from black at the edge; column 4's centre is 4.5/16 into it.
  {
    Picture off = run(edgeBlend("0", "3"));
    EXPECT_EQ(off.px, plain.px) << "disabled";
    Picture on = run(edgeBlend("1", "3"));
    EXPECT_NEAR(on.Red(4, 10), red * 4.5 / 16, 2);
    EXPECT_NEAR(on.Green(59, 10), green * 4.5 / 16, 2);
    EXPECT_LT(on.Red(0, 10), red / 16 + 2);
    EXPECT_EQ(on.Red(20, 10), red) << "inside the blends";
    EXPECT_EQ(on.Green(44, 10), green);
    Picture leftOnly = run(edgeBlend("1", "1"));
    EXPECT_NEAR(leftOnly.Red(4, 10), red * 4.5 / 16, 2);
    EXPECT_EQ(leftOnly.Green(59, 10), green) << "no right blend";
  }

  // A colour grade that inverts (2 x 2 x 2) reaches the frame on the unit
  // after the others; without one the colours stay (every frame above).
  {
    uint8_t invert[2 * 2 * 2 * 4];
    for (int i = 0; i < 8; i++) {
      invert[i * 4 + 0] = uint8_t(255 * (1 - (i & 1)));
      invert[i * 4 + 1] = uint8_t(255 * (1 - ((i >> 1) & 1)));
      invert[i * 4 + 2] = uint8_t(255 * (1 - ((i >> 2) & 1)));
      invert[i * 4 + 3] = 255;
    }
    GLuint grade = 0;
    glGenTextures(1, &grade);
    glBindTexture(GL_TEXTURE_3D, grade);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, invert);
    glBindTexture(GL_TEXTURE_3D, 0);
    Picture graded = run("", {0, 0, 0, 0}, grade);
    int gradeUnit = -1;
    for (int u = 1; u < WorldMotionBlur::MAX_COMPOSITE_UNITS; u++)
      if (renderer_->GetMotionBlur()->GetBoundUnit(u) == grade) gradeUnit = u;
    EXPECT_GE(gradeUnit, 2) << "bound after the (absent) velocity target";
    EXPECT_NEAR(graded.Red(10, 10), 0, 2);
    EXPECT_NEAR(graded.Green(10, 10), 255, 2) << "red inverted is cyan";
    EXPECT_NEAR(graded.Red(50, 10), 255, 2);
    EXPECT_NEAR(graded.Green(50, 10), 0, 2);
    renderer_->GetMotionBlur()->SetTexture3D(0);
    glDeleteTextures(1, &grade);
  }
}

namespace {

// The extension string without one name, as a driver without it gives it.
const char *hiddenExtension = nullptr;
PGLReplace<&PGLDispatch::GetString> *extensionString = nullptr;
const GLubyte *WithoutHidden(GLenum name) {
  const GLubyte *s = extensionString->Original()(name);
  if (name != GL_EXTENSIONS || !s || !hiddenExtension) return s;
  static std::string kept;
  kept.clear();
  std::string all(reinterpret_cast<const char *>(s)), word;
  for (size_t i = 0; i <= all.size(); i++) {
    if (i < all.size() && all[i] != ' ') {
      word += all[i];
      continue;
    }
    if (!word.empty() && word != hiddenExtension) kept += word + " ";
    word.clear();
  }
  return reinterpret_cast<const GLubyte *>(kept.c_str());
}

// Random half-float-sized values, some above white, straight into the
// frame's colour texture.
void PaintNoise(DFBOTexture *t, uint32_t seed) {
  std::vector<float> px(size_t(t->GetWidth() * t->GetHeight() * 4));
  for (float &v : px) {
    seed = seed * 1664525u + 1013904223u;
    v = float(seed >> 8) / float(1 << 24) * 4.0f;
  }
  glBindTexture(GL_TEXTURE_2D, t->GetColorTexture(0));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->GetWidth(), t->GetHeight(), GL_RGBA, GL_FLOAT,
                  px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Each of the chain's targets as the red floats it holds.
std::vector<std::vector<float>> ChainReds(WorldAutoExposure &ae) {
  std::vector<std::vector<float>> reds;
  for (int i = 1; ae.GetTarget(i); i++) {
    DFBOTexture *t = ae.GetTarget(i);
    std::vector<float> r(size_t(t->GetWidth() * t->GetHeight()));
    QGLContext::GetCurrent()->BindReadFBO(t, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t->GetWidth(), t->GetHeight(), GL_RED, GL_FLOAT, r.data());
    QGLContext::GetCurrent()->BindReadFBO(nullptr, 0);
    reds.push_back(std::move(r));
  }
  return reds;
}

} // namespace

// The chain of red-only targets holds, level by level, the floats of the
// four-channel chain a driver without swizzling gets, and measures the
// same luminance to the bit, on patterns, noise and flat frames.
TEST_F(FullscreenTest, OneChannelExposureChainMatchesTheFourChannelOne) {
  PGLReplace<&PGLDispatch::GetString> replace(&WithoutHidden);
  extensionString = &replace;
  struct Size {
    int w, h;
  } sizes[] = {{1280, 720}, {640, 480}, {100, 300}, {512, 256}};
  for (const Size &s : sizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    DFBOTexture frame(s.w, s.h, 0, 16);
    frame.SetInternalFormat(0x881A);
    ASSERT_TRUE(frame.Create());
    hiddenExtension = "GL_ARB_texture_swizzle";
    WorldAutoExposure four;
    four.Create(&frame, renderer_);
    hiddenExtension = nullptr;
    WorldAutoExposure one;
    one.Create(&frame, renderer_);
    ASSERT_FALSE(four.IsOneChannel());
    if (!one.IsOneChannel()) {
      extensionString = nullptr;
      GTEST_SKIP() << "no texture swizzling: every chain is four-channel";
    }
    for (int input = 0; input < 4; input++) {
      SCOPED_TRACE(input);
      if (input == 0) PaintPattern(&frame);
      if (input == 1 || input == 2) PaintNoise(&frame, uint32_t(77 + input));
      if (input == 3) Fill(&frame, 0.75f, 1.5f, 0.125f);
      float want = four.Measure();
      std::vector<std::vector<float>> wantReds = ChainReds(four);
      float got = one.Measure();
      EXPECT_GT(want, 0.05f);
      EXPECT_EQ(got, want);
      std::vector<std::vector<float>> gotReds = ChainReds(one);
      ASSERT_EQ(gotReds.size(), wantReds.size());
      for (size_t i = 0; i < gotReds.size(); i++)
        EXPECT_TRUE(gotReds[i] == wantReds[i]) << "level " << i + 1;
    }
  }
  extensionString = nullptr;
  EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), nullptr);
}

// The whole composite on a fixed input: bloom (split first step), the
// auto exposure measured each frame, two filter programs of a track's kind
// and the motion blur's blend over three frames. The window's bytes and the
// measured luminance are those the renderer gave before its exposure chain
// went red-only (captured with Mesa's llvmpipe; another driver filters and
// rounds in its own way, so there only the run itself is checked).
TEST_F(FullscreenTest, CompositeOfAFixedInputKeepsItsPixels) {
  for (const auto &e : std::filesystem::directory_iterator(FULLSCREEN))
    std::filesystem::copy_file(e.path(), dir_.file(e.path().filename().string()),
                               std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir_.file("filter1_f.cg"))
      << "#version 450 compatibility\n"
         "layout(binding = 0) uniform sampler2D scene;\n"
         "layout(binding = 2) uniform sampler2D bloom0;\n"
         "layout(binding = 3) uniform sampler2D bloom1;\n"
         "layout(binding = 4) uniform sampler2D bloom2;\n"
         "uniform float exposure;\nuniform float alpha;\n"
         "void main() {\n"
         "  vec2 uv = gl_TexCoord[0].st;\n"
         "  vec3 c = texture(scene, uv).rgb * exposure;\n"
         "  c += texture(bloom0, uv).rgb + texture(bloom1, uv).rgb + texture(bloom2, uv).rgb;\n"
         "  gl_FragColor = vec4(c / (c + vec3(1.0)), alpha);\n"
         "}\n";
  std::ofstream(dir_.file("filter2_f.cg")) << "#version 450 compatibility\n"
                                              "layout(binding = 0) uniform sampler2D image;\n"
                                              "void main() {\n"
                                              "  vec2 uv = gl_TexCoord[0].st;\n"
                                              "  float v = 1.0 - 0.5 * dot(uv - 0.5, uv - 0.5);\n"
                                              "  vec4 c = texture(image, uv);\n"
                                              "  gl_FragColor = vec4(c.rgb * v, c.a);\n"
                                              "}\n";
  renderer_->SetFullscreenShaderFolder(dir_.path().c_str());
  Load("bloom\n{\nenable=1\nwidth=64\nheight=64\n}\nmotion_blur\n{\nmethod=4\nblur_alpha=0.5\n"
       "fs_filter1=filter1_f.cg\nfs_filter2=filter2_f.cg\n}\nauto_exposure\n{\n"
       "time_per_sample=0\n}");
  WorldMotionBlur *mb = renderer_->GetMotionBlur();
  ASSERT_NE(mb->GetSecondFilter(), 0);
  WindowPixels();
  glClearColor(0.3f, 0.1f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  float luminance = 0;
  for (int frame = 0; frame < 3; frame++) {
    mb->SetViewport(QRect(0, 0, 64, 48));
    mb->BeginFrame();
    DFBOTexture *scene = mb->GetSceneTarget();
    if (frame == 1)
      PaintNoise(scene, 5);
    else
      PaintPattern(scene);
    renderer_->RenderBloomMap();
    renderer_->GetAutoExposure()->Update();
    luminance = renderer_->GetAutoExposure()->GetMeasuredLuminance();
    CompositeToWindow();
  }
  std::vector<uint8_t> px(64 * 48 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  uint32_t hash = 2166136261u;
  std::set<uint32_t> colours;
  for (size_t i = 0; i < px.size(); i++) {
    hash = (hash ^ px[i]) * 16777619u;
    if (i % 4 == 3) colours.insert(uint32_t(px[i - 3] | px[i - 2] << 8 | px[i - 1] << 16));
  }
  EXPECT_GT(colours.size(), 200u) << "a picture, not a flat frame";
  EXPECT_GT(luminance, 0.1f);
  uint32_t bits = 0;
  std::memcpy(&bits, &luminance, sizeof bits);
  const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  // The bytes were taken from llvmpipe with 256-bit vectors; another driver
  // or vector width may round the half floats differently.
  if (!renderer || !std::strstr(renderer, "llvmpipe") || !std::strstr(renderer, "256 bits")) return;
  EXPECT_EQ(hash, 0xc7e75997u) << std::hex << "window bytes' FNV-1a";
  EXPECT_EQ(bits, 0x3f70afffu) << std::hex << "luminance " << luminance;
}
