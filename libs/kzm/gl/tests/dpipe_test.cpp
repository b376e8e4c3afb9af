/*
 * Tests the GL state cache, which skips calls when its own copy already holds the wanted value.
 * Call counters show which changes reach GL, and queries compare the cache with the real state.
 * Sync copies GL's state into the pipe; SyncCheck compares the two, reports differences and syncs
 * again, so code that changes GL directly must be followed by one of them.
 */
#include "kzm/gl/dpipe.h"
#include "kzmgltest.h"
#include "platform/gl/pgltest.h"

using vtest::MessageCapture;

class DPipeTest : public kzmtest::GLTest {};

TEST_F(DPipeTest, RedundantChangesCallGLOnce) {
  DPipe pipe;
  PGLCallCounter<&PGLDispatch::Enable> enables;
  PGLCallCounter<&PGLDispatch::Disable> disables;
  pipe.Enable(DPipe::BLEND);
  pipe.Enable(DPipe::BLEND);
  EXPECT_EQ(enables.Count(), 1);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  pipe.Disable(DPipe::FOG); // already off
  EXPECT_EQ(disables.Count(), 0);
  pipe.Disable(DPipe::BLEND);
  EXPECT_EQ(disables.Count(), 1);

  PGLCallCounter<&PGLDispatch::TexEnvi> texEnv;
  pipe.SetTexEnvMode(GL_MODULATE); // the construction value
  EXPECT_EQ(texEnv.Count(), 0);
  // Each unit keeps its own mode: unit 1's write says nothing about unit 0.
  pipe.SetTexEnvMode(GL_REPLACE);
  pipe.SetTexUnit(1);
  pipe.SetTexEnvMode(GL_MODULATE);
  pipe.SetTexUnit(0);
  pipe.SetTexEnvMode(GL_MODULATE);
  EXPECT_EQ(texEnv.Count(), 2);
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  PGLCallCounter<&PGLDispatch::DepthMask> depthMask;
  // A new pipe has this bit clear, so the first call reaches GL and the second is skipped.
  pipe.Enable(DPipe::DEPTH_WRITE);
  pipe.Enable(DPipe::DEPTH_WRITE);
  EXPECT_EQ(depthMask.Count(), 1);
}

TEST_F(DPipeTest, TextureBitsGoToTheActiveUnitsWord) {
  DPipe pipe;
  pipe.Sync(); // a new pipe's depth function and mask differ from GL's start
  ASSERT_GE(pipe.GetTextureUnitCount(), 3);
  EXPECT_LE(pipe.GetTextureUnitCount(), 8);
  pipe.SetTexUnit(2);
  pipe.Enable(DPipe::TEXTURE_2D);
  pipe.Enable(DPipe::TEXGEN_T);
  EXPECT_EQ(pipe.units[2].flags, uint32_t(DPipe::TexUnit::TEX2D | DPipe::TexUnit::GEN_T));
  EXPECT_EQ(pipe.units[0].flags, 0u);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  pipe.SetTexUnit(0);
  // GL keeps this enable per texture unit, so switching back to unit 0 shows it off although unit
  // 2 still has it on.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(pipe.SyncCheck("units"));
}

TEST_F(DPipeTest, UnknownValuesWarnAndCallNothing) {
  DPipe pipe;
  MessageCapture messages;
  PGLCallCounter<&PGLDispatch::Enable> enables;
  PGLCallCounter<&PGLDispatch::Disable> disables;
  // 0x4000 and 0x8000 appear in decimal in the messages, as 16384 and 32768.
  pipe.Enable(0x4000);
  pipe.Disable(0x8000);
  pipe.units[0].Enable(4);
  EXPECT_EQ(enables.Count() + disables.Count(), 0);
  EXPECT_TRUE(messages.contains("DPipe:Enable(16384) unknown"));
  EXPECT_TRUE(messages.contains("DPipe:Disable(32768) unknown"));
  EXPECT_TRUE(messages.contains("DPipe:TexUnit:Enable(4) unknown"));
  EXPECT_EQ(pipe.enable, 0u);
}

TEST_F(DPipeTest, SyncCheckFindsAndRepairsBlend) {
  DPipe pipe;
  pipe.Sync();
  EXPECT_TRUE(pipe.enable & DPipe::DEPTH_WRITE);
  {
    MessageCapture quiet;
    EXPECT_TRUE(pipe.SyncCheck("clean"));
    EXPECT_EQ(quiet.count(), 0u);
  }
  glEnable(GL_BLEND); // behind the pipe's back
  MessageCapture messages;
  EXPECT_FALSE(pipe.SyncCheck("after hud"));
  ASSERT_EQ(messages.count(), 2u) << messages.all();
  EXPECT_EQ(messages.texts()[0],
            "DPipe:SyncCheck(): DPipe: GL_BLEND was expected to be off (after hud)\n");
  EXPECT_EQ(messages.texts()[1], "DPipe:SyncCheck(): fixing state by called Sync()\n");
  // The repair goes from GL to the pipe: blending stays on and the pipe now records it, so the
  // next check passes.
  EXPECT_TRUE(pipe.enable & DPipe::BLEND);
  messages.clear();
  EXPECT_TRUE(pipe.SyncCheck("again"));
}

TEST_F(DPipeTest, SyncReadsValues) {
  DPipe pipe;
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_GREATER);
  glCullFace(GL_FRONT);
  glAlphaFunc(GL_LESS, 0.5f);
  pipe.Sync();
  EXPECT_TRUE(pipe.enable & DPipe::DEPTH_WRITE);
  EXPECT_EQ(pipe.depthFunc, GL_GREATER);
  EXPECT_EQ(pipe.cullFace, GL_FRONT);
  EXPECT_EQ(pipe.alphaFunc, GL_LESS);
  EXPECT_FLOAT_EQ(pipe.alphaRef, 0.5f);
  // Changed after the Sync, so the pipe still holds GL_GREATER (516) while GL has GL_LESS (513).
  glDepthFunc(GL_LESS);
  MessageCapture messages;
  EXPECT_FALSE(pipe.SyncCheck("depth"));
  EXPECT_TRUE(
      messages.contains("DPipe: GL_DEPTH_FUNC not as expected; OpenGL has 513, pipe has 516"));
}
