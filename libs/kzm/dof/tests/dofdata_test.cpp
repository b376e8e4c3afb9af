// DOF models as plain data, and the seam the drawing side derives through.
#include "kzm/dof/dgeobdata.h"
#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dgeodeoptimize.h"
#include "kzm/dof/dmaterialdata.h"
#include "kzm/dof/tests/dofbytes.h"
#include "vendax/core/qfile.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// ImportDOF takes a QFile, so the bytes go through a temporary file. The QFile and its directory
// are destroyed on return, so the model can't go back to the file later.
bool Load(DGeodeData &g, const std::string &bytes) {
  vtest::TempDir dir;
  std::string path = dir.file("m.dof");
  vtest::WriteFileBytes(path, bytes);
  QFile f(path.c_str(), QFile::READ);
  return g.ImportDOF(&f);
}

std::string Save(const DGeodeData &g) {
  vtest::TempDir dir;
  std::string path = dir.file("out.dof");
  {
    // The inner scope destroys the writing QFile before the path is read back, so the returned
    // bytes are what stands after its destructor has run.
    QFile f(path.c_str(), QFile::WRITE);
    EXPECT_TRUE(g.ExportDOF(&f));
  }
  return vtest::ReadFileBytes(path);
}

using doftest::Unoptimised;

TEST(DofData, ReadsOptimisesAndWritesWithoutAnyDrawing) {
  vtest::MessageCapture cap;
  DGeodeData g("m.dof");
  ASSERT_TRUE(Load(g, doftest::Model()));
  EXPECT_EQ(Save(g), doftest::Model()) << "a plain triangle comes back byte for byte";

  DGeodeData u("u.dof");
  ASSERT_TRUE(Load(u, Unoptimised()));
  ASSERT_EQ(u.GetMaterialCount(), 2);
  EXPECT_STREQ(u.GetMaterial(0)->GetTextureName(0), "wall.bmp") << "names kept, nothing loaded";
  EXPECT_EQ(DGeodeOptimize(&u), 1) << "the unused material goes";
  std::string once = Save(u);
  EXPECT_LT(once.size(), Unoptimised().size());
  DGeodeData again("again.dof");
  ASSERT_TRUE(Load(again, once));
  // Optimising the optimiser's own output must do nothing: the count is 0 and the saved bytes
  // equal the first result.
  EXPECT_EQ(DGeodeOptimize(&again), 0);
  EXPECT_EQ(Save(again), once);
}

