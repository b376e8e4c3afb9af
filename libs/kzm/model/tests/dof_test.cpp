// DOF files: writer bytes, round trip, hostile input, finishing, sharing.
#include "kzm/dof/tests/dofbytes.h"
#include "kzm/math/aabbtree.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/qfile.h"
#include "vendax/core/tests/support.h"

#include <fstream>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cstring>
#include <memory>
#include <string>

namespace {

using doftest::Bytes;
using doftest::Model;

void material(Bytes &b, const std::string &name) { doftest::Material(b, name, {}, 1.0f, 0); }
void triangle(Bytes &b) { doftest::Triangle(b); }
std::string model(int mats = 1, int geobs = 1) { return Model(mats, geobs); }

// The model is returned even when reading fails, so that tests can check what a refused file
// leaves behind. The temporary file is needed only during the import.
std::unique_ptr<DGeode> load(const std::string &bytes, bool *ok) {
  vtest::TempDir dir;
  std::string path = dir.file("m.dof");
  vtest::WriteFileBytes(path, bytes);
  auto g = std::make_unique<DGeode>("m.dof");
  QFile f(path.c_str(), QFile::READ);
  *ok = g->ImportDOF(&f);
  return g;
}

std::string save(const DGeode &g) {
  vtest::TempDir dir;
  std::string path = dir.file("out.dof");
  {
    // The inner scope closes the file, so its bytes are all on disk before they are read back.
    QFile f(path.c_str(), QFile::WRITE);
    EXPECT_TRUE(g.ExportDOF(&f));
  }
  return vtest::ReadFileBytes(path);
}

TEST(Dof, WriterMatchesFixtureAndRoundTrips) {
  vtest::MessageCapture cap;
  bool ok;
  auto g = load(model(), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(g->GetGeobCount(), 1);
  // The tangent pass leaves a plain triangle alone, so the bytes come back
  // exactly: flags 0, spare kept, creation flags kept.
  EXPECT_EQ(save(*g), model());
  // A second pass through reader and writer shows that the written file can itself be read and
  // doesn't drift.
  auto again = load(save(*g), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(save(*again), model());
  EXPECT_EQ(again->GetGeob(0)->spare, 5);
  EXPECT_EQ(again->GetMaterial(0)->creationFlags, 7);
}

TEST(Dof, NamesCleanedUnknownChunksDropped) {
  vtest::MessageCapture cap;
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(1);
  material(b, "Door Panel.002");
  // The unknown chunk sits between the materials and the objects, so the objects are found only if
  // the reader skips it by its length.
  b.end().begin("XTRA").i32(1).end().begin("GEOB").i32(1);
  triangle(b);
  b.end().id("EDOF").end();
  bool ok;
  auto g = load(b.s, &ok);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(g->GetMaterial(0)->GetName(), "door_panel");
  EXPECT_TRUE(cap.contains("Skipping unknown geode chunk 'XTRA'"));
  std::string out = save(*g);
  EXPECT_EQ(out.find("XTRA"), std::string::npos);
  // The space becomes an underscore and the '#' disappears, whereas the ".002" of the name above
  // was cut off whole.
  EXPECT_STREQ(kzmCleanName("Chrome #2"), "chrome_2");
}

// Replaces the first occurrence of what in s by with.
std::string patch(std::string s, const std::string &what, const std::string &with) {
  size_t at = s.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  // If the pattern isn't found, the position is npos and replace throws std::out_of_range, so a
  // case that no longer fits the fixture can't quietly test an unchanged file.
  return s.replace(at, what.size(), with);
}
// The bytes the fixture itself writes for a 32-bit number, used to build search patterns and their
// replacements.
std::string le(int32_t v) { return Bytes().i32(v).s; }

TEST(Dof, HostileInputIsRefused) {
  vtest::MessageCapture cap;
  // Each patch replaces bytes by as many others, so the surrounding chunk lengths still hold and
  // only the named value is wrong. Counts go one past their limit, such as 1001 for 1000. The
  // burst case starts at 3 and takes 9, reaching 12 where three indices give only 9. The string
  // length bytes 00 80 are 32768, low byte first; the explicit size 6 keeps the zero byte in the
  // string.
  std::string good = model();
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"MATS above 1000", patch(good, "MATS" + good.substr(good.find("MATS") + 4, 4) + le(1),
                                "MATS" + good.substr(good.find("MATS") + 4, 4) + le(1001))},
      {"negative material count",
       patch(good, "MATS" + good.substr(good.find("MATS") + 4, 4) + le(1),
             "MATS" + good.substr(good.find("MATS") + 4, 4) + le(-1))},
      {"MSUB above 1000", patch(good, "MSUB" + le(4) + le(0), "MSUB" + le(4) + le(1001))},
      {"BRST above 100", patch(good, "BRST" + le(20) + le(1), "BRST" + le(20) + le(101))},
      {"burst of 0 vertices per primitive",
       patch(good, le(0) + le(9) + le(0) + le(3) + "GEND", le(0) + le(9) + le(0) + le(0) + "GEND")},
      {"burst past the indices",
       patch(good, le(0) + le(9) + le(0) + le(3) + "GEND", le(3) + le(9) + le(0) + le(3) + "GEND")},
      {"NORM above the vertex count",
       patch(good, "NORM" + le(40) + le(3), "NORM" + le(40) + le(4))},
      {"VERT count past its chunk",
       patch(good, "VERT" + le(40) + le(3), "VERT" + le(40) + le(300))},
      {"negative index count", patch(good, "INDI" + le(10) + le(3), "INDI" + le(10) + le(-3))},
      {"negative chunk length",
       patch(good, "GEOB" + good.substr(good.find("GEOB") + 4, 4), "GEOB" + le(-8))},
      {"chunk length past the end",
       patch(good, "GEOB" + good.substr(good.find("GEOB") + 4, 4), "GEOB" + le(1 << 30))},
      {"string of 32768",
       patch(good, std::string("\x04\x00mat0", 6), std::string("\x00\x80mat0", 6))},
      {"GOB0 object", patch(good, "GOB1", "GOB0")},
  };
  for (const Case &c : cases) {
    bool ok = true;
    auto g = load(c.bytes, &ok);
    EXPECT_FALSE(ok) << c.what;
    // A refused file must not leave objects behind, even if the error comes after some of it was
    // read.
    EXPECT_EQ(g->GetGeobCount(), 0) << c.what;
  }
}

TEST(Dof, LengthDecidesWhereReadingGoesOn) {
  vtest::MessageCapture cap;
  // GHDR claims 16 bytes: the extra word is passed over.
  std::string s = patch(model(), "GHDR" + le(12) + le(0) + le(5) + le(0),
                        "GHDR" + le(16) + le(0) + le(5) + le(0) + le(99));
  // Fix the enclosing lengths by rebuilding through the parser's own view:
  // DOF1, GEOB and GOB1 each grew by 4 bytes.
  auto grow = [&](const char *id) {
    // The length is the four bytes after the id. It is replaced by four others, so the positions
    // of later chunks don't move.
    size_t at = s.find(id) + 4;
    int32_t v;
    memcpy(&v, &s[at], 4);
    std::string n = le(v + 4);
    s.replace(at, 4, n);
  };
  grow("DOF1");
  grow("GEOB");
  grow("GOB1");
  bool ok;
  auto g = load(s, &ok);
  ASSERT_TRUE(ok);
  // Three vertices show that reading went on after the claimed 16 bytes; after only 12, the extra
  // 99 would have been taken for the next chunk's id.
  EXPECT_EQ(g->GetGeob(0)->GetVertexCount(), 3);
}

TEST(Dof, EmptyModelAndGeobLimit) {
  vtest::MessageCapture cap;
  bool ok;
  // The smallest model: only the end mark, with neither materials nor objects. It loads and is
  // simply empty.
  auto g = load(Bytes().begin("DOF1").id("EDOF").end().s, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(g->GetGeobCount(), 0);
  // Of 203 objects the first 200 are kept. The other three are left in the stream, where the chunk
  // reader meets them as unknown chunks, hence the three messages counted below.
  g = load(model(1, 203), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(g->GetGeobCount(), 200);
  EXPECT_TRUE(cap.contains("Geode contains 203 geobs but max=200"));
  int skipped = 0;
  for (auto &t : cap.texts())
    skipped += t.find("Skipping unknown geode chunk 'GOB1'") != std::string::npos;
  EXPECT_EQ(skipped, 3);
}

TEST(Dof, FinishingMendsAndComputes) {
  vtest::MessageCapture cap;
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(1);
  material(b, "m");
  b.end().begin("GEOB").i32(1).begin("GOB1");
  // Chunk lengths cover the count and the data: 4 + 3 * 2 = 10 here, 4 + 9 * 4 = 40 for the
  // vertices and 4 + 4 * 4 = 20 for the burst. Index 7 points past the three vertices.
  b.id("INDI").i32(10).i32(3).u16(0).u16(1).u16(7);
  b.id("VERT").i32(40).i32(3);
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f}) b.f32(f);
  b.id("BRST").i32(20).i32(1).i32(0).i32(9).i32(0).i32(3);
  b.id("GEND").end().end().id("EDOF").end();
  bool ok;
  auto g = load(b.s, &ok);
  ASSERT_TRUE(ok);
  DGeob *o = g->GetGeob(0);
  // The bad index is replaced by 0, so the model still loads.
  EXPECT_EQ(o->indices[2], 0);
  EXPECT_TRUE(cap.contains("has bad indices in geob (index[2]=7>3 vertices."));
  EXPECT_TRUE(cap.contains("has geobs without texcoords"));
  // The file has no normals, so these were computed after reading.
  ASSERT_TRUE(o->HasNormals());
  // A triangle in the xz plane after the bad index went: (0,0,0),(1,0,0),(0,0,0): degenerate;
  // the third vertex is used by no triangle and keeps a zero normal.
  EXPECT_EQ(o->normals[6], 0.0f);
  EXPECT_EQ(o->normals[7], 0.0f);
}

TEST(Dof, TangentSplitAddsOneVertex) {
  DGeode g("t");
  DGeob *o = new DGeob(&g);
  // Two triangles sharing vertex 0, the second with mirrored texture coordinates.
  o->positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, 1, 0};
  o->vertices = 5;
  o->indices = {0, 1, 2, 0, 4, 3};
  // In the first triangle u grows along +x, in the second along -x, while v grows along +y in
  // both. That makes the second a mirror image.
  o->texCoords = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1};
  o->normals.assign(15, 0.0f);
  for (int i = 0; i < 5; i++) o->normals[3 * size_t(i) + 2] = 1;
  g.AddGeob(o);
  o->CalcTangents();
  // Vertex 0 would need sign +1 for the first triangle and -1 for the second. It is copied as
  // vertex 5, and the second triangle's first index, indices[3], is moved to the copy.
  EXPECT_EQ(o->GetVertexCount(), 6);
  EXPECT_EQ(o->indices[3], 5);
  EXPECT_EQ(o->indices[0], 0);
  EXPECT_EQ(o->positions[15], 0.0f);
  EXPECT_EQ(o->tangents[3], 1.0f);
  // Tangents take four floats per vertex with the sign last, so vertex 5 has its sign at 5 * 4 + 3
  // = 23.
  EXPECT_EQ(o->tangents[5 * 4 + 3], -1.0f);
  EXPECT_EQ(o->tangents.size(), size_t(o->GetVertexCount()) * 4);
}

