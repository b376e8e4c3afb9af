#include "platform/gl/pgl.h"
#include "platform/gl/pgltest.h"
#include "platform/window/pglcontext.h"
#include "platform/window/pwindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

// Every table entry has its GL name, and the name reaches that entry.
#define PGL_CORE(name)                                                                             \
  static_assert(std::is_same_v<decltype(&gl##name), decltype(&pgl.name)>, "gl" #name);
// Both kinds of entry get the same assertion. A name without its macro would be the GL function
// itself, whose address has one level of pointer less than the address of a table entry.
#define PGL_FETCHED(name) PGL_CORE(name)
#include "platform/gl/pglfunctions.h"
#undef PGL_CORE
#undef PGL_FETCHED

TEST(PGLDispatch, NamesCallThroughTheTable) {
// Comparing addresses catches what the types can't: glEnable and glDisable have the same
// signature, so a name mapped to the wrong one would pass the assertion above.
#define PGL_CORE(name) EXPECT_EQ(&gl##name, &pgl.name) << "gl" #name;
#define PGL_FETCHED(name) PGL_CORE(name)
#include "platform/gl/pglfunctions.h"
#undef PGL_CORE
#undef PGL_FETCHED
}

TEST(PGLFindExtension, WholeWordsOnly) {
  const char *name = "GL_ARB_multitexture";
  struct Case {
    const char *list;
    bool found;
  } cases[] = {
      {"GL_ARB_multitexture", true},
      {"GL_A GL_ARB_multitexture", true},
      {"GL_ARB_multitexture GL_B", true},
      {"GL_ARB_multitexture_foo GL_ARB_multitexture", true}, // first rejected, second taken
      {"GL_ARB_multitexturefoo", false},                     // prefix of a longer name
      {"XGL_ARB_multitexture", false},                       // suffix of a longer name
      {"GL_A XGL_ARB_multitexture GL_B", false},             // inside a longer name
      {"GL_ARB_multitextureGL_ARB_multitexture", true},      // second copy starts the stretch
      {"GL_ARB_multi", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(PGLFindExtension(c.list, name), c.found) << c.list;
  // The name does occur in this list, but one with a space in it could span two words, so it is
  // refused before the search.
  EXPECT_FALSE(PGLFindExtension("GL_ARB_multitexture ", "GL_ARB_multitexture "));
  EXPECT_FALSE(PGLFindExtension("GL_A", ""));
  EXPECT_FALSE(PGLFindExtension(nullptr, name));
  EXPECT_FALSE(PGLFindExtension("GL_A", nullptr));
}

TEST(PGLVersionAtLeast, ReadsMajorAndMinor) {
  struct Case {
    const char *version;
    int major, minor;
    bool atLeast;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 2, 0, true},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 6, false},
      {"1.5.0", 2, 0, false},
      {"1.5.0", 1, 5, true},
      {"2.1 Mesa", 2, 1, true},
      {"10.0", 2, 0, true},
      {"", 1, 0, false},
      {"Mesa", 1, 0, false},
      {"3", 1, 0, false},
      {nullptr, 1, 0, false},
  };
  // Parts compare as numbers, so 10.0 passes for 2.0. With equal majors the minor decides, so 4.5
  // fails for 4.6. A bare 3 fails for want of a dot.
  for (const Case &c : cases)
    EXPECT_EQ(PGLVersionAtLeast(c.version, c.major, c.minor), c.atLeast)
        << (c.version ? c.version : "null") << " >= " << c.major << "." << c.minor;
}

TEST(PGLFetch, OnlyTableEntries) {
  EXPECT_FALSE(PGLFetch("glNoSuchEntry"));
  EXPECT_FALSE(PGLFetch("glEnable")); // linked, not fetched
  EXPECT_FALSE(PGLFetch(nullptr));
}

class PGLContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    PWindowDesc d;
    d.width = 32, d.height = 32;
    window_.reset(PWindow::Create(d));
    // A skip leaves SetUp here and the test body doesn't run, but TearDown still does, with
    // context_ null.
    if (!window_) GTEST_SKIP() << "no display: " << PWindowLastError();
    context_ = PGLCreateContext(window_.get(), nullptr);
    ASSERT_TRUE(context_);
    ASSERT_TRUE(pgl.MakeCurrent(window_.get(), context_));
  }
  void TearDown() override {
    PGLDeleteContext(context_);
    PGLForgetAll();
  }
  std::unique_ptr<PWindow> window_;
  PGLContext *context_ = nullptr;
};

TEST_F(PGLContextTest, CountersSeeCallsAndPassThemOn) {
  auto original = pgl.Enable;
  {
    PGLCallCounter<&PGLDispatch::Enable> enables;
    PGLCallCounter<&PGLDispatch::IsEnabled> queries;
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // A true answer shows that the hooked glEnable reached GL and that a hook hands back the
    // result.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(enables.Count(), 2);
    EXPECT_EQ(queries.Count(), 1);
  }
  EXPECT_EQ(pgl.Enable, original); // put back
  PGLCallCounter<&PGLDispatch::MakeCurrent> makeCurrent;
  EXPECT_TRUE(pgl.MakeCurrent(window_.get(), context_));
  EXPECT_EQ(makeCurrent.Count(), 1);
}

const GLubyte *FakeGetString(GLenum name) {
  return reinterpret_cast<const GLubyte *>(name == GL_VERSION ? "1.1 fake" : "GL_FAKE");
}

TEST_F(PGLContextTest, StandInsReplaceAnEntry) {
  {
    PGLReplace<&PGLDispatch::GetString> fake(&FakeGetString);
    EXPECT_STREQ(reinterpret_cast<const char *>(glGetString(GL_VERSION)), "1.1 fake");
  }
  EXPECT_STRNE(reinterpret_cast<const char *>(glGetString(GL_VERSION)), "1.1 fake");
}

TEST_F(PGLContextTest, FetchedEntriesFillAndEmpty) {
  EXPECT_EQ(glBindFramebufferEXT, nullptr);
  EXPECT_TRUE(PGLFetch("glBindFramebufferEXT"));
  ASSERT_NE(glBindFramebufferEXT, nullptr);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Fills the ARB entry from the core function's name. Forgetting the other entry leaves this one
  // set, so the last check depends on PGLForgetAll.
  EXPECT_TRUE(PGLFetch("glEnableVertexAttribArrayARB", "glEnableVertexAttribArray"));
  PGLForget("glBindFramebufferEXT");
  EXPECT_EQ(glBindFramebufferEXT, nullptr);
  PGLForgetAll();
  EXPECT_EQ(glEnableVertexAttribArrayARB, nullptr);
}

} // namespace
