/*
 * Tests the life of a shader program from options and source through loading and binding to
 * destruction. Many tests draw a quad and compare its centre pixel, with a fragment shader whose
 * colour depends on the defines it was given. The rest look at error codes, listings and counts of
 * GL calls. Reading the error clears it, so each expected error is read right after the call that
 * should cause it.
 */
#include "platform/cg/tests/pcgtest.h"
#include "platform/gl/pgltest.h"

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using namespace pcgtest;

// LEVEL is tested before RED: LEVEL 2 gives green whatever RED is, any other LEVEL falls through
// to RED, and with neither the result is blue.
const char *COLOUR_F = "#version 450 compatibility\n"
                       "void main() {\n"
                       "#if defined(LEVEL) && LEVEL == 2\n"
                       "  gl_FragColor = vec4(0, 1, 0, 1);\n"
                       "#elif defined(RED)\n"
                       "  gl_FragColor = vec4(1, 0, 0, 1);\n"
                       "#else\n"
                       "  gl_FragColor = vec4(0, 0, 1, 1);\n"
                       "#endif\n"
                       "}\n";

class CgProgram : public CgTest {
protected:
  // The quad is drawn in white, so red, green or blue can come only from the fragment program and
  // not from the vertex colour. Destroying both programs leaves no binding behind for the next
  // call.
  Pixel DrawWith(const char **args) {
    CGprogram v = Make(PASS_V, CG_PROFILE_GLSLV);
    CGprogram f = Make(COLOUR_F, CG_PROFILE_GLSLF, args);
    EXPECT_TRUE(v && f) << cgGetLastListing(context_);
    // EXPECT_TRUE doesn't leave the function. The empty pixel has alpha 0 and so matches none of
    // the expected colours.
    if (!v || !f) return {};
    cgGLEnableProfile(CG_PROFILE_GLSLV), cgGLEnableProfile(CG_PROFILE_GLSLF);
    cgGLBindProgram(v), cgGLBindProgram(f);
    Pixel p = DrawQuad(1, 1, 1);
    cgDestroyProgram(v), cgDestroyProgram(f);
    return p;
  }
};

TEST_F(CgProgram, OptionsBecomeDefines) {
  const char *none[] = {nullptr};
  // Covers two rules at once: "-O3" is passed over, and a define without a value still counts as
  // defined.
  const char *red[] = {"-O3", "-DRED", nullptr};
  const char *level[] = {"-DLEVEL=2", nullptr};
  const char *otherLevel[] = {"-DLEVEL=3", "-DRED=1", nullptr};
  EXPECT_EQ(DrawWith(none), BLUE);
  EXPECT_EQ(DrawWith(red), RED);
  EXPECT_EQ(DrawWith(level), GREEN);
  EXPECT_EQ(DrawWith(otherLevel), RED);
}

TEST_F(CgProgram, BadOptionsAreRefused) {
  // In order: no name, a name starting with a digit, a space in the name, a line break in the
  // value, and no leading dash.
  for (const char *option : {"-D", "-D1X", "-DA B", "-DA=1\nvoid", "O3"}) {
    const char *args[] = {option, nullptr};
    EXPECT_EQ(Make(COLOUR_F, CG_PROFILE_GLSLF, args), nullptr) << option;
    EXPECT_EQ(cgGetError(), CG_INVALID_OPTION_ERROR) << option;
    EXPECT_NE(std::string(cgGetLastListing(context_)).find(option), std::string::npos);
  }
}

// The listing names the line of the file, whatever the options added.
TEST_F(CgProgram, ListingKeepsTheFileLines) {
  const char *source = "#version 450 compatibility\n"
                       "void main() {\n"
                       "  gl_FragColor = vec4(1) +;\n"
                       "}\n";
  for (bool withOptions : {false, true}) {
    const char *args[] = {"-DA", "-DB=2", "-DC", nullptr};
    EXPECT_EQ(Make(source, CG_PROFILE_GLSLF, withOptions ? args : nullptr), nullptr);
    EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
    std::string listing = cgGetLastListing(context_);
    EXPECT_NE(listing.find("0:3("), std::string::npos) << listing;
  }
  // No #version line, or an old one with its own #line numbering.
  const char *args[] = {"-DA", nullptr};
  for (const char *old : {"void main() { x; }\n", "#version 120\nvoid main() {\n x; }\n"}) {
    EXPECT_EQ(Make(old, CG_PROFILE_GLSLF, args), nullptr);
    std::string where = std::string(old).find("120") != std::string::npos ? "0:3(" : "0:1(";
    EXPECT_NE(std::string(cgGetLastListing(context_)).find(where), std::string::npos)
        << cgGetLastListing(context_);
  }
}

TEST_F(CgProgram, FromFile) {
  std::string path = testing::TempDir() + "pcg_red_f.cg";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is read.
  std::ofstream(path) << COLOUR_F;
  const char *red[] = {"-DRED", nullptr};
  // Calls the create function directly because Make would also load the program, and the unloaded
  // state is what comes next.
  CGprogram f =
      cgCreateProgramFromFile(context_, CG_SOURCE, path.c_str(), CG_PROFILE_GLSLF, "main", red);
  ASSERT_TRUE(f);
  EXPECT_FALSE(cgGLIsProgramLoaded(f));
  cgGLBindProgram(f);
  EXPECT_EQ(cgGetError(), CG_PROGRAM_NOT_LOADED_ERROR);
  cgGLLoadProgram(f);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  cgGLBindProgram(f);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
  EXPECT_EQ(DrawQuad(), RED); // fixed-function vertex stage under a fragment program
  std::remove(path.c_str());
  // The file is gone, so the same call now fails on reading and the listing names the path.
  EXPECT_EQ(
      cgCreateProgramFromFile(context_, CG_SOURCE, path.c_str(), CG_PROFILE_GLSLF, "main", nullptr),
      nullptr);
  EXPECT_EQ(cgGetError(), CG_FILE_READ_ERROR);
  EXPECT_NE(std::string(cgGetLastListing(context_)).find(path), std::string::npos);
}

