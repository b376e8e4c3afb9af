// ASE models: axes, bursts, limits, materials, texture tiling, the merger.
#include "kzm/import/aseimport.h"
#include "kzm/import/importdialogs.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One face line: its number f, the corners a, b, c and the material id. The edge flags and the
// smoothing group are the same for every face, as no test here looks at them.
std::string Face(int f, int a, int b, int c, int mtl) {
  return "*MESH_FACE " + std::to_string(f) + ": A: " + std::to_string(a) +
         " B: " + std::to_string(b) + " C: " + std::to_string(c) +
         " AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID " + std::to_string(mtl) + "\n";
}

// One object of three vertices and the given faces' material ids.
std::string Object(const std::vector<int> &mtls, const std::string &extra = "") {
  // The vertices have nine different coordinates, so a swapped or negated axis shows in the
  // result. The text in extra lands behind the face list but still inside *MESH, where a test can
  // add more faces or texture coordinates.
  std::string s = "*GEOMOBJECT {\n *NODE_NAME \"box\"\n *MESH {\n *MESH_NUMVERTEX 3\n"
                  " *MESH_VERTEX_LIST {\n *MESH_VERTEX 0 1 2 3\n *MESH_VERTEX 1 4 5 6\n"
                  " *MESH_VERTEX 2 7 8 9\n }\n *MESH_NUMFACES " +
                  std::to_string(mtls.size()) + "\n *MESH_FACE_LIST {\n";
  // Faces are numbered by their place in mtls and share the same three vertices, so only their
  // number and material id differ.
  for (size_t i = 0; i < mtls.size(); i++) s += Face(int(i), 0, 1, 2, mtls[i]);
  s += " }\n" + extra + " }\n *MATERIAL_REF 0\n}\n";
  return s;
}

// The hooks are plain function pointers without a user argument, so the titles are collected in a
// static list that Text can reach.
struct Dialogs {
  static std::vector<std::string> &Titles() {
    static std::vector<std::string> t;
    return t;
  }
  static void Text(const char *title, const char *) { Titles().push_back(title); }
};

class ASE : public ::testing::Test {
protected:
  // The list of titles outlives a test, so it is emptied first. Only the text hook is set; the
  // zeroed progress hooks make DImportProgress do nothing unless a test installs its own.
  void SetUp() override {
    Dialogs::Titles().clear();
    DImportDialogHooks h{};
    h.text = &Dialogs::Text;
    kzmSetImportDialogHooks(&h);
  }
  // The hook table is global, so it is reset to keep this fixture's functions out of later tests.
  void TearDown() override { kzmSetImportDialogHooks(nullptr); }
  // Each call overwrites the same m.ase in the test's own directory. A test can therefore find the
  // text it loaded last under that name.
  bool Load(const std::string &text, DGeode &model, std::vector<int> *map = nullptr) {
    std::string path = dir_.file("m.ase");
    vtest::WriteFileBytes(path, text);
    return DGeodeImportASE(&model, map, path.c_str());
  }
  vtest::TempDir dir_;
  vtest::MessageCapture messages_;
};

TEST_F(ASE, AxesSwappedAndFacesUnrolled) {
  DGeode m;
  std::vector<int> map;
  ASSERT_TRUE(Load(Object({0}), m, &map));
  ASSERT_EQ(m.GetGeobCount(), 1);
  DGeob *g = m.GetGeob(0);
  EXPECT_EQ(g->vertices, 3);
  // A file vertex (x, y, z) arrives as (x, z, -y): 1 2 3 becomes 1, 3, -2.
  std::vector<float> expect{1, 3, -2, 4, 6, -5, 7, 9, -8};
  EXPECT_EQ(std::vector<float>(g->positions.begin(), g->positions.end()), expect);
  EXPECT_EQ(std::vector<uint16_t>(g->indices.begin(), g->indices.end()),
            (std::vector<uint16_t>{0, 1, 2}));
  // The map holds, for each vertex of the model, the number of the file vertex it came from.
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2}));
}

TEST_F(ASE, MaterialIdsMakeBursts) {
  DGeode m;
  ASSERT_TRUE(Load(Object({0, 0, 1}), m));
  DGeob *g = m.GetGeob(0);
  ASSERT_EQ(g->bursts, 2);
  // Starts and counts of a burst are in floats of the positions, not in vertices or faces. Two
  // faces with id 0 give 2 * 3 corners * 3 floats = 18, so the burst for id 1 starts at 18 and has
  // 9.
  EXPECT_EQ(g->burstStart[0], 0);
  EXPECT_EQ(g->burstCount[0], 18);
  EXPECT_EQ(g->burstMtlID[0], 0);
  EXPECT_EQ(g->burstStart[1], 18);
  EXPECT_EQ(g->burstCount[1], 9);
  EXPECT_EQ(g->burstMtlID[1], 1);
  EXPECT_EQ(g->burstVperP[1], 3);
}

