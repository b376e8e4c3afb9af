/*
 * Walks the renderer's data directory and builds each .cg file twice, with no options and with the
 * engine's. The stage comes from the file name's ending or, failing that, from a comment in the
 * file. Expectations don't stop the loop, so one run can report several broken files.
 */
#include "platform/cg/tests/pcgtest.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace pcgtest;
namespace fs = std::filesystem;

// A file whose name the engine fixes otherwise ("mirror_hdr.cg") says its
// stage in a "// stage: vertex|fragment|geometry" line.
CGprofile StageComment(const std::string &path) {
  // The whole line has to match, so an indent or a trailing blank hides it. A file that can't be
  // opened gives CG_PROFILE_UNKNOWN too.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "// stage: vertex") return CG_PROFILE_GLSLV;
    if (line == "// stage: fragment") return CG_PROFILE_GLSLF;
    if (line == "// stage: geometry") return CG_PROFILE_GLSLG;
  }
  return CG_PROFILE_UNKNOWN;
}

// Every program file the renderer ships compiles and links alone and with
// the options the engine gives at start.
TEST_F(CgTest, EveryShippedProgramCompilesAndLinks) {
  const char *plain[] = {nullptr};
  const char *engine[] = {"-DCSM", "-DATI", "-DCSM_BLUR", "-DTEXDMG_CHANGE_VERTS", "-O3", nullptr};
  int files = 0;
  for (const auto &entry :
       fs::recursive_directory_iterator(fs::path(VELKOR_TEST_DIR) / "../../../../data/renderer")) {
    if (entry.path().extension() != ".cg") continue;
    std::string stem = entry.path().stem().string();
    CGprofile profile = CG_PROFILE_UNKNOWN;
    // The size check keeps a file named only "_v" from counting as a vertex program.
    if (stem.size() > 2 && stem.compare(stem.size() - 2, 2, "_v") == 0) profile = CG_PROFILE_GLSLV;
    if (stem.size() > 2 && stem.compare(stem.size() - 2, 2, "_f") == 0) profile = CG_PROFILE_GLSLF;
    if (stem.size() > 2 && stem.compare(stem.size() - 2, 2, "_g") == 0) profile = CG_PROFILE_GLSLG;
    if (profile == CG_PROFILE_UNKNOWN) profile = StageComment(entry.path().string());
    ASSERT_NE(profile, CG_PROFILE_UNKNOWN)
        << entry.path() << ": name must end in _v, _f or _g, or the file say \"// stage: <name>\"";
    for (const char **args : {plain, engine}) {
      CGprogram p =
          cgCreateProgramFromFile(context_, CG_SOURCE, entry.path().c_str(), profile, "main", args);
      EXPECT_TRUE(p) << entry.path() << (args == engine ? " (engine options)" : "") << "\n"
                     << cgGetLastListing(context_);
      if (p) {
        cgGLLoadProgram(p);
        if (profile == CG_PROFILE_GLSLV) {
          // Looks the uniform up in the linked program, so declaring it without using it may not
          // be enough.
          EXPECT_TRUE(cgGetNamedParameter(p, "modelViewProj")) << entry.path();
        }
        cgDestroyProgram(p);
      }
    }
    files++;
  }
  // Guards against a run that passes because it found few files or none.
  EXPECT_GE(files, 24);
}

} // namespace