// The box tree takes a model's triangles straight from its objects' arrays.
TEST(Dof, BoxTreeOverAModelsObjects) {
  DGeode g("t");
  for (float x : {0.0f, 10.0f}) {
    DGeob *o = new DGeob(&g);
    // A unit square of two triangles, once at x = 0 and once at x = 10, so the tree should hold
    // four.
    o->positions = {x, 0, 0, x + 1, 0, 0, x, 1, 0, x + 1, 1, 0};
    o->vertices = 4;
    o->indices = {0, 1, 2, 2, 1, 3};
    g.AddGeob(o);
  }
  AABBTree tree;
  tree.AddGeode(&g);
  ASSERT_EQ(tree.GetRoot()->CountPolys(), 4);
  tree.Build();
  int found = 0;
  // The box spans x from 9 to 12 and so meets only the square at 10 to 11; both its triangles must
  // be reported.
  tree.Query(DBox(DVector3(9, -1, -1), DVector3(12, 2, 1)), [&](AABBPoly *p) {
    EXPECT_EQ(p->v[0]->x >= 10, true);
    found++;
    return true;
  });
  EXPECT_EQ(found, 2);
}

TEST(Dof, FlipFacesAndDegenerateTriangles) {
  vtest::MessageCapture cap;
  DGeode g("d");
  DGeob *o = new DGeob(&g);
  g.AddGeob(o);
  o->positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.00005f, 0, 0};
  o->vertices = 4;
  // The first triangle is sound. The second uses vertices 0 and 3, which lie 0.00005 apart, and
  // the third names vertex 1 twice.
  o->indices = {0, 1, 2, 0, 3, 2, 1, 1, 2};
  o->bursts = 2;
  o->burstStart[0] = 0;
  o->burstCount[0] = 9;
  o->burstVperP[0] = 3;
  // Burst starts and counts are three per index: start 9 is index 3, and count 18 covers six
  // indices, the last two triangles.
  o->burstStart[1] = 9;
  o->burstCount[1] = 18;
  o->burstVperP[1] = 3;
  EXPECT_EQ(o->CheckDegenerate(), 2); // vertex 3 within 0.0001 of vertex 0; the 1/1/2 triangle
  EXPECT_TRUE(cap.contains("Degenerate vertex by indices: 1/1/2"));
  EXPECT_TRUE(cap.contains("CheckDegenerate() found 2 degenerate tris"));
  // Only the triangles of burst 1 change, by swapping their last two corners: 0, 3, 2 becomes 0,
  // 2, 3. The first triangle belongs to burst 0 and stays.
  o->FlipFaces(1);
  EXPECT_EQ(o->indices, (DIndexArray{0, 1, 2, 0, 2, 3, 1, 2, 1}));
  o->FlipFaces(-1);
  EXPECT_TRUE(cap.contains("DGeob:FlipFaces(-1) NYI"));
}

