// The multi-sub cutter on files on disk: one file per sub-material that has
// faces, faces and their texture and normal faces renumbered, CR LF and LF
// input alike, the occurrence names, the material table's limits, and names
// that try to leave the output folder.
#include "cuttest.h"

#include "pandel/modeltools/asecut.h"

#include "kzm/import/aseimport.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"

namespace {

using mtest::FilesIn;
using mtest::Fixture;
using mtest::LinesWith;

// Runs ASECutMS on variations of one road fixture, made by replacing text in it, and checks the
// pieces it writes, their names and the messages. Cut stores the text as in.ase, replacing the one
// before, and cuts it into a folder of the test's choice. Read looks in the default folder out, so
// tests that pass another name read or list that folder themselves. The recording progress is
// shared by the calls within a test and keeps adding to its texts.
class ASECutMSTest : public ::testing::Test {
protected:
  std::string Write(const std::string &name, const std::string &text) {
    vtest::WriteFileBytes(dir_.file(name), text);
    return dir_.file(name);
  }
  bool Cut(const std::string &text, const std::string &out = "out") {
    return ASECutMS(Write("in.ase", text).c_str(), dir_.file(out).c_str(), false, &progress_);
  }
  std::string Read(const std::string &file) const {
    return vtest::ReadFileBytes(dir_.file("out/" + file));
  }
  vtest::TempDir dir_;
  vtest::MessageCapture messages_;
  mtest::RecordingProgress progress_;
};

TEST_F(ASECutMSTest, TwoIdsGiveTwoFilesWithTheirFacesRenumbered) {
  ASSERT_TRUE(Cut(Fixture("road.ase")));
  // A piece is named after the sub-material, its index and the object, in lower case: Kerb, 2 and
  // Road give kerb_2_road.ase.
  EXPECT_EQ(FilesIn(dir_.file("out")),
            (std::set<std::string>{"asphalt_0_road.ase", "kerb_2_road.ase"}))
      << "sub-material 1 has no faces: its temporary file is gone";
  EXPECT_EQ(Read("kerb_2_road.ase"), Fixture("road/kerb_2_road.ase"));

  const std::string asphalt = Read("asphalt_0_road.ase");
  // The space after the word matters: LinesWith looks for a substring, and without it the
  // *MESH_FACENORMAL lines would match too. The faces count from 0 again and their material id is
  // 0, the piece's one material.
  EXPECT_EQ(LinesWith(asphalt, "*MESH_FACE "),
            (std::vector<std::string>{"\t\t\t*MESH_FACE    0:     A:    0 B:    1 C:    2 AB:    1 "
                                      "BC:    1 CA:    1\t *MESH_SMOOTHING 1 "
                                      "\t*MESH_MTLID 0",
                                      "\t\t\t*MESH_FACE    1:     A:    1 B:    2 C:    3 AB:    1 "
                                      "BC:    1 CA:    1\t *MESH_SMOOTHING 1 "
                                      "\t*MESH_MTLID 0"}));
  EXPECT_EQ(LinesWith(asphalt, "*MESH_TFACE "),
            (std::vector<std::string>{"\t\t\t*MESH_TFACE    0  \t0\t1\t2",
                                      "\t\t\t*MESH_TFACE    1  \t1\t2\t3"}));
  EXPECT_EQ(LinesWith(asphalt, "*MESH_FACENORMAL ").size(), 2u);
  // Three vertex normals for each of the two faces kept.
  EXPECT_EQ(LinesWith(asphalt, "*MESH_VERTEXNORMAL ").size(), 6u)
      << "a dropped face's vertex normals go with it";
  EXPECT_EQ(LinesWith(asphalt, "*MESH_NUMFACES "),
            std::vector<std::string>{"\t\t*MESH_NUMFACES 2"});
  EXPECT_EQ(LinesWith(asphalt, "*MESH_NUMTVFACES "),
            std::vector<std::string>{"\t\t*MESH_NUMTVFACES 2"});
  // The first text comes with a total of 0. The last counts three sub-materials, including the one
  // that gets no file.
  EXPECT_EQ(progress_.texts.front(), "GEOM 1/1, submat 1/0 (Road)");
  EXPECT_EQ(progress_.texts.back(), "GEOM 1/1, submat 3/3 (Road)");

  // Each piece is a model of one material with its own faces.
  DGeode model;
  ASSERT_TRUE(DGeodeImportASE(&model, nullptr, dir_.file("out/asphalt_0_road.ase").c_str()));
  ASSERT_EQ(model.GetMaterialCount(), 1);
  EXPECT_STREQ(model.GetMaterial(0)->GetName(), "Asphalt");
  ASSERT_EQ(model.GetGeobCount(), 1);
  // The import gives each face its own corners: 2 faces of 3 make 6 vertices, though the faces
  // share vertices 1 and 2 in the file.
  EXPECT_EQ(model.GetGeob(0)->vertices, 6);
}

TEST_F(ASECutMSTest, CrLfAndLfInputGiveTheSameFaces) {
  ASSERT_TRUE(Cut(Fixture("road.ase"), "lf"));
  std::string crlf;
  for (char c : Fixture("road.ase")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_TRUE(Cut(crlf, "crlf"));
  const std::set<std::string> files = FilesIn(dir_.file("lf"));
  ASSERT_EQ(files, FilesIn(dir_.file("crlf")));
  // Without this count two empty folders would pass as equal. The loop strips CR from one side
  // only, so a CR that got into the LF output would show.
  ASSERT_EQ(files.size(), 2u);
  for (const std::string &f : files)
    EXPECT_EQ(mtest::WithoutCR(vtest::ReadFileBytes(dir_.file("crlf/" + f))),
              vtest::ReadFileBytes(dir_.file("lf/" + f)))
        << f;
}

TEST_F(ASECutMSTest, ASecondObjectOfTheSameNameTakesTheOccurrenceName) {
  std::string text = Fixture("road.ase");
  // Appends a copy of everything from the first object on, which gives a second object with the
  // same name and the same faces.
  text += text.substr(text.find("*GEOMOBJECT"));
  ASSERT_TRUE(Cut(text));
  EXPECT_EQ(FilesIn(dir_.file("out")),
            (std::set<std::string>{"asphalt_0_road.ase", "asphalt_0_road_occ2.ase",
                                   "kerb_2_road.ase", "kerb_2_road_occ2.ase"}));
  // The suffix is in the file name alone; the contents are the same as those of the first
  // occurrence.
  EXPECT_EQ(Read("kerb_2_road_occ2.ase"), Read("kerb_2_road.ase"));
  EXPECT_TRUE(messages_.contains("Occ file already existsd, renaming second occurence to\n " +
                                 dir_.file("out/kerb_2_road_occ2.ase")));
}

TEST_F(ASECutMSTest, OnlyTheFileNameIsLowerCasedAndNamesStayInTheFolder) {
  std::string text = Fixture("road.ase");
  text.replace(text.find("\"Road\""), 6, "\"../Up/Road\"");
  // The literal puts two backslashes into the name, so with the two dots four characters are
  // replaced: ____kerb. The object's "../Up/Road" becomes ___up_road, and the underscore that
  // joins it to the index makes four in a row there too.
  text.replace(text.find("\"Kerb\""), 6, "\"..\\\\Kerb\"");
  // Capitals and a space in the folder's name show that lower-casing stops at the file name.
  const std::string out = dir_.file("Out Folder");
  ASSERT_TRUE(ASECutMS(Write("in.ase", text).c_str(), out.c_str(), false, &progress_));
  EXPECT_EQ(FilesIn(out),
            (std::set<std::string>{"asphalt_0____up_road.ase", "____kerb_2____up_road.ase"}));
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"Out Folder", "in.ase"}));
}