// Each face takes three vertices of its own, so face n uses the indices 3n to 3n + 2. Face 21844
// ends at 65534 and still fits; face 21845 would end at 65537, past the limit of 65536.
TEST_F(ASE, FaceBeyondTheIndexLimitIsAnsweredOnce) {
  std::string faces;
  // Three faces in a row pass the limit, yet the dialog must come up a single time.
  for (int f : {21845, 21846, 21847}) faces += Face(f, 0, 1, 2, 0);
  DGeode m;
  // The face count is raised to 21848 so that face 21847 is still within the declared range and
  // only the index limit can reject it. The position is looked up in an object without the extra
  // faces, which is the same place because the count stands before them. 16 is the length of the
  // replaced text.
  ASSERT_TRUE(Load(
      Object({0}, faces).replace(Object({0}).find("*MESH_NUMFACES 1"), 16, "*MESH_NUMFACES 21848"),
      m));
  EXPECT_TRUE(messages_.contains("indices overflow (n=21845 giving index 65537; limit is 65536)"));
  EXPECT_EQ(Dialogs::Titles(), std::vector<std::string>{"Index limit exceeded"});
  // The object is kept with the vertices of the faces 0 to 21844, 65535 in all.
  EXPECT_EQ(m.GetGeob(0)->vertices, 3 * 21845);
}

TEST_F(ASE, MaterialCountCapAndUVTiling) {
  DGeode m;
  // A count above the cap is cut to 1000 with a message, and the load still succeeds.
  ASSERT_TRUE(Load("*MATERIAL_LIST {\n *MATERIAL_COUNT 1500\n}\n", m));
  EXPECT_EQ(m.GetMaterialCount(), 1000);
  EXPECT_TRUE(messages_.contains("max #materials exceeded (1500, max 1000)"));

  // Tiling scales about the middle of the texture: with a tiling of 2, u = 0.25 becomes (0.25 -
  // 0.5) * 2 + 0.5 = 0, and 0.75 becomes 1.
  std::string text =
      "*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n *MATERIAL_NAME \"road\"\n"
      " *MATERIAL_TRANSPARENCY 0.25\n *MAP_DIFFUSE {\n *UVW_U_TILING 2\n *UVW_U_OFFSET 0\n"
      " }\n }\n}\n" +
      Object({0}, " *MESH_NUMTVERTEX 2\n *MESH_TVERTLIST {\n *MESH_TVERT 0 0.25 0 0\n"
                  " *MESH_TVERT 1 0.75 0 0\n }\n *MESH_NUMTVFACES 1\n *MESH_TFACE 0 0 1 0\n");
  DGeode t;
  ASSERT_TRUE(Load(text, t));
  DGeob *g = t.GetGeob(0);
  // One face has three corners with two floats each. The texture face names the texture vertices
  // 0, 1, 0, so the u values at 0, 2 and 4 are 0, 1, 0.
  ASSERT_EQ(g->texCoords.size(), 6u);
  EXPECT_FLOAT_EQ(g->texCoords[0], 0.0f);
  EXPECT_FLOAT_EQ(g->texCoords[2], 1.0f);
  EXPECT_FLOAT_EQ(g->texCoords[4], 0.0f);
  EXPECT_STREQ(t.GetMaterial(0)->GetName(), "road");
  // The fourth diffuse value is the opacity, 1 - 0.25.
  EXPECT_FLOAT_EQ(t.GetMaterial(0)->diffuse[3], 0.75f);
}

TEST_F(ASE, SubMaterialsSkippedOrReadIntoTheMaterial) {
  // Material 0 has sub-material 1, which is skipped. Material 1 has sub-material 0, whose values
  // go into the material itself, so its shine of 1 becomes a shininess of 128.
  std::string text =
      "*MATERIAL_LIST {\n *MATERIAL_COUNT 2\n"
      " *MATERIAL 0 {\n *MATERIAL_NAME \"multi\"\n *NUMSUBMTLS 2\n"
      "  *SUBMATERIAL 1 {\n *MATERIAL_NAME \"inner\"\n *MATERIAL_SHINE 0.5\n }\n"
      "  *MATERIAL_SHINE 0.25\n }\n"
      " *MATERIAL 1 {\n *SUBMATERIAL 0 {\n *MATERIAL_NAME \"no\"\n *MATERIAL_SHINE 1\n }\n }\n}\n";
  DGeode m;
  ASSERT_TRUE(Load(text, m));
  EXPECT_STREQ(m.GetMaterial(0)->GetName(), "multi");
  EXPECT_FLOAT_EQ(m.GetMaterial(0)->shininess, 0.0f); // rest of the block skipped
  EXPECT_TRUE(messages_.contains("submaterial #1 skipped"));
  EXPECT_FLOAT_EQ(m.GetMaterial(1)->shininess, 128.0f);
  EXPECT_STREQ(m.GetMaterial(1)->GetName(), ""); // names only outside sub-materials
  std::string path = dir_.file("m.ase");
  EXPECT_TRUE(kzmASEHasSubMaterials(path.c_str()));
  // A *SUBMATERIAL that comes after an object, outside a material list, does not count as one.
  vtest::WriteFileBytes(path, Object({0}) + "*SUBMATERIAL 1\n");
  EXPECT_FALSE(kzmASEHasSubMaterials(path.c_str()));
}

