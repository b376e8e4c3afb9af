/*
 * Tests the extension probe in two ways. Most tests swap the driver's string and address lookups
 * for fakes, so that the extension list, the version and missing functions can be chosen freely
 * and the resulting bits and entry points checked without a display. The last test compares the
 * bits with what a real driver offers. The dispatch table is shared by the whole process, so the
 * fake fixture clears it before and after each test.
 */
#include "glwindow.h"

#include "platform/gl/pgltest.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qopengl.h"

#include <set>
#include <sstream>
#include <string>

namespace {

using namespace gltest;

// A driver that exists only in the strings it answers with.
struct FakeDriver {
  static inline const char *extensions = "";
  static inline const char *version = "2.1 fake";
  // Any name other than the three tested here gets the renderer's text.
  static const GLubyte *GetString(GLenum name) {
    const char *s = name == GL_EXTENSIONS ? extensions
                    : name == GL_VERSION  ? version
                    : name == GL_VENDOR   ? "Fakes Inc."
                                          : "fake renderer";
    return reinterpret_cast<const GLubyte *>(s);
  }
  static inline std::set<std::string> missing; // names the driver doesn't give
  // Only has to differ from null. The tests compare entry points and must not call them, since no
  // function lives at this address.
  static inline void *const ADDRESS = reinterpret_cast<void *>(0x1000);
  static void *GetProcAddress(const char *name) { return missing.count(name) ? nullptr : ADDRESS; }
};

// Both replacements are members, so they are in place before SetUp and last until after TearDown.
// Clearing the table at the end keeps the fake addresses from reaching a later test that really
// calls GL; clearing it at the start lets a test read null as "not loaded".
class QOpenGLFake : public ::testing::Test {
protected:
  void SetUp() override {
    FakeDriver::extensions = "";
    FakeDriver::version = "2.1 fake";
    FakeDriver::missing.clear();
    PGLForgetAll();
  }
  void TearDown() override { PGLForgetAll(); }
  PGLReplace<&PGLDispatch::GetString> getString_{&FakeDriver::GetString};
  PGLReplace<&PGLDispatch::GetProcAddress> getProc_{&FakeDriver::GetProcAddress};
};

// The first case needs a search that goes on after a longer word that merely begins with the name.
// Substrings, suffixes, an empty name and a name with a trailing space are not found. A name
// written twice with no space between does count as found.
TEST_F(QOpenGLFake, HasExtensionMatchesWholeWords) {
  QOpenGL gl;
  struct Case {
    const char *extensions, *name;
    bool found;
  } cases[] = {
      {"GL_ARB_multitexture_foo GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"GL_ARB_multitexturefoo", "GL_ARB_multitexture", false}, // prefix
      {"GL_X GL_EXT_blend_color", "GL_EXT_blend", false},       // substring at the start
      {"GL_X GL_EXT_blend_color", "blend_color", false},        // suffix
      {"GL_X GL_EXT_blend_color", "GL_EXT_blend_color", true},
      {"GL_ARB_multitextureGL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"GL_ARB_multitexture", "GL_ARB_multitexture ", false}, // trailing space
      {"GL_ARB_multitexture", "", false},
  };
  for (const Case &c : cases) {
    FakeDriver::extensions = c.extensions;
    EXPECT_EQ(gl.HasExtension(c.name), c.found) << c.extensions << " / " << c.name;
  }
  // The strings are filled by HasExtension alone; Probe has not been called on this object.
  EXPECT_STREQ(gl.GetVendor().GetCString(), "Fakes Inc.");
  EXPECT_STREQ(gl.GetVersion().GetCString(), "2.1 fake");
}

// The fake gives an address for every name asked, so a null entry shows that the probe did not ask
// for it. Entry points thus depend on the extension string and the version, not on what the driver
// would hand out.
TEST_F(QOpenGLFake, ProbeSetsBitsAndEntriesFromTheStringOnly) {
  FakeDriver::extensions = "GL_ARB_multitexture GL_EXT_framebuffer_multisample";
  QOpenGL gl;
  gl.Probe();
  EXPECT_EQ(gl.GetCapabilities(), QOpenGL::MULTITEXTURE | QOpenGL::FBO_MULTISAMPLE);
  // The mask joins FBO and FBO_MULTISAMPLE. The capabilities are 0x1001, so 0x1800 & 0x1001 leaves
  // 0x1000, and one shared bit is enough.
  EXPECT_TRUE(gl.IsSupported(0x1800)); // any of the bits
  EXPECT_FALSE(gl.IsSupported(QOpenGL::FBO));
  EXPECT_NE(glActiveTextureARB, nullptr);
  EXPECT_NE(glRenderbufferStorageMultisampleEXT, nullptr);
  // The driver would give anything, but nothing else is offered.
  EXPECT_EQ(glBindFramebufferEXT, nullptr);
  EXPECT_EQ(glBlitFramebufferEXT, nullptr);
  EXPECT_EQ(glFramebufferTextureEXT, nullptr);
  EXPECT_EQ(glProgramVertexLimitNV, nullptr);
  EXPECT_EQ(glMultiTexCoordPointerEXT, nullptr);
  // Version 2.1 offers 3-D textures and the vertex-attribute functions.
  EXPECT_NE(glTexImage3D, nullptr);
  EXPECT_NE(glEnableVertexAttribArrayARB, nullptr);
  EXPECT_NE(glDrawBuffersARB, nullptr);
  EXPECT_TRUE(gl.IsProbed());
}

TEST_F(QOpenGLFake, AVersionBelowTwoLeavesTheVersionTwoEntriesAlone) {
  FakeDriver::version = "1.5.0";
  // A value unlike both null and the fake's address, so the test can tell an entry left alone from
  // one that was cleared or loaded. The other entries start as null from SetUp, and those up to
  // version 1.3 must be filled by version 1.5.0.
  auto sentinel = reinterpret_cast<PFNGLDRAWBUFFERSARBPROC>(0x2000);
  glDrawBuffersARB = sentinel;
  QOpenGL gl;
  gl.Probe();
  EXPECT_EQ(glDrawBuffersARB, sentinel);
  EXPECT_EQ(glEnableVertexAttribArrayARB, nullptr);
  EXPECT_NE(glTexImage3D, nullptr);                 // 1.2
  EXPECT_NE(glCompressedTexImage2D, nullptr);       // 1.3
  EXPECT_EQ(glFramebufferTextureLayerEXT, nullptr); // 3.0
}

TEST_F(QOpenGLFake, PartialBufferObjectsWarnAndLeaveTheBitClear) {
  FakeDriver::extensions = "GL_ARB_vertex_buffer_object";
  // One missing function is enough to withhold the whole capability. The count of 1 below shows
  // that the warning comes once for the extension.
  FakeDriver::missing = {"glMapBufferARB"};
  vtest::MessageCapture messages;
  QOpenGL gl;
  gl.Probe();
  EXPECT_FALSE(gl.IsSupported(QOpenGL::VBO));
  EXPECT_TRUE(messages.contains(
      "QOpenGL: ARB_vertex_buffer_object extension found but not all functions resolved"));
  EXPECT_EQ(messages.count(), 1u);
}

TEST_F(QOpenGLFake, ASecondProbeChangesNothing) {
  FakeDriver::extensions = "GL_EXT_framebuffer_object";
  QOpenGL gl;
  gl.Probe();
  EXPECT_EQ(gl.GetCapabilities(), QOpenGL::FBO);
  // The probe has already run, so the new string goes unread and the old bits stay. Looking at a
  // changed driver takes a new QOpenGL object.
  FakeDriver::extensions = "GL_ARB_multitexture";
  gl.Probe();
  EXPECT_EQ(gl.GetCapabilities(), QOpenGL::FBO);
}

class QOpenGLMesa : public GLWindowTest {};

TEST_F(QOpenGLMesa, ProbeBitsFollowTheDriversExtensionString) {
  // Splits the driver's own string into whole words, which gives a reference that does not depend
  // on HasExtension's search. It needs the fixture's context to be current.
  std::istringstream words(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)));
  std::set<std::string> offered;
  for (std::string w; words >> w;) offered.insert(w);
  struct Bit {
    int bit;
    const char *name;
  } bits[] = {
      {QOpenGL::MULTITEXTURE, "GL_ARB_multitexture"},
      {QOpenGL::TEXTURE_ENV_ADD, "GL_ARB_texture_env_add"},
      {QOpenGL::TEXTURE_ENV_COMBINE, "GL_ARB_texture_env_combine"},
      {QOpenGL::BLEND_COLOR, "GL_EXT_blend_color"},
      {QOpenGL::SEPARATE_SPECULAR, "GL_EXT_separate_specular_color"},
      {QOpenGL::ANISOTROPIC, "GL_EXT_texture_filter_anisotropic"},
      {QOpenGL::NV_FOG_DISTANCE, "GL_NV_fog_distance"},
      {QOpenGL::TEXTURE_ENV_DOT3, "GL_ARB_texture_env_dot3"},
      {QOpenGL::VBO, "GL_ARB_vertex_buffer_object"},
      {QOpenGL::TEXTURE_COMPRESSION, "GL_ARB_texture_compression"},
      {QOpenGL::LOD_BIAS, "GL_EXT_texture_lod_bias"},
      {QOpenGL::FBO, "GL_EXT_framebuffer_object"},
      {QOpenGL::FBO_MULTISAMPLE, "GL_EXT_framebuffer_multisample"},
      {QOpenGL::FBO_BLIT, "GL_EXT_framebuffer_blit"},
      {QOpenGL::PACKED_DEPTH_STENCIL, "GL_EXT_packed_depth_stencil"},
      {QOpenGL::NV_MULTISAMPLE_COVERAGE, "GL_NV_framebuffer_multisample_coverage"},
      {QOpenGL::GEOMETRY_SHADER4, "GL_ARB_geometry_shader4"},
  };
  QOpenGL *gl = context_->GetOpenGL();
  ASSERT_TRUE(gl->IsProbed());
  // Checks both directions: a bit must be set when its name is offered and clear when it is not.
  // For VBO this also requires that every entry point was resolved.
  for (const Bit &b : bits) EXPECT_EQ(gl->IsSupported(b.bit), offered.count(b.name) > 0) << b.name;
  // What every renderer the tests run on offers.
  EXPECT_TRUE(gl->IsSupported(QOpenGL::MULTITEXTURE | QOpenGL::VBO | QOpenGL::FBO |
                              QOpenGL::FBO_BLIT | QOpenGL::FBO_MULTISAMPLE));
  // The capability bit and its entry point must agree, as code that tests the bit goes on to call
  // through the pointer.
  EXPECT_TRUE(gl->IsSupported(QOpenGL::FBO) == (glBindFramebufferEXT != nullptr));
  EXPECT_NE(glGenerateMipmapEXT, nullptr);
  EXPECT_NE(std::string(gl->GetRenderer().GetCString()), "");
  EXPECT_TRUE(context_->HasExtension("GL_ARB_multitexture"));
  // The driver offers this only as the beginning of longer names, so it must not match.
  EXPECT_FALSE(context_->HasExtension("GL_ARB_multi"));
}

} // namespace