TEST_F(ASECutMSTest, TheMaterialTablesLimitsStopTheRunWithABox) {
  struct Case {
    // Indices run from 0 to 999, so 1000 is the first one too high and -1 the first too low. The
    // leading asterisk in the search text keeps "*MATERIAL 1 {" from matching a *SUBMATERIAL line.
    const char *from, *to, *box;
  } cases[] = {
      {"*MATERIAL 1 {", "*MATERIAL 1000 {",
       "Too many materials; max=1000, material index read: 1000\n"},
      {"*MATERIAL 1 {", "*MATERIAL -1 {",
       "Too many materials; max=1000, material index read: -1\n"},
      {"*SUBMATERIAL 2 {", "*SUBMATERIAL 1000 {", "ASE submaterial 1000 out of range 0..999"},
  };
  for (const Case &c : cases) {
    std::string text = Fixture("road.ase");
    text.replace(text.find(c.from), strlen(c.from), c.to);
    testing::internal::CaptureStderr(); // where the desktop's box goes when nobody may be asked
    EXPECT_FALSE(Cut(text, "limits")) << c.to;
    const std::string box = testing::internal::GetCapturedStderr();
    EXPECT_NE(box.find(std::string("[Error - aborting operation] ") + c.box), std::string::npos)
        << c.to << box;
    EXPECT_TRUE(FilesIn(dir_.file("limits")).empty()) << c.to;
  }
}

TEST_F(ASECutMSTest, InputsThatGiveNothing) {
  const std::string road = Fixture("road.ase");
  EXPECT_FALSE(
      ASECutMS(dir_.file("missing.ase").c_str(), dir_.file("out").c_str(), false, &progress_));
  EXPECT_TRUE(messages_.contains("ASECutMS: can't open " + dir_.file("missing.ase")));
  EXPECT_FALSE(Cut(road.substr(0, road.find("*GEOMOBJECT"))));
  EXPECT_TRUE(messages_.contains("ASECutMS(" + dir_.file("in.ase") + "); no GEOMOBJECT found"));

  // Faces of an id no sub-material has: the object is reported and nothing kept.
  std::string none = road;
  for (size_t p = none.find("*MESH_MTLID"); p != std::string::npos;
       p = none.find("*MESH_MTLID", p + 1))
    none.replace(p, 13, "*MESH_MTLID 7");
  // An object was found, so the call succeeds even though no piece is kept.
  ASSERT_TRUE(Cut(none, "none"));
  EXPECT_TRUE(FilesIn(dir_.file("none")).empty());
  EXPECT_TRUE(messages_.contains("ASECutMultiSub Failed to process material for geom Road."));
}

TEST_F(ASECutMSTest, CancelEndsTheRunAfterThePieceInHand) {
  // The first poll lets the run go on and the second cancels it, so kerb_2_road.ase is not
  // written. A cancelled run still returns true.
  mtest::RecordingProgress cancel(1);
  ASSERT_TRUE(ASECutMS(Write("in.ase", Fixture("road.ase")).c_str(), dir_.file("out").c_str(),
                       false, &cancel));
  EXPECT_EQ(FilesIn(dir_.file("out")), std::set<std::string>{"asphalt_0_road.ase"});
}

} // namespace