// A disabled profile or an unbound stage draws with fixed function.
TEST_F(CgProgram, DisabledStageFallsBackToFixedFunction) {
  const char *red[] = {"-DRED", nullptr};
  CGprogram v = Make(PASS_V, CG_PROFILE_GLSLV), f = Make(COLOUR_F, CG_PROFILE_GLSLF, red);
  ASSERT_TRUE(v && f);
  // Bindings made while the profiles are disabled are remembered: enabling them below switches to
  // red without another bind.
  cgGLBindProgram(v), cgGLBindProgram(f);
  EXPECT_EQ(DrawQuad(0, 0, 1), BLUE); // profiles not enabled yet
  cgGLEnableProfile(CG_PROFILE_GLSLV), cgGLEnableProfile(CG_PROFILE_GLSLF);
  EXPECT_EQ(DrawQuad(0, 0, 1), RED);
  cgGLDisableProfile(CG_PROFILE_GLSLF);
  EXPECT_EQ(DrawQuad(0, 1, 0), GREEN); // the vertex program's colour reaches fixed function
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  // Disabling the profile took the program out of the drawing but left it bound.
  EXPECT_EQ(cgGLGetBoundProgram(context_, CG_PROFILE_GLSLF), f);
  cgGLUnbindProgram(CG_PROFILE_GLSLF);
  EXPECT_EQ(DrawQuad(0, 1, 0), GREEN);
  // The stage was emptied above, so the program is bound again to have something for the destroy
  // to undo.
  cgGLBindProgram(f);
  cgDestroyProgram(f); // destroying a bound program unbinds it
  EXPECT_EQ(cgGLGetBoundProgram(context_, CG_PROFILE_GLSLF), nullptr);
  EXPECT_EQ(DrawQuad(0, 0, 1), BLUE);
}

TEST_F(CgProgram, BindingTheSameStateMakesNoGLCall) {
  CGprogram f = Make(COLOUR_F, CG_PROFILE_GLSLF);
  ASSERT_TRUE(f);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  cgGLBindProgram(f);
  // The counters start after the first bind, so they see only the repeated calls.
  PGLCallCounter<&PGLDispatch::UseProgramStages> stages;
  PGLCallCounter<&PGLDispatch::BindProgramPipeline> pipelines;
  cgGLBindProgram(f);
  cgGLEnableProfile(CG_PROFILE_GLSLF);
  EXPECT_EQ(stages.Count() + pipelines.Count(), 0);
}

TEST_F(CgProgram, Profiles) {
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_VERTEX), CG_PROFILE_GLSLV);
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_FRAGMENT), CG_PROFILE_GLSLF);
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_GEOMETRY), CG_PROFILE_GLSLG); // llvmpipe: GL 4.5
  // Makes the layer act as if geometry shaders were unsupported. The same source is refused now
  // and accepted once the switch is off, so the refusal comes from the profile and not from the
  // text.
  PCgForceNoGeometryProfile(true);
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_GEOMETRY), CG_PROFILE_UNKNOWN);
  const char *gs = "#version 450 compatibility\n"
                   "layout(triangles) in; layout(triangle_strip, max_vertices = 3) out;\n"
                   "void main() {}\n";
  EXPECT_EQ(Make(gs, CG_PROFILE_GLSLG), nullptr);
  EXPECT_EQ(cgGetError(), CG_INVALID_PROFILE_ERROR);
  PCgForceNoGeometryProfile(false);
  EXPECT_NE(Make(gs, CG_PROFILE_GLSLG), nullptr) << cgGetLastListing(context_);
  EXPECT_EQ(Make(gs, CG_PROFILE_UNKNOWN), nullptr);
  EXPECT_EQ(cgGetError(), CG_INVALID_PROFILE_ERROR);
  EXPECT_EQ(cgCreateProgram(context_, CG_SOURCE, COLOUR_F, CG_PROFILE_GLSLF, "other", nullptr),
            nullptr);
  EXPECT_EQ(cgGetError(), CG_INVALID_ENUMERANT_ERROR);
}

// The last error and listing belong to the thread that made them.
TEST_F(CgProgram, ErrorsArePerThread) {
  EXPECT_EQ(Make("#version 450 compatibility\nbroken\n", CG_PROFILE_GLSLF), nullptr);
  // Both start at values that differ from the expected ones, so the test fails if the thread
  // doesn't set them.
  std::string otherListing = "unset";
  CGerror otherError = CG_COMPILER_ERROR;
  // The lambda captures locals by reference; the immediate join keeps them alive for it and makes
  // its writes visible here.
  std::thread([&] {
    otherError = cgGetError();
    otherListing = cgGetLastListing(nullptr);
  }).join();
  EXPECT_EQ(otherError, CG_NO_ERROR);
  EXPECT_EQ(otherListing, "");
  // The other thread's reads must not have cleared this thread's listing or error.
  EXPECT_NE(std::string(cgGetLastListing(context_)), "");
  EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR); // read once
}

// Uses no fixture, so nothing here makes a GL context current.
TEST(CgContext, NeedsACurrentGLContext) {
  EXPECT_EQ(cgCreateContext(), nullptr);
  EXPECT_EQ(cgGetError(), CG_NO_GL_SUPPORT_ERROR);
  EXPECT_EQ(cgGLGetLatestProfile(CG_GL_VERTEX), CG_PROFILE_UNKNOWN);
}

} // namespace