// The object past the limit is reported and dropped, and the load does not fail because of it.
TEST_F(ASE, ObjectLimitKeepsTheFirst200) {
  std::string text;
  for (int i = 0; i < 201; i++) text += Object({0});
  DGeode m;
  ASSERT_TRUE(Load(text, m));
  EXPECT_EQ(m.GetGeobCount(), 200);
  EXPECT_TRUE(messages_.contains("Too many geomobjects in ASE, max=200"));
}

// Hostile files: each loads or fails cleanly, with its message.
TEST_F(ASE, HostileInput) {
  // In each case ok is the result Load must give and message a piece of the log it must leave.
  // Wrong numbers inside an object are often only reported, while a bad vertex count, an object
  // without faces or a file that ends inside a block fails the load. The huge face count needs 3 *
  // 2000000000 vertices, a number that no longer fits in 32 bits and must still be printed
  // correctly.
  struct Case {
    const char *name;
    std::string text;
    bool ok;
    const char *message;
  } cases[] = {
      {"material before its count", "*MATERIAL 3 {\n *MATERIAL_SHINE 1\n}\n", true,
       "before *MATERIAL_COUNT"},
      {"negative material count", "*MATERIAL_COUNT -5\n", true, "material count -5 out of range"},
      {"material out of range", "*MATERIAL_COUNT 1\n*MATERIAL 7 {\n}\n", true,
       "material 7 out of range (0..0)"},
      {"negative vertex count", "*GEOMOBJECT {\n*MESH_NUMVERTEX -3\n}\n", false,
       "vertex count -3 out of range"},
      {"negative face count", "*GEOMOBJECT {\n*MESH_NUMFACES -2\n}\n", false,
       "face count -2 out of range"},
      {"huge face count", "*GEOMOBJECT {\n*MESH_NUMFACES 2000000000\n}\n", true,
       "6000000000 vertices"},
      {"huge texture vertex count", "*GEOMOBJECT {\n*MESH_NUMTVERTEX 99999999\n}\n", false,
       "texture vertex count 99999999 out of range"},
      {"repeated vertex count",
       "*GEOMOBJECT {\n*MESH_NUMVERTEX 1\n*MESH_NUMVERTEX 5\n*MESH_VERTEX 4 1 1 1\n*MESH_NUMFACES "
       "1\n" +
           Face(0, 0, 0, 0, 0) + "}\n",
       true, "repeated *MESH_NUMVERTEX"},
      {"face-less object", "*GEOMOBJECT {\n*MESH_NUMFACES 0\n}\n", false, "0 faces"},
      {"end inside an object", "*GEOMOBJECT {\n*MESH_NUMVERTEX 1\n", false, "unexpected EOF"},
      {"face vertex out of range",
       "*GEOMOBJECT {\n*MESH_NUMVERTEX 1\n*MESH_NUMFACES 1\n" + Face(0, 0, 9, 0, 0) + "}\n", true,
       "MESH_FACE v2 (9) out of range (0..1)"},
      {"face number out of range",
       "*GEOMOBJECT {\n*MESH_NUMVERTEX 1\n*MESH_NUMFACES 1\n" + Face(5, 0, 0, 0, 0) + "}\n", true,
       "1 faces"},
      {"texture face before counts",
       "*GEOMOBJECT {\n*MESH_TFACE 0 1 2 3\n*MESH_CFACE 0 1 2 3\n*MESH_NUMFACES 1\n}\n", true,
       "1 faces"},
      {"bad tvert", "*GEOMOBJECT {\n*MESH_NUMFACES 1\n*MESH_NUMTVERTEX 1\n*MESH_TVERT 8 1 1 1\n}\n",
       true, "MESH_TVERT 8 out of range 0..1"},
      {"facemap beyond its vertices",
       "*GEOMOBJECT {\n*MESH_NUMFACES 1\n*MESH_FACEMAPLIST {\n*MESH_FACEMAPVERT 1 1 "
       "1\n*MESH_FACEMAPVERT 1 1 1\n"
       "*MESH_FACEMAPVERT 1 1 1\n*MESH_FACEMAPVERT 1 1 1\n}\n}\n",
       true, "too many MESH_FACEMAPVERT entries; current 3, max 3"},
      {"submaterial without material", "*SUBMATERIAL 2 {\n}\n", true, "no current material"},
      {"unclosed skip", "*GEOMOBJECT {\n*MESH_ANIMATION {\n", false, "unexpected EOF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied for each case, so a message left by an earlier one can't satisfy the
    // check.
    messages_.clear();
    DGeode m;
    EXPECT_EQ(Load(c.text, m), c.ok);
    EXPECT_TRUE(messages_.contains(c.message)) << messages_.all();
  }
}

// Load would create the file, so the importer is called directly with a name that was never
// written.
TEST_F(ASE, MissingFile) {
  DGeode m;
  EXPECT_FALSE(DGeodeImportASE(&m, nullptr, dir_.file("none.ase").c_str()));
  EXPECT_TRUE(messages_.contains("Can't open ASE file"));
}

// ---- merging --------------------------------------------------------------

std::string MergeInput(const char *mat, int ref) {
  // The least the merger needs: a header, a list with one named material, and an object whose
  // *MATERIAL_REF points into that list.
  return std::string(
             "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n"
             "\t\t*MATERIAL_NAME \"") +
         mat + "\"\n\t}\n}\n*GEOMOBJECT {\n\t*NODE_NAME \"o\"\n\t*MESH {\n\t}\n\t*MATERIAL_REF " +
         std::to_string(ref) + "\n}\n";
}

TEST_F(ASE, MergeRenumbersMaterialsAndRemovesOnlyMergedFiles) {
  // Both inputs refer to their own material 0, so the merger has to move the second reference to 1
  // to keep it on "blue".
  vtest::WriteFileBytes(dir_.file("a.ase"), MergeInput("red", 0));
  vtest::WriteFileBytes(dir_.file("b.ase"), MergeInput("blue", 0));
  vtest::WriteFileBytes(dir_.file("keep.txt"), "x");
  std::string out = dir_.file("all.ase");
  ASSERT_TRUE(kzmMergeASE(dir_.path().c_str(), out.c_str()));
  std::string merged = vtest::ReadFileBytes(out);
  // Finding the text at position 0 shows that the header and the material list are written once,
  // with the counts of both files added up.
  EXPECT_EQ(merged.find("*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n\t*MATERIAL_COUNT 2\n"), 0u)
      << merged;
  EXPECT_NE(merged.find("*MATERIAL_REF 0"), std::string::npos);
  EXPECT_NE(merged.find("*MATERIAL_REF 1"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("a.ase")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("b.ase")));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("keep.txt")));
  // The merged text must also be a valid ASE file, and its materials must follow the order of the
  // inputs.
  DGeode m;
  ASSERT_TRUE(DGeodeImportASE(&m, nullptr, out.c_str()));
  EXPECT_EQ(m.GetMaterialCount(), 2);
  EXPECT_STREQ(m.GetMaterial(1)->GetName(), "blue");
}

