/*
 * Checks framebuffer targets against a real GL context, mostly by drawing a plain colour and
 * reading it back. The tests follow a target's life: settings first, then Create, binding through
 * the context, drawing, Resolve for multisampled targets, and destruction. Painting a target to
 * the screen also needs a renderer in the global object that supplies a state cache, which one
 * test adds step by step.
 */
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/drendererlink.h"
#include "kzm/gl/dtexture.h"
#include "kzmgltest.h"
#include "vendax/gl/qglcheck.h"
#include "vendax/gl/qopengl.h"

#include <memory>

using vtest::MessageCapture;

class DFBOTextureTest : public kzmtest::GLTest {
protected:
  void SetUp() override {
    kzmtest::GLTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns to this point, so it is checked
    // before context_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!context_->IsSupported(QOpenGL::FBO_MULTISAMPLE)) GTEST_SKIP() << "no multisampled FBOs";
  }
  // Fills the bound draw framebuffer with one colour.
  static void Fill(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

TEST_F(DFBOTextureTest, TooManySamplesFallBackWithWarning) {
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
  ASSERT_GT(maxSamples, 0);
  // Four times the limit is certain to be refused, whatever the hardware. Create still succeeds,
  // with the sample count lowered to the limit.
  DFBOTexture target(32, 32, maxSamples * 4, 0);
  MessageCapture messages;
  ASSERT_TRUE(target.Create());
  char expected[120];
  snprintf(expected, sizeof expected,
           "DFBOTexture: your hardware only supports %d samples; reducing requested %d", maxSamples,
           maxSamples * 4);
  EXPECT_TRUE(messages.contains(expected)) << messages.all();
  EXPECT_EQ(target.GetSamples(), maxSamples);
  EXPECT_NE(target.fboMultisample, 0u);
  // With multisampling there are two framebuffers: fboMultisample takes the drawing and fbo is the
  // one resolved into.
  EXPECT_EQ(target.fbo, target.GetResolveFbo());
  EXPECT_FALSE(messages.contains("not complete"));
}

TEST_F(DFBOTextureTest, ResolveCopiesIntoTheTexture) {
  DFBOTexture target(16, 16, 4, 0);
  ASSERT_TRUE(target.Create());
  // Drawing goes to the multisampled buffer, so the colour texture stays as it was until Resolve
  // copies the result over.
  context_->BindFBO(&target, QGLContext::BIND_MULTISAMPLE);
  glViewport(0, 0, 16, 16);
  Fill(0, 1, 0);
  context_->BindFBO(nullptr, 0);
  glBindTexture(GL_TEXTURE_2D, target.GetColorTexture(0));
  auto before = kzmtest::ReadTexture(16, 16);
  EXPECT_EQ(before[1], 0); // cleared black at creation; nothing resolved yet
  target.Resolve();
  glBindTexture(GL_TEXTURE_2D, target.GetColorTexture(0));
  auto after = kzmtest::ReadTexture(16, 16);
  EXPECT_EQ(after[0], 0);
  EXPECT_EQ(after[1], 255);
  // With four bytes per texel this is index 1021, the green byte of the last texel (255 * 4 + 1),
  // so the copy reached the far corner too.
  EXPECT_EQ(after[16 * 16 * 4 - 3], 255);
  EXPECT_FALSE(QCheckGLErrors("resolve"));
}

TEST_F(DFBOTextureTest, SettingsRefusedAfterCreation) {
  DFBOTexture target(8, 8);
  // The count is still 1 afterwards, and since no message is expected the refusal shows only in
  // the getter.
  target.SetColorBufferCount(5); // ignored silently
  EXPECT_EQ(target.GetColorBufferCount(), 1);
  target.SetColorBufferCount(2);
  ASSERT_TRUE(target.Create());
  // Capturing starts after Create, so the messages checked below come from the late setter calls.
  MessageCapture messages;
  target.SetInternalFormat(GL_RGBA16F_ARB);
  target.SetType(GL_RGB);
  target.SetFiltering(GL_NEAREST);
  target.NoDepthBuffer();
  target.SetColorBufferCount(1);
  target.EnableStencilBuffer(true);
  // The stencil call is missing from this list; that it changed nothing shows in the buffer flags,
  // which still hold the depth bit alone.
  for (const char *t : {"DFBOTexture:SetInternalFormat(); FBO already created",
                        "DFBOTexture:SetType(); FBO already created",
                        "DFBOTexture:SetFiltering(); FBO already created",
                        "DFBOTexture:NoDepthBuffer(); FBO already created",
                        "DFBOTexture:SetColorBufferCount(); FBO already created"})
    EXPECT_TRUE(messages.contains(t)) << t;
  EXPECT_EQ(target.GetColorBufferCount(), 2);
  EXPECT_EQ(target.GetBufferFlags(), uint32_t(DFBOTexture::DEPTH_BUFFER));
  EXPECT_NE(target.GetDepthTexture(), 0u);
  // Still draws: a clear shows in both colour textures.
  context_->BindFBO(&target, 0);
  glViewport(0, 0, 8, 8);
  Fill(1, 0, 0);
  context_->BindFBO(nullptr, 0);
  for (int i = 0; i < 2; i++) {
    glBindTexture(GL_TEXTURE_2D, target.GetColorTexture(i));
    EXPECT_EQ(kzmtest::ReadTexture(8, 8)[0], 255) << i;
  }
  EXPECT_EQ(target.GetSamples(), 0);
  target.Resolve(); // nothing without samples
  EXPECT_FALSE(QCheckGLErrors("settings"));
}

TEST_F(DFBOTextureTest, DestroyedBoundTargetUnbinds) {
  auto target = std::make_unique<DFBOTexture>(8, 8);
  ASSERT_TRUE(target->Create());
  context_->BindFBO(target.get(), 0);
  EXPECT_EQ(context_->GetDrawFBO(), target.get());
  // The target is destroyed while bound. The context must drop its draw and read pointers, or they
  // would dangle, and GL itself must be back on framebuffer 0.
  target.reset();
  EXPECT_EQ(context_->GetDrawFBO(), nullptr);
  EXPECT_EQ(context_->GetReadFBO(), nullptr);
  // Starts at -1 so that a 0 can only have come from the query.
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(DFBOTextureTest, PaintDrawsTheTextureThroughTheRenderersPipe) {
  DFBOTexture target(8, 8);
  ASSERT_TRUE(target.Create());
  context_->BindFBO(&target, 0);
  glViewport(0, 0, 8, 8);
  Fill(0, 0, 1);
  context_->BindFBO(nullptr, 0);
  glViewport(0, 0, WIDTH, HEIGHT);
  Fill(0, 0, 0);
  DPipe pipe;
  // The raw GL calls above bypassed the pipe, so it reads the real state before Paint relies on
  // it.
  pipe.Sync();
  DGlobal *g = kzmGetDGlobal();
  QRect rect(10, 10, 20, 20);
  target.Paint(rect, 1, nullptr, true); // no renderer: draws nothing
  EXPECT_EQ(gltest::ReadPixel(20, 20), gltest::BLACK);
  struct PipeOnly : DRendererLink {
    DPipe *pipe = nullptr;
    DPipe *GetPipe() const override { return pipe; }
    DTexture *GetSpecialMap(const char *) const override { return nullptr; }
  } link;
  g->renderer = &link; // a renderer without a state cache draws nothing either
  target.Paint(rect, 1, nullptr, true);
  EXPECT_EQ(gltest::ReadPixel(20, 20), gltest::BLACK);
  // Only now are both the renderer and its pipe present, so this is the first Paint that draws.
  // The rectangle covers 10 to 30 on both axes: pixel 20,20 turns blue while 5,5 stays black.
  link.pipe = &pipe;
  target.Paint(rect, 1, nullptr, true);
  EXPECT_EQ(gltest::ReadPixel(20, 20), gltest::BLUE);
  EXPECT_EQ(gltest::ReadPixel(5, 5), gltest::BLACK);
  EXPECT_TRUE(pipe.SyncCheck("paint"));
  // link and pipe are locals, so the global pointer is cleared before they go out of scope.
  g->renderer = nullptr;
}

TEST_F(DFBOTextureTest, CubeTargetClearsFacesAndWrapsItsTexture) {
  auto cube = std::make_unique<DFBOCubeMap>(4, 4);
  ASSERT_TRUE(cube->Create());
  DTexture *t = cube->GetCubeTexture();
  EXPECT_EQ(t->GetTextureID(), cube->GetColorTexture(0));
  EXPECT_EQ(t->GetTarget(), GL_TEXTURE_CUBE_MAP);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube->GetColorTexture(0));
  uint8_t p[4 * 4 * 3];
  // Rows of 4 RGB texels take 12 bytes; alignment 1 rules out padding, so a face fills the 48
  // bytes of p exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGB, GL_UNSIGNED_BYTE, p);
  // The faces are cleared to different colours: 51 is 0.2 of 255 in red here, and 223 is about
  // 0.875 of 255 in blue on the positive z face.
  EXPECT_NEAR(p[0], 51, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_RGB, GL_UNSIGNED_BYTE, p);
  EXPECT_NEAR(p[2], 223, 1);
  // Destroyed before the error check so that GL errors raised by the cleanup are caught as well.
  cube.reset();
  EXPECT_FALSE(QCheckGLErrors("cube"));
}
