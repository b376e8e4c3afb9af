// Detail levels, materials and their textures, and drawing under a real GL
// context.
#include "kzm/dof/tests/dofbytes.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturepool.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "kzm/model/dmaterial.h"
#include "platform/gl/pgltest.h"
#include "vendax/core/archive.h"
#include "vendax/core/qfile.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <memory>

using doftest::Bytes;

namespace {

// Two unit quads side by side, red on an opaque material, blue on a blending one.
std::string twoObjects() {
  // begin and end nest the outer chunks, while the inner ones carry sizes worked out by hand: INDI
  // is 4 bytes of count plus 6 * 2 = 16, VERT and VCOL are 4 plus 4 * 3 * 4 = 52. A change to the
  // data needs the matching size changed too.
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(2);
  doftest::Material(b, "red", {}, 1.0f, 0);
  doftest::Material(b, "blue", {}, 1.0f, 1);
  b.end().begin("GEOB").i32(2);
  for (int q = 0; q < 2; q++) {
    b.begin("GOB1");
    // The header's last value, q, is what sends each object to its own material, since the burst
    // record below is the same for both.
    b.id("GHDR").i32(12).i32(0).i32(0).i32(q);
    b.id("INDI").i32(16).i32(6);
    for (int i : {0, 1, 2, 0, 2, 3}) b.u16(i);
    b.id("VERT").i32(52).i32(4);
    // Adding q moves the second quad one unit right, so the two touch along x = 1.
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
      b.f32(float(q + x)).f32(float(y)).f32(0);
    b.id("VCOL").i32(52).i32(4);
    for (int i = 0; i < 4; i++) b.f32(q ? 0.f : 1.f).f32(0).f32(q ? 1.f : 0.f);
    // One burst of 18 floats, which is the 6 indices times 3, with 3 vertices to a polygon.
    b.id("BRST").i32(20).i32(1).i32(0).i32(18).i32(0).i32(3);
    b.id("GEND").end();
  }
  b.end().id("EDOF").end();
  return b.s;
}

// Unlike ModelGLTest below, this fixture is not built on the GL one: its tests load, count and
// write models but paint none.
class ModelTest : public ::testing::Test {
protected:
  kzmtest::GlobalReset reset_;
  vtest::MessageCapture cap_;
};

TEST_F(ModelTest, DetailLevelsShareCentreAndChainDistances) {
  vtest::TempDir dir(true);
  vtest::WriteFileBytes("body.dof", doftest::Model());
  vtest::WriteFileBytes("body_lod1.dof", doftest::Model());
  vtest::WriteFileBytes("body_lod2.dof", doftest::Model(1, 2));
  // There is a distance for a fourth level but no file for it, so the chain must end at the third.
  // The entries not listed are zero.
  float distances[10] = {0, 10, 20, 30};
  int refs[10];
  // Only the top file is named; the other levels are found beside it by the _lod1 and _lod2 in
  // their names.
  ASSERT_TRUE(kzmImportLODs("body.dof", nullptr, distances, 500, refs, true));
  DGeodeManager *m = kzmGetGeodeManager();
  DGeode *top = m->GetGeode(refs[0]);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(top->lod[1], nullptr);
  ASSERT_NE(top->lod[2], nullptr);
  EXPECT_EQ(top->lod[3], nullptr);
  EXPECT_EQ(refs[3], 0);
  // The ranges must join without a gap: each level ends where the next begins, and the last one
  // ends at the 500 passed in.
  EXPECT_EQ(top->lodFar, top->lod[1]->lodNear);
  EXPECT_EQ(top->lod[1]->lodFar, top->lod[2]->lodNear);
  EXPECT_EQ(top->lod[2]->lodFar, 500);
  EXPECT_EQ(top->lod[2]->lodIndex, 2);
  for (int i = 0; i < 3; i++) EXPECT_EQ(top->lod[i]->GetCenter()[0], top->GetCenter()[0]);
  // The same file again is the same model.
  int again[10];
  ASSERT_TRUE(kzmImportLODs("body.dof", nullptr, distances, 500, again, false));
  EXPECT_EQ(again[0], refs[0]);
  // The second import took a reference of its own to the same model, so it is released apart from
  // those in refs.
  m->Release(&again[0]);
  // Release is given the address of the reference and sets it to 0, so a released one can't be
  // used by mistake.
  for (int i = 0; i < 3; i++) m->Release(&refs[i]);
  EXPECT_EQ(refs[0], 0);
  EXPECT_FALSE(kzmImportLODs("none.dof", nullptr, distances, 500, refs, true));
  EXPECT_TRUE(cap_.contains("Can't import DOF 'none.dof'"));
}

TEST_F(ModelTest, ArchiveModelsAreNamedFolderSlashName) {
  vtest::TempDir dir(true);
  vtest::WriteFileBytes("src.dof", doftest::Model());
  {
    // The inner scope closes the archive being written before it is opened again for reading.
    QArchive ar("cars.ar", QArchive::CREATE);
    ASSERT_TRUE(ar.AddFile("src.dof", "car.dof"));
  }
  // Declared before the manager, so the archive outlives the manager that points to it.
  QArchive ar("cars.ar");
  DGeodeManager m;
  EXPECT_EQ(m.Attach("car.dof"), 0); // not on disk, no archive yet
  m.SetArchive(&ar);
  // The folder only goes in front of the model's name. The entry in the archive is plain "car.dof"
  // and is still asked for that way.
  m.SetArchiveFolder("cars/x");
  int ref = m.Attach("car.dof");
  ASSERT_GT(ref, 0);
  EXPECT_STREQ(m.GetGeode(ref)->GetFileName(), "cars/x/car.dof");
  EXPECT_TRUE(cap_.contains("No shader found for material 'mat0' in 'cars/x/car.dof'"));
  m.Release(&ref);
}

TEST_F(ModelTest, AlphaZeroWarnsOnceAndTextureNamesStay) {
  vtest::TempDir dir(true);
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(2);
  std::vector<std::string> names;
  // Eleven textures are one more than a material holds, so Tex10.TGA is the one to be dropped.
  for (int i = 0; i < 11; i++) names.push_back("Tex" + std::to_string(i) + ".TGA");
  doftest::Material(b, "a", names, 0.0f, 0);
  doftest::Material(b, "b", {"Road.tga"}, 0.0f, 0);
  b.end().begin("GEOB").i32(0).end().id("EDOF").end();
  vtest::WriteFileBytes("m.dof", b.s);
  auto g = std::make_unique<DGeode>("m.dof");
  {
    QFile f("m.dof");
    ASSERT_TRUE(g->ImportDOF(&f));
  }
  // contains would only tell that the warning came at least once, so the messages are counted.
  int alphaWarnings = 0;
  for (auto &t : cap_.texts()) alphaWarnings += t.find("contains alpha=0") != std::string::npos;
  EXPECT_EQ(alphaWarnings, 1);
  // Both materials have alpha 0 in the file. The second is corrected to 1 as well, although only
  // one warning was given.
  EXPECT_EQ(g->GetMaterial(1)->diffuse[3], 1.0f);
  DMaterial *a = g->GetMaterial(0);
  EXPECT_EQ(a->GetTextureCount(), 10);
  // The name as spelled in the file is kept apart from the texture's own lower-case name, so that
  // an export can write it back.
  EXPECT_STREQ(a->GetTextureName(0), "Tex0.TGA");
  EXPECT_TRUE(cap_.contains("No shader found for material 'a' in 'm.dof' (default 'Tex0.TGA')"));
  // Written back, the names are as they were, the eleventh gone.
  {
    QFile out("out.dof", QFile::WRITE);
    ASSERT_TRUE(g->ExportDOF(&out));
  }
  std::string bytes = vtest::ReadFileBytes("out.dof");
  EXPECT_NE(bytes.find("Tex9.TGA"), std::string::npos);
  EXPECT_EQ(bytes.find("Tex10.TGA"), std::string::npos);
  EXPECT_NE(bytes.find("Road.tga"), std::string::npos);
}

TEST_F(ModelTest, PoolTextureOutlivesOneModel) {
  vtest::TempDir dir(true);
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(1);
  // shared.tga is never written to the folder, yet the material still gets a texture, and the pool
  // files it under that name.
  doftest::Material(b, "a", {"shared.tga"}, 1.0f, 0);
  b.end().id("EDOF").end();
  vtest::WriteFileBytes("m.dof", b.s);
  // Each call reads the file into a new model, so the only thing the two can share is what comes
  // from the pool.
  auto load = [] {
    auto g = std::make_unique<DGeode>("m.dof");
    QFile f("m.dof");
    EXPECT_TRUE(g->ImportDOF(&f));
    return g;
  };
  auto first = load();
  auto second = load();
  DTexture *t = first->GetMaterial(0)->GetTexture(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(second->GetMaterial(0)->GetTexture(0), t);
  EXPECT_EQ(t->GetRefCount(), 2);
  // t stays valid here because the second model still holds it. After the next reset it may be
  // gone, so from then on the test only asks the pool and no longer touches t.
  first.reset();
  EXPECT_EQ(t->GetRefCount(), 1);
  EXPECT_EQ(kzmGetDGlobal()->texturePool->Find("shared.tga"), t);
  second.reset();
  EXPECT_EQ(kzmGetDGlobal()->texturePool->Find("shared.tga"), nullptr);
}

// File tools load and write models with no display: texture loading off and
// no GL context make the load free of GL calls, and names go back unchanged.
TEST_F(ModelTest, LoadsWithoutDisplayAndKeepsTextureNames) {
  vtest::TempDir dir(true);
  // The flag must be off before the import, which is when textures would be loaded. It is put back
  // at the end.
  kzmGetDGlobal()->textureFlags &= ~DGlobal::TEXTURES_ENABLED;
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(1);
  doftest::Material(b, "a", {"Body_Paint.TGA", "missing.dds"}, 1.0f, 0);
  b.end().begin("GEOB").i32(1);
  doftest::Triangle(b);
  b.end().id("EDOF").end();
  vtest::WriteFileBytes("m.dof", b.s);
  // The counters have to exist before the import to see its calls.
  PGLCallCounter<&PGLDispatch::GenTextures> gens;
  PGLCallCounter<&PGLDispatch::BindTexture> binds;
  PGLCallCounter<&PGLDispatch::TexImage2D> uploads;
  PGLCallCounter<&PGLDispatch::TexParameteri> params;
  DGeode g("m.dof");
  {
    QFile f("m.dof");
    ASSERT_TRUE(g.ImportDOF(&f));
  }
  EXPECT_EQ(gens.Count() + binds.Count() + uploads.Count() + params.Count(), 0);
  {
    QFile out("out.dof", QFile::WRITE);
    ASSERT_TRUE(g.ExportDOF(&out));
  }
  // The whole file must match, so the capitals in Body_Paint.TGA and the name of a map that isn't
  // there both survive the round trip.
  EXPECT_EQ(vtest::ReadFileBytes("out.dof"), b.s);
  kzmGetDGlobal()->textureFlags |= DGlobal::TEXTURES_ENABLED;
}

TEST_F(ModelTest, ShaderTemplates) {
  vtest::TempDir dir(true);
  DMaterial plain;
  plain.SetName("bare");
  DMaterial textured;
  textured.SetName("glass");
  ASSERT_TRUE(textured.LoadTexture("glass.tga", nullptr));
  // Set after the load, so the template sees the flag whatever the load decided about
  // transparency.
  textured.flags |= DMaterial::TRANSPARENT;
  {
    QFile f("out.shd", QFile::WRITE);
    // Without a texture there is nothing to build a shader from. The result is false, yet a
    // commented-out line still goes into the file.
    EXPECT_FALSE(plain.WriteShader(&f));
    EXPECT_TRUE(textured.WriteShader(&f));
  }
  // Alpha testing is the active choice for a transparent map; true blending is written too, but
  // commented out with semicolons.
  EXPECT_EQ(vtest::ReadFileBytes("out.shd"),
            ";shader_bare (has no texture)\n"
            "shader_glass~vf_standard_transparent\n{\n  layer0\n  {\n    map=glass.tga\n"
            "    ; Map has transparency so enable blending\n    alpha_to_coverage=1\n"
            "    alphafunc=gequal 128\n    ; Real blending\n    ;blendfunc=blend\n"
            "    ;depthwrite=0\n  }\n}\n");
}

class ModelGLTest : public kzmtest::GLTest {};

TEST_F(ModelGLTest, StubCubeDrawsItsTexture) {
  vtest::MessageCapture cap;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The caller owns the cube, hence the unique_ptr.
  std::unique_ptr<DGeode> cube(kzmMakeStubCube());
  cube->SetFlags(DObject::NO_CANVAS);
  // The cube's centre sits on the pixel that is read below.
  cube->SetPosition(32, 24, 0);
  cube->SetRotation(30, 30, 0);
  cube->SetScale(20, 20, 1);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  cube->Paint();
  gltest::Pixel c = gltest::ReadPixel(32, 24);
  // The stub image is a red and blue checker, filtered at its corner.
  EXPECT_EQ(c[1], 0);
  // Filtering may mix the two colours in any proportion, but their sum stays near 255: an even mix
  // gives about 128 and 127. The margin is for rounding.
  EXPECT_GE(int(c[0]) + int(c[2]), 250) << int(c[0]) << "," << int(c[2]);
  EXPECT_EQ(gltest::ReadPixel(2, 2), gltest::BLACK);
}

TEST_F(ModelGLTest, TwoMaterialModelDrawsBoth) {
  vtest::MessageCapture cap;
  vtest::TempDir dir(true);
  vtest::WriteFileBytes("two.dof", twoObjects());
  DGeode g("two.dof");
  {
    QFile f("two.dof");
    ASSERT_TRUE(g.ImportDOF(&f));
  }
  ASSERT_EQ(g.GetMaterialCount(), 2);
  EXPECT_TRUE(g.GetMaterial(1)->IsTransparent());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  g.SetFlags(DObject::NO_CANVAS);
  // With scale 20 and position 10, the red quad covers x 10 to 30 and the blue one 30 to 50, both
  // y 10 to 30. So (20, 20) is red, (40, 20) blue and (55, 20) background.
  g.SetScale(20, 20, 1);
  g.SetPosition(10, 10, 0);
  g.Paint();
  EXPECT_EQ(gltest::ReadPixel(20, 20), gltest::RED);
  EXPECT_EQ(gltest::ReadPixel(40, 20), gltest::BLUE);
  EXPECT_EQ(gltest::ReadPixel(55, 20), gltest::BLACK);
  // The transparent pass alone draws only the blending material.
  glClear(GL_COLOR_BUFFER_BIT);
  // Painting an object directly bypasses the model's position and scale, so the same transform is
  // set by hand: x = 1 lands at 1 * 20 + 10 = 30.
  glPushMatrix();
  glTranslatef(10, 10, 0);
  glScalef(20, 20, 1);
  for (int i = 0; i < g.GetGeobCount(); i++) {
    g.GetGeob(i)->flags |= DGeob::TRANSPARENT_PASS;
    g.GetGeob(i)->Paint();
    // The flag is taken off again at once, or the full paints below would draw only the blending
    // material.
    g.GetGeob(i)->flags &= ~DGeob::TRANSPARENT_PASS;
  }
  glPopMatrix();
  EXPECT_EQ(gltest::ReadPixel(20, 20), gltest::BLACK);
  EXPECT_EQ(gltest::ReadPixel(40, 20), gltest::BLUE);
  // The blending material leaves blending on, and the next paint should not begin with it.
  glDisable(GL_BLEND);
  // The same from buffer objects.
  for (int i = 0; i < g.GetGeobCount(); i++) ASSERT_TRUE(g.GetGeob(i)->EnableVBO());
  glClear(GL_COLOR_BUFFER_BIT);
  g.Paint();
  EXPECT_EQ(gltest::ReadPixel(20, 20), gltest::RED);
  EXPECT_EQ(gltest::ReadPixel(40, 20), gltest::BLUE);
  glDisable(GL_BLEND);
  glClear(GL_COLOR_BUFFER_BIT);
  glPushMatrix();
  glTranslatef(10, 10, 0);
  glScalef(20, 20, 1);
  // Called on the first object alone, so the second quad's place stays black. For the first only
  // "not black" is asked, as its exact colour isn't fixed here.
  g.GetGeob(0)->PaintAll();
  glPopMatrix();
  EXPECT_NE(gltest::ReadPixel(20, 20), gltest::BLACK);
  EXPECT_EQ(gltest::ReadPixel(40, 20), gltest::BLACK);
}

} // namespace
