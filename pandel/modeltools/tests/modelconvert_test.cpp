// Conversion to DOF and the DOF tools on files on disk: the output names on
// this system, a failed import that writes nothing, lighting and
// optimising written back, a cut file left alone, the folder listing and a
// batch that stops at Cancel.
#include "cuttest.h"

#include "pandel/modeltools/modelconvert.h"

#include "kzm/dof/dgeobdata.h"
#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dmaterialdata.h"
#include "vendax/core/qfile.h"

#include <cmath>

namespace {

using mtest::FilesIn;
using mtest::Fixture;

// Converts models to DOF, then lights, optimises, lists and batch-converts them, and checks the
// results by reading the files back. Put lays out the sources, the tools run on folder names
// relative to the working folder, and ReadDOF loads what they wrote. The lighting and truncation
// tests first make their DOF with ConvertModel, so they depend on conversion working. The VRML
// text here is one shape with a single face of four points, which has to come out as one object.
const char *const TRIANGLE_WRL =
    "#VRML V2.0 utf8\nShape {\n appearance Appearance { material DEF M Material {\n"
    "  diffuseColor 1 0.5 0.25 } }\n geometry DEF F IndexedFaceSet {\n"
    "  coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n  coordIndex [ 0, 1, 2, 3, -1 "
    "]\n }\n}\n";

class ModelConvertTest : public ::testing::Test {
protected:
  void Put(const std::string &path, const std::string &bytes) {
    // Makes the parent folders first. Putting a source in t/ase therefore also makes t, where the
    // output goes.
    std::filesystem::create_directories(std::filesystem::path(dir_.file(path)).parent_path());
    vtest::WriteFileBytes(dir_.file(path), bytes);
  }
  // The model of a DOF file, or false.
  bool ReadDOF(const std::string &path, DGeodeData &model) {
    QFile f(dir_.file(path).c_str(), QFile::READ);
    // A short file may still import, so the incomplete flag is checked as well.
    return f.IsOpen() && model.ImportDOF(&f) && !model.IsIncomplete();
  }
  // The tools get paths such as "t" while the checks look in dir_.file("t"), so this folder has to
  // be the working folder during a test.
  vtest::TempDir dir_{true};
  vtest::MessageCapture messages_;
};

TEST_F(ModelConvertTest, OutputsTakeTheLowerCasedFileNameInTheFolderAsItIs) {
  struct Case {
    int kind;
    // Null bytes stand for the three.ase fixture. Only the last extension is replaced:
    // Big.Tree.Ase gives big.tree.dof.
    const char *input, *bytes, *output;
    int objects;
  } cases[] = {
      {MT_KIND_ASE, "Tree.ASE", nullptr, "MyTrack/tree.dof", 3},
      {MT_KIND_ASE, "Big.Tree.Ase", nullptr, "MyTrack/big.tree.dof", 3},
      {MT_KIND_VRML, "Fence.WRL", TRIANGLE_WRL, "MyTrack/fence.dof", 1},
  };
  for (const Case &c : cases) {
    Put(std::string("MyTrack/ase/") + c.input, c.bytes ? c.bytes : Fixture("three.ase"));
    ASSERT_TRUE(ConvertModel(c.input, "MyTrack", "MyTrack/ase", c.kind, true))
        << c.input << messages_.all();
    DGeodeData model;
    ASSERT_TRUE(ReadDOF(c.output, model)) << c.output;
    // Both objects named wall are kept, so the count is 3, where the cutter would leave two files.
    EXPECT_EQ(model.GetGeobCount(), c.objects) << c.output;
  }
  EXPECT_EQ(FilesIn(dir_.file("MyTrack")),
            (std::set<std::string>{"ase", "big.tree.dof", "fence.dof", "tree.dof"}));
}

TEST_F(ModelConvertTest, AFailedImportWritesNothingAndLeavesTheSource) {
  // The mesh claims 99999999 vertices and supplies none, so the import has to fail.
  Put("t/ase/Bad.ase", "*GEOMOBJECT { *NODE_NAME \"x\" *MESH { *MESH_NUMVERTEX 99999999 } }");
  // This is where the output of Bad.ase would go, so the older bytes show whether a failed
  // conversion touched it.
  Put("t/bad.dof", "an older model");
  EXPECT_FALSE(ConvertModel("Bad.ase", "t", "t/ase", MT_KIND_ASE, false));
  EXPECT_FALSE(ConvertModel("Bad.ase", "t", "t/ase", 7, false));
  EXPECT_TRUE(messages_.contains("ConvertModel(Bad.ase) failed"));
  EXPECT_EQ(vtest::ReadFileBytes(dir_.file("t/bad.dof")), "an older model");
  EXPECT_EQ(FilesIn(dir_.file("t")), (std::set<std::string>{"ase", "bad.dof"}));
}

TEST_F(ModelConvertTest, LightingAndOptimisingWriteBackUnderTheLowerCasedName) {
  Put("t/ase/road.ase", Fixture("road.ase"));
  ASSERT_TRUE(ConvertModel("road.ase", "t", "t/ase", MT_KIND_ASE, false));
  // With the source in capitals the result goes to a second file, road.dof, and the source can
  // still be compared with it.
  std::filesystem::rename(dir_.file("t/road.dof"), dir_.file("t/Road.DOF"));
  DGeodeData before;
  ASSERT_TRUE(ReadDOF("t/Road.DOF", before));

  ASSERT_TRUE(ProcessModel("t", "t", "Road.DOF"));
  DGeodeData lit;
  ASSERT_TRUE(ReadDOF("t/road.dof", lit));
  ASSERT_EQ(lit.GetMaterialCount(), before.GetMaterialCount());
  for (int i = 0; i < lit.GetMaterialCount(); i++) {
    const DMaterialData *m = lit.GetMaterial(i);
    EXPECT_EQ(std::vector<float>(m->diffuse, m->diffuse + 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(m->emission[0], 0.8f);
  }
  const DGeobData *g = lit.GetGeob(0);
  ASSERT_TRUE(g->HasNormals());
  for (int v = 0; v < g->vertices; v++) {
    // Normals are packed three floats to a vertex: vertex 2 starts at element 6.
    const float *n = &g->normals[size_t(3 * v)];
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-4f);
  }
  EXPECT_LT(g->vertices, before.GetGeob(0)->vertices) << "the unrolled corners are merged";
  // Merging makes corners share a vertex but drops no triangle, so there are fewer vertices and
  // just as many indices.
  EXPECT_EQ(g->GetIndexCount(), before.GetGeob(0)->GetIndexCount());

  ASSERT_TRUE(ModelOptimize("t", "t", "road.dof"));
  DGeodeData optimised;
  ASSERT_TRUE(ReadDOF("t/road.dof", optimised));
  EXPECT_EQ(optimised.GetGeob(0)->GetIndexCount(), before.GetGeob(0)->GetIndexCount());
}

TEST_F(ModelConvertTest, AModelThatDoesNotReadWholeIsLeftAsItIs) {
  Put("t/ase/road.ase", Fixture("road.ase"));
  ASSERT_TRUE(ConvertModel("road.ase", "t", "t/ase", MT_KIND_ASE, false));
  std::string bytes = vtest::ReadFileBytes(dir_.file("t/road.dof"));
  // Cutting off the last 40 bytes leaves a file that opens but doesn't hold the whole model.
  bytes.resize(bytes.size() - 40);
  vtest::WriteFileBytes(dir_.file("t/road.dof"), bytes);
  EXPECT_FALSE(ProcessModel("t", "t", "road.dof"));
  EXPECT_FALSE(ModelOptimize("t", "t", "road.dof"));
  EXPECT_FALSE(ProcessModel("t", "t", "missing.dof"));
  EXPECT_EQ(vtest::ReadFileBytes(dir_.file("t/road.dof")), bytes);
  EXPECT_TRUE(messages_.contains("'t/road.dof' is not a complete DOF file; left unchanged"));
}

TEST_F(ModelConvertTest, TheListingMatchesExtensionsInAnyCaseAndTheFilter) {
  for (const char *name : {"Tree01.DOF", "house.dof", "a.Dof", "notes.txt"})
    Put(std::string("f/") + name, "x");
  std::filesystem::create_directories(dir_.file("f/folder.dof"));
  // The order is by byte value, capitals before small letters, so Tree01.DOF precedes a.Dof. The
  // folder named folder.dof is left out because it isn't a file.
  EXPECT_EQ(MtListFolder("f", ".dof"),
            (std::vector<std::string>{"Tree01.DOF", "a.Dof", "house.dof"}));
  EXPECT_EQ(MtListFolder("f", ".dof", "tree*"), std::vector<std::string>{"Tree01.DOF"});
  EXPECT_TRUE(MtListFolder("missing", ".dof").empty());
}

TEST_F(ModelConvertTest, ABatchConvertsEveryFileAndStopsAfterTheFileInHandOnCancel) {
  for (const char *name : {"A.ase", "b.ASE", "c.ase"})
    Put(std::string("t/ase/") + name, Fixture("three.ase"));
  mtest::RecordingProgress all;
  EXPECT_EQ(ConvertAseBatch("t", "t/ase", true, &all), 3);
  EXPECT_EQ(FilesIn(dir_.file("t")), (std::set<std::string>{"a.dof", "ase", "b.dof", "c.dof"}));
  EXPECT_EQ(all.texts, (std::vector<std::string>{"A.ase", "b.ASE", "c.ase"}));
  // The first number is how many files were done before this one, so the last step is 2 of 3.
  EXPECT_EQ(all.steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));

  mtest::RecordingProgress cancel(0);
  std::filesystem::create_directories(dir_.file("u"));
  // The very first poll cancels, yet one file is converted: the poll comes after the work on a
  // file. The count returned is of files converted.
  EXPECT_EQ(ConvertAseBatch("u", "t/ase", false, &cancel), 1);
  EXPECT_EQ(FilesIn(dir_.file("u")), std::set<std::string>{"a.dof"});
}

} // namespace