TEST(Dof, ManagerSharesAndFreesOnce) {
  vtest::MessageCapture cap;
  // The model is written and attached by its bare name, which relies on this folder being the
  // working folder.
  vtest::TempDir dir(true);
  vtest::WriteFileBytes("body.dof", model());
  DGeodeManager m;
  int a = m.Attach("body.dof");
  int b = m.Attach("body.dof");
  EXPECT_GT(a, 0);
  EXPECT_EQ(a, b);
  DGeode *g = m.GetGeode(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(m.GetRefCount(a), 2);
  // The first release leaves one reference, so the model must still be there for b; the second
  // lets go of the last one.
  m.Release(&a);
  EXPECT_NE(m.GetGeode(b), nullptr);
  m.Release(&b);
  // The first slot is named by its number, 1, since Release was given the addresses of a and b.
  EXPECT_EQ(m.GetRefCount(1), 0);
  EXPECT_EQ(m.GetGeode(0), nullptr);
  EXPECT_TRUE(cap.contains("DGeodeManager:GetGeode(ref 0) out of range"));
  EXPECT_EQ(m.Attach("missing.dof"), 0);
}

TEST(Dof, StubCubeAndBuilderLimit) {
  vtest::MessageCapture cap;
  std::unique_ptr<DGeode> cube(kzmMakeStubCube());
  ASSERT_EQ(cube->GetGeobCount(), 1);
  // Six faces of two triangles with three corners each give 36, as the builder shares no vertices.
  EXPECT_EQ(cube->GetGeob(0)->GetVertexCount(), 36);
  EXPECT_EQ(cube->GetGeob(0)->GetIndexCount(), 36);
  const auto &colors = cube->GetGeob(0)->colors;
  ASSERT_EQ(colors.size(), 36u * 3);
  EXPECT_EQ(std::count(colors.begin(), colors.end(), 1.0f), 36 * 3)
      << "white, so the texture shows";
  // Three per index: 36 * 3.
  EXPECT_EQ(cube->GetGeob(0)->burstCount[0], 108);
  DGeodeBuilder b;
  // Fills the builder to its limit of 100, so the next request must give null and a warning rather
  // than write past the array.
  for (int i = 0; i < 100; i++) ASSERT_NE(b.MakeGeob(), nullptr);
  EXPECT_EQ(b.MakeGeob(), nullptr);
  EXPECT_TRUE(cap.contains("DGeodeBuilder::MakeGeob() out of geobs (max=100)"));
}

} // namespace

namespace {

// A material with two texture lists (found by fuzzing): the second list
// replaces the first without touching the textures the first one freed.
TEST(Dof, SecondTextureListReplacesTheFirst) {
  vtest::MessageCapture cap;
  // VELKOR_TEST_DIR is a string literal set by the build, joined here with the rest of the path.
  std::ifstream in(VELKOR_TEST_DIR "/data/two_texture_lists.dof", std::ios::binary);
  ASSERT_TRUE(in);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool ok = true;
  auto g = load(bytes, &ok); // AddressSanitizer watches the frees
  // The file may be read or refused; the test asks for a material only if it was read. The main
  // point is that loading and deleting the model free each texture once.
  if (ok) {
    EXPECT_GE(g->GetMaterialCount(), 1);
  }
}

} // namespace