TEST_F(ASE, MergeThatCannotWriteLeavesEveryInput) {
  vtest::WriteFileBytes(dir_.file("a.ase"), MergeInput("red", 0));
  // The two outputs fail at different moments. A file in a missing directory can't be opened,
  // while /dev/full opens and then refuses the data, which may show only when buffers are flushed.
  // The input may be deleted only after the output is known to be written.
  for (std::string out : {dir_.file("missing/all.ase"), std::string("/dev/full")}) {
    SCOPED_TRACE(out);
    EXPECT_FALSE(kzmMergeASE(dir_.path().c_str(), out.c_str()));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("a.ase")));
  }
}

TEST_F(ASE, MergeProgressThroughTheHooks) {
  // Static, because a lambda that becomes a plain function pointer can't capture a local. It is
  // cleared since it would survive a repeated run.
  static std::vector<std::string> calls;
  calls.clear();
  DImportDialogHooks h{};
  h.progressOpen = [](const char *title, const char *, int, int, int w, int) -> void * {
    calls.push_back(std::string(title) + " " + std::to_string(w));
    // Any pointer other than null will do as the handle; with null, DImportProgress would drop the
    // text, set and close calls.
    return &calls;
  };
  h.progressText = [](void *, const char *t) { calls.push_back(t); };
  h.progressSet = [](void *, int c, int n) {
    calls.push_back(std::to_string(c) + "/" + std::to_string(n));
  };
  h.progressClose = [](void *) { calls.push_back("close"); };
  kzmSetImportDialogHooks(&h);
  vtest::WriteFileBytes(dir_.file("a.ase"), MergeInput("red", 0));
  ASSERT_TRUE(kzmMergeASE(dir_.path().c_str(), dir_.file("out.ase").c_str()));
  // The whole sequence is compared, including the close that comes from the destructor of
  // DImportProgress. The 400 is the dialog's width.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"Merging ASE 400", "Preparing", "5/10", "10/10", "close"}));
}

} // namespace