// A file cut short keeps the records that ended before the cut, marked
// incomplete; a whole file is never marked.
TEST(DofData, AFileCutShortKeepsWhatEndedBeforeTheCut) {
  vtest::MessageCapture cap;
  // Closing a chunk patches its length and appends nothing, so the last 4 bytes of the model are
  // the EDOF tag that the first case cuts off.
  const std::string whole = doftest::Model(1, 3);
  // A cut at geob + 10 passes the 4-byte tag and the 4-byte length, leaving 2 of the count's 4
  // bytes.
  size_t geob = whole.find("GEOB");
  // Each search starts 4 bytes after the previous hit, past its tag, so the outermost one finds
  // the third object. A cut at third + 30 passes the GOB1 header (8 bytes) and the GHDR chunk (20)
  // and stops 2 bytes into the INDI tag.
  size_t third = whole.find("GOB1", whole.find("GOB1", whole.find("GOB1") + 4) + 4);
  // The expected counts differ by kind: a material cut 12 bytes into its MCOL data still counts as
  // one, while a cut object is dropped.
  struct {
    const char *what;
    std::string bytes;
    int materials, geobs;
  } cases[] = {
      {"without its end mark", whole.substr(0, whole.size() - 4), 1, 3},
      {"inside the third object", whole.substr(0, third + 30), 1, 2},
      {"inside the object count", whole.substr(0, geob + 10), 1, 0},
      {"inside the material", whole.substr(0, whole.find("MCOL") + 20), 1, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    cap.clear();
    DGeodeData g("cut.dof");
    ASSERT_TRUE(Load(g, c.bytes));
    EXPECT_TRUE(g.IsIncomplete());
    EXPECT_EQ(g.GetMaterialCount(), c.materials);
    ASSERT_EQ(g.GetGeobCount(), c.geobs);
    for (int i = 0; i < c.geobs; i++) EXPECT_EQ(g.GetGeob(i)->GetIndexCount(), 3);
    EXPECT_TRUE(cap.contains("DOF 'cut.dof' ends early"));
  }
  DGeodeData g("whole.dof");
  ASSERT_TRUE(Load(g, doftest::Model(1, 3)));
  EXPECT_FALSE(g.IsIncomplete());
  ASSERT_FALSE(Load(g, "DOF1"));
  EXPECT_FALSE(g.IsIncomplete()) << "a file that is not a model is refused, not kept";
  // Whole by its header, with an object list running past the end: written
  // wrong, not cut, so refused.
  std::string lying = doftest::Model(1, 3);
  // The four bytes read as 0x40000000, far beyond the file size, while the DOF1 length stays true.
  // The explicit 4 is needed because a string made from the literal alone would end at its first
  // zero.
  lying.replace(lying.find("GEOB") + 4, 4, std::string("\0\0\0\x40", 4));
  EXPECT_FALSE(Load(g, lying));
  // A refused load leaves no objects behind, not even those of the whole model loaded into g
  // earlier.
  EXPECT_EQ(g.GetGeobCount(), 0);
}

// A material with a name and a texture list that the drawing side would
// take a shader or textures for.
std::string TexturedModel(const std::string &name,
                          const std::vector<std::vector<std::string>> &lists, int subMaterials) {
  // Each list becomes an MTEX chunk of its own, so two lists give one material two texture chunks.
  // The outer material has no MCOL, MUVW, MTRA or MCFL chunk, so these tests also show that a
  // material loads without them.
  doftest::Bytes b;
  b.begin("DOF1").begin("MATS").i32(1);
  b.begin("MAT0").begin("MHDR").str(name).str("cls").end();
  for (const auto &list : lists) {
    b.begin("MTEX").i32(int(list.size()));
    for (const auto &t : list) b.str(t);
    b.end();
  }
  b.begin("MSUB").i32(subMaterials);
  for (int i = 0; i < subMaterials; i++)
    doftest::Material(b, "sub" + std::to_string(i), {}, 1.0f, 0);
  b.end();
  b.id("MEND").end();
  b.end().begin("GEOB").i32(1);
  doftest::Triangle(b);
  b.end().id("EDOF").end();
  return b.s;
}

// What a drawing side sees of reading: every call in order.
struct Recorder {
  // One list is shared by the geode and its materials, so the order of calls between the classes
  // can be compared too.
  std::vector<std::string> calls;
  // The answer RecordingMaterial gives from UsesShader; it has to be set before loading, since
  // reading asks for it.
  bool shader = false;
};

// Notes the hooks that DMaterialData calls while it reads. NewMaterial passes the same recorder
// on, so calls made on sub-materials land in the same list.
class RecordingMaterial : public DMaterialData {
public:
  explicit RecordingMaterial(Recorder *r) : r_(r) {}
  // Read at the moment of a call, this is the index of the texture being added, or in
  // TexturesCleared the number about to be dropped.
  int Slot() const { return textureCount_; }

protected:
  DMaterialData *NewMaterial() override {
    r_->calls.push_back("sub-material");
    return new RecordingMaterial(r_);
  }
  void HeaderRead(const char *fileName) override {
    r_->calls.push_back(std::string("header ") + GetName() + " of " + fileName);
  }
  bool UsesShader() const override { return r_->shader; }
  void TextureRead(const char *lowerName, DGeodeData *geode) override {
    r_->calls.push_back("texture " + std::to_string(Slot()) + " " + lowerName + " for " +
                        geode->GetName());
  }
  void TexturesCleared() override { r_->calls.push_back("cleared " + std::to_string(Slot())); }

private:
  Recorder *r_;
};

class RecordingGeode : public DGeodeData {
public:
  // The name "m" and the file name "cars/m.dof" differ on purpose from each other and from the
  // temporary path, so the recorded text shows which one a hook was given.
  explicit RecordingGeode(Recorder *r) : DGeodeData("m"), r_(r) { SetFileName("cars/m.dof"); }

protected:
  DMaterialData *NewMaterial() override {
    r_->calls.push_back("material");
    return new RecordingMaterial(r_);
  }
  DGeobData *NewGeob() override {
    r_->calls.push_back("geob");
    return new DGeobData(this);
  }

private:
  Recorder *r_;
};

TEST(DofData, ReadingHandsEveryMaterialAndTextureToTheDrawingSide) {
  vtest::MessageCapture cap;
  Recorder r;
  RecordingGeode g(&r);
  ASSERT_TRUE(Load(g, TexturedModel("Body", {{"A.TGA", "Maps/B.tga"}, {"C.tga"}}, 1)));
  // The first list ends with two textures, so the second one begins with "cleared 2" and counts
  // from 0 again. The sub-material's list is empty and still causes a clear. Its calls follow the
  // parent's textures because MSUB comes after MTEX in the bytes.
  const std::vector<std::string> want = {"material",
                                         "header body of cars/m.dof",
                                         "cleared 0",
                                         "texture 0 a.tga for m",
                                         "texture 1 maps/b.tga for m",
                                         "cleared 2",
                                         "texture 0 c.tga for m",
                                         "sub-material",
                                         "header sub0 of cars/m.dof",
                                         "cleared 0",
                                         "geob"};
  EXPECT_EQ(r.calls, want);
  EXPECT_EQ(g.GetMaterial(0)->GetTextureCount(), 1) << "the second list replaced the first";
  EXPECT_STREQ(g.GetMaterial(0)->GetTextureName(0), "C.tga") << "written back as read";
  EXPECT_TRUE(
      cap.contains("No shader found for material 'body' in 'cars/m.dof' (default 'C.tga')"));

  // With a shader the names are read and dropped, and nothing is warned.
  Recorder withShader;
  withShader.shader = true;
  RecordingGeode s(&withShader);
  cap.clear();
  ASSERT_TRUE(Load(s, TexturedModel("Body", {{"A.TGA"}}, 0)));
  EXPECT_EQ(s.GetMaterial(0)->GetTextureCount(), 0);
  // The clear still happens with a shader, but no texture call follows it.
  EXPECT_EQ(withShader.calls, (std::vector<std::string>{"material", "header body of cars/m.dof",
                                                        "cleared 0", "geob"}));
  EXPECT_FALSE(cap.contains("No shader found")) << cap.all();
}

TEST(DofData, AnUnnamedMaterialTakesItsFirstTexturesName) {
  vtest::MessageCapture cap;
  struct Case {
    std::string name;
    std::vector<std::string> textures;
    int subMaterials;
    // A name taken from a texture loses its folder and extension, is lowered and gets underscores
    // for spaces: "Maps/Wall Paint.BMP" gives "wall_paint". With sub-materials and no textures the
    // result is "multisub", even when the file names the material "Frame".
    const char *want;
  } cases[] = {
      {"", {"Maps/Wall Paint.BMP", "x.tga"}, 0, "wall_paint"},
      {"Door", {"Maps/Wall.bmp"}, 0, "door"},
      {"", {}, 2, "multisub"},
      {"Frame", {}, 2, "multisub"},
  };
  for (const Case &c : cases) {
    DGeodeData g("m");
    // The braces make a list of one list, so a case without textures still writes an MTEX chunk
    // with a count of 0.
    ASSERT_TRUE(Load(g, TexturedModel(c.name, {c.textures}, c.subMaterials))) << c.want;
    EXPECT_STREQ(g.GetMaterial(0)->GetName(), c.want);
  }
}

class CountingGeob : public DGeobData {
public:
  CountingGeob() : DGeobData(nullptr) {}
  int changes = 0;

protected:
  void ArraysChanged() override { changes++; }
};

TEST(DofData, EveryEditTellsTheDrawingSide) {
  vtest::MessageCapture cap;
  CountingGeob g;
  g.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  g.indices = {0, 1, 2};
  g.vertices = 3;
  g.bursts = 1;
  // Burst start and count run in steps of three per index, so three indices give a count of 9, as
  // in the BRST chunk that doftest::Triangle writes.
  g.burstStart[0] = 0, g.burstCount[0] = 9, g.burstVperP[0] = 3;
  g.Finish(); // normals made
  // Finish may report more than once, so its total is the base from which the edits are counted.
  int made = g.changes;
  EXPECT_GE(made, 1);
  g.ScaleVertices(2, 2, 2);
  g.Translate(1, 0, 0);
  g.RotateY(0.5f);
  g.Rotate(0.1f, 0.2f, 0.3f);
  g.RotateNormals(DMatrix3());
  g.FlipFaces(0);
  g.CalcNormals();
  // Seven edits must add exactly seven reports, so an edit that uses another one internally must
  // not report twice.
  EXPECT_EQ(g.changes, made + 7);
}

} // namespace
