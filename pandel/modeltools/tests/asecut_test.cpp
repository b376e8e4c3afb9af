// The object cutter on files on disk: the three-object fixture against its
// goldens, names without quotes, an input without objects, names that try to
// leave the output folder, and outputs that can't be written.
#include "cuttest.h"

#include "pandel/modeltools/asecut.h"

#include "kzm/import/aseimport.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"

namespace {

using mtest::FilesIn;
using mtest::Fixture;

// Runs ASECut on inputs written to a temporary folder and judges it by what it leaves behind: the
// folder listing, the pieces' bytes or imported models, the progress texts and the captured
// messages. Write stores an input and returns its path, which goes straight into the call together
// with Out. The fixture doesn't create the folder that Out names, so a test can tell whether the
// cutter made it.
class ASECutTest : public ::testing::Test {
protected:
  std::string Write(const std::string &name, const std::string &text) {
    vtest::WriteFileBytes(dir_.file(name), text);
    return dir_.file(name);
  }
  std::string Out() const { return dir_.file("output"); }
  vtest::TempDir dir_;
  vtest::MessageCapture messages_;
};

TEST_F(ASECutTest, ThreeObjectsMatchTheirGoldens) {
  mtest::RecordingProgress progress;
  ASSERT_TRUE(ASECut(Write("three.ase", Fixture("three.ase")).c_str(), Out().c_str(), &progress));
  // The second "wall" overwrote the first: its material is wood (reference 1).
  EXPECT_EQ(FilesIn(Out()), (std::set<std::string>{"door.ase", "wall.ase"}));
  EXPECT_EQ(vtest::ReadFileBytes(Out() + "/wall.ase"), Fixture("three/wall.ase"));
  EXPECT_EQ(vtest::ReadFileBytes(Out() + "/door.ase"), Fixture("three/door.ase"));
  // Progress counts objects, not files: there are three texts for two files because the name wall
  // comes twice.
  EXPECT_EQ(progress.texts, (std::vector<std::string>{"1 out of 3 (wall)", "2 out of 3 (door)",
                                                      "3 out of 3 (wall)"}));
  EXPECT_TRUE(messages_.contains("3 geoms\n"));
  EXPECT_TRUE(messages_.contains("  Material ref 2\n"));
}

TEST_F(ASECutTest, EveryPieceReadsAsAModelOfOneMaterial) {
  ASSERT_TRUE(ASECut(Write("three.ase", Fixture("three.ase")).c_str(), Out().c_str()));
  for (const auto &[file, material] :
       {std::pair{"wall.ase", "wood"}, std::pair{"door.ase", "glass"}}) {
    DGeode model;
    ASSERT_TRUE(DGeodeImportASE(&model, nullptr, (Out() + "/" + file).c_str())) << file;
    ASSERT_EQ(model.GetMaterialCount(), 1) << file;
    EXPECT_STREQ(model.GetMaterial(0)->GetName(), material);
    ASSERT_EQ(model.GetGeobCount(), 1) << file;
    // The surviving wall refers to material 1 in the whole input; its piece holds a single
    // material, so the reference has to become 0.
    EXPECT_EQ(model.GetGeob(0)->materialIndex, 0);
  }
}

TEST_F(ASECutTest, NamesWithoutQuotesAndNamesThatLeaveTheFolder) {
  struct Case {
    // Unsafe characters turn into underscores one for one: the two dots and the slash of "../x"
    // give ___x. A name without quotes becomes unknown, and one without its closing quote runs to
    // the end of the line.
    const char *nameLine, *file;
  } cases[] = {
      {"*NODE_NAME wall", "unknown.ase"},     {"*NODE_NAME \"../x\"", "___x.ase"},
      {"*NODE_NAME \"a/b\\c\"", "a_b_c.ase"}, {"*NODE_NAME \"..\"", "__.ase"},
      {"*NODE_NAME \"open", "open.ase"},
  };
  for (const Case &c : cases) {
    std::string text = Fixture("three.ase");
    const size_t at = text.find("*NODE_NAME \"door\"");
    text.replace(at, strlen("*NODE_NAME \"door\""), c.nameLine);
    const vtest::TempDir dir;
    // The output lies one level down, so a piece that climbed one folder would show in the listing
    // of cut, and one that climbed two in that of the temporary folder.
    const std::string out = dir.file("cut/output");
    std::filesystem::create_directories(dir.file("cut"));
    vtest::WriteFileBytes(dir.file("in.ase"), text);
    ASSERT_TRUE(ASECut(dir.file("in.ase").c_str(), out.c_str())) << c.nameLine;
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{c.file, "wall.ase"})) << c.nameLine;
    EXPECT_EQ(FilesIn(dir.file("cut")), std::set<std::string>{"output"}) << c.nameLine;
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"cut", "in.ase"})) << c.nameLine;
  }
}

TEST_F(ASECutTest, AnInputWithoutObjectsWarnsAndMakesNoFolder) {
  const std::string text = Fixture("three.ase");
  const std::string path = Write("empty.ase", text.substr(0, text.find("*GEOMOBJECT")));
  EXPECT_FALSE(ASECut(path.c_str(), Out().c_str()));
  EXPECT_TRUE(messages_.contains("ASECut(" + path + "); no GEOMOBJECT found"));
  EXPECT_FALSE(std::filesystem::exists(Out()));

  EXPECT_FALSE(ASECut(dir_.file("missing.ase").c_str(), Out().c_str()));
  EXPECT_TRUE(messages_.contains("ASECut: can't open " + dir_.file("missing.ase")));
}

TEST_F(ASECutTest, AnOutputThatCantBeMadeEndsTheRunAndKeepsWhatWasWritten) {
  std::filesystem::create_directories(Out() + "/door.ase"); // a folder where the second piece goes
  mtest::RecordingProgress progress;
  ASSERT_TRUE(ASECut(Write("three.ase", Fixture("three.ase")).c_str(), Out().c_str(), &progress));
  // The door has no text, so a piece is announced only once its output could be opened. The call
  // still returns true.
  EXPECT_EQ(progress.texts, std::vector<std::string>{"1 out of 3 (wall)"});
  EXPECT_TRUE(messages_.contains("ASECut; can't open output '" + Out() + "/door.ase'"));
  // FilesIn lists folders too, so door.ase here is the blocking folder, as the next check
  // confirms.
  EXPECT_EQ(mtest::FilesIn(Out()), (std::set<std::string>{"door.ase", "wall.ase"}));
  EXPECT_TRUE(std::filesystem::is_directory(Out() + "/door.ase"));
  EXPECT_NE(vtest::ReadFileBytes(Out() + "/wall.ase").find("\"brick\""), std::string::npos)
      << "the first wall stays: the run ended before the second";
}

} // namespace
