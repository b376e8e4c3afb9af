// VRML: triangulation, commas, materials, the writer's exact lines, CR LF
// and append modes, and export followed by import.
#include "kzm/import/vrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/gl/dtexture.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class VRML : public ::testing::Test {
protected:
  // Overwrites the same m.wrl on each call, so a test may load several texts one after another.
  bool Load(const std::string &text, DGeode &model) {
    std::string path = dir_.file("m.wrl");
    vtest::WriteFileBytes(path, text);
    return ImportVRML(&model, path.c_str());
  }
  vtest::TempDir dir_;
  vtest::MessageCapture messages_;
};

TEST_F(VRML, Triangulation) {
  // A polygon becomes a fan around its first corner: 0 1 2 3 gives 0 1 2 and 0 2 3. The end of the
  // list closes the last polygon as -1 does, so the second list needs no -1. A polygon with two
  // corners adds nothing, and those around it are still read.
  struct Case {
    std::vector<int> list, corners;
  } cases[] = {
      {{0, 1, 2, 3, -1}, {0, 1, 2, 0, 2, 3}},
      {{0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {{5, 6, 7, -1, 1, 2, -1, 8, 9, 10}, {5, 6, 7, 8, 9, 10}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    std::vector<int> out;
    kzmVRMLTriangulate(c.list, out);
    EXPECT_EQ(out, c.corners);
  }
  // The log is not cleared between the cases, so the message of the third one is still there.
  EXPECT_TRUE(messages_.contains("non-3/4/6/8/16-sided polygon found (2 sides)"));
}

// Returns a pointer into a static string that the next call overwrites, so a result has to be used
// up before Shape is called again. Load copies it into a std::string at once.
const char *Shape(const char *indices) {
  static std::string s;
  s = std::string("#VRML V2.0 utf8\nShape {\n appearance Appearance { material DEF M Material {\n"
                  "  diffuseColor 1 0.5 0.25 transparency 0.25 shininess 0.5 } }\n"
                  " geometry DEF F IndexedFaceSet {\n  coord Coordinate { point [ 0 0 0, 1 0 0, 1 "
                  "1 0, 0 1 0 ] }\n"
                  "  coordIndex [ ") +
      indices + " ]\n }\n}\n";
  return s.c_str();
}

TEST_F(VRML, CommasWithAndWithoutBlanksReadTheSame) {
  DGeode a, b;
  ASSERT_TRUE(Load(Shape("0, 1, 2, 3, -1"), a));
  ASSERT_TRUE(Load(Shape("0,1,2,3,-1"), b));
  ASSERT_EQ(a.GetGeobCount(), 1);
  const DGeob *g = a.GetGeob(0), *h = b.GetGeob(0);
  // The square of four corners gives two triangles and therefore six indices.
  EXPECT_EQ(g->GetIndexCount(), 6);
  EXPECT_EQ(std::vector<float>(g->positions.begin(), g->positions.end()),
            std::vector<float>(h->positions.begin(), h->positions.end()));
  // The floats 9 to 17 are the second triangle, the corners 0, 2 and 3 of the square. VRML
  // coordinates are kept as they are, without the axis swap of the ASE importer.
  EXPECT_EQ(std::vector<float>(g->positions.begin() + 9, g->positions.begin() + 18),
            (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(g->bursts, 1);
  // Counted in floats: 2 triangles * 3 corners * 3 coordinates.
  EXPECT_EQ(g->burstCount[0], 18);
  EXPECT_EQ(g->materialIndex, 0);
  DMaterial *m = a.GetMaterial(0);
  // Opacity is 1 - 0.25, and the VRML shininess of 0.5 is scaled by 128 to 64.
  EXPECT_FLOAT_EQ(m->diffuse[3], 0.75f);
  EXPECT_FLOAT_EQ(m->diffuse[1], 0.5f);
  EXPECT_FLOAT_EQ(m->shininess, 64.0f);
}

// The first polygon has only two corners and is dropped with a message; the three indices left
// belong to the triangle behind it.
TEST_F(VRML, TwoCornerPolygonDroppedRestRead) {
  DGeode m;
  ASSERT_TRUE(Load(Shape("0, 1, -1, 0, 1, 2, -1"), m));
  EXPECT_EQ(m.GetGeob(0)->GetIndexCount(), 3);
  EXPECT_TRUE(messages_.contains("(2 sides)"));
}

TEST_F(VRML, HostileInput) {
  // Here ok is the expected result and message a piece of the log. The cases with an empty message
  // are there for their result. Lists that can't be matched to each other fail the load, while a
  // single index out of range does not. The six texture indices count as 12 floats in the message,
  // set against three coordinate indices.
  struct Case {
    const char *name;
    std::string text;
    bool ok;
    const char *message;
  } cases[] = {
      {"coordIndex before coord", "Shape { geometry IndexedFaceSet { coordIndex [ 0 1 2 ] } }",
       false, "coordIndex before any coord"},
      {"coord without list", "Shape { geometry IndexedFaceSet { coord Coordinate { point", false,
       ""},
      {"index outside the points",
       "geometry IndexedFaceSet { coord C { point [ 1 2 3 ] } coordIndex [ 0 7 -9 ] }", true, ""},
      {"texture index count differs",
       "geometry IndexedFaceSet { coord C { point [ 1 2 3 ] } coordIndex [ 0 0 0 ] texCoordIndex [ "
       "0 0 0 0 0 0 ] }",
       false, "#texcoords (12)!= #indices (3)"},
      {"normal index without normals",
       "geometry IndexedFaceSet { coord C { point [ 1 2 3 ] } coordIndex [ 0 0 0 ] "
       "normalIndex [ 4 4 4 4 4 4 ] }",
       true, ""},
      {"material values without material", "diffuseColor 1 1 1 shininess 2 url \"x.tga\"", true,
       ""},
      {"long token", std::string(1000, 'x'), true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    DGeode m;
    EXPECT_EQ(Load(c.text, m), c.ok);
    EXPECT_TRUE(messages_.contains(c.message)) << messages_.all();
  }
  DGeode m;
  // Taken by its place in the list, so a case added before it would shift this number. The indices
  // 7 and -9 lie outside the single point and fall back to point 0, which gives three equal
  // corners. Only -1 ends a polygon; -9 is still a corner.
  ASSERT_TRUE(Load(cases[2].text, m));
  EXPECT_EQ(std::vector<float>(m.GetGeob(0)->positions.begin(), m.GetGeob(0)->positions.end()),
            (std::vector<float>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
}

// Two triangles with a material, normals and texture coordinates.
DGeode *TwoTriangles(DGeode &m) {
  // The material gets no texture, so an export without a shader has to write the placeholder name.
  auto *mat = new DMaterial;
  mat->diffuse[0] = 1, mat->diffuse[1] = 0.5f, mat->diffuse[2] = 0;
  mat->transparency = 0.25f;
  m.AddMaterial(mat);
  auto *g = new DGeob(&m);
  // Six separate vertices with the indices 0 to 5 in order, so corner i of an exported and reread
  // model can be compared with vertex i. All values fit in the three decimals the writer prints.
  g->vertices = 6;
  g->positions.assign({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1.5f});
  g->normals.assign({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0});
  g->texCoords.assign({0, 0, 1, 0, 1, 1, 0, 0.5f, 0.25f, 0, 1, 1});
  g->indices.assign({0, 1, 2, 3, 4, 5});
  // The burst covers both triangles and is counted in floats, 6 corners * 3.
  g->bursts = 1, g->burstCount[0] = 18, g->burstVperP[0] = 3;
  m.AddGeob(g);
  return &m;
}

TEST_F(VRML, WriterLines) {
  DGeode m;
  TwoTriangles(m);
  std::string path = dir_.file("out.wrl");
  // The name is given with a directory and an extension. Both are cut off, and the object's number
  // is added: road_01.
  ASSERT_TRUE(DGeodeExportVRML(&m, "data/tracks/road.dof", path.c_str(), 0));
  std::string text = vtest::ReadFileBytes(path);
  // The complete file is compared, so each blank counts. Vectors stand three to a line with a
  // comma after all but the last, and every triangle in the index lists is closed with -1.
  std::string expect =
      "#VRML V2.0 utf8\n\n# Produced by Vendax's VRML export, version 2\n\n"
      "DEF road_01 Transform {\n  children [\n    Shape {\n"
      "      appearance Appearance {\n        material Material {\n"
      "        diffuseColor 1.000 0.500 0.000\n        ambientIntensity 0.000\n"
      "        specularColor 0.000 0.000 0.000\n        shininess 0.000\n"
      "        transparency 0.250\n        }\n        texture ImageTexture {\n"
      "          url \"texture_not_found.jpg\"\n        }\n      }\n"
      "      geometry DEF road_01 IndexedFaceSet {\n         ccw TRUE\n         solid TRUE\n"
      "        coord DEF road_01-COORD Coordinate { point [\n"
      "         0.000 0.000 0.000, 1.000 0.000 0.000, 1.000 1.000 0.000,\n"
      "         0.000 0.000 1.000, 1.000 0.000 1.000, 1.000 1.000 1.500\n"
      "        ] }\n"
      "        normal Normal { vector [\n"
      "         0.000 0.000 1.000, 0.000 0.000 1.000, 0.000 0.000 1.000,\n"
      "         0.000 1.000 0.000, 0.000 1.000 0.000, 1.000 0.000 0.000\n"
      "        ] }\n         normalPerVertex TRUE\n"
      "        texCoord DEF road_01-TEXCOORD TextureCoordinate { point [\n"
      "         0.000 0.000, 1.000 0.000, 1.000 1.000,\n"
      "         0.000 0.500, 0.250 0.000, 1.000 1.000\n"
      "        ] }\n"
      "        coordIndex [\n         0, 1, 2, -1, 3, 4, 5, -1\n        ]\n"
      "        texCoordIndex [\n         0, 1, 2, -1, 3, 4, 5, -1\n        ]\n"
      "        normalIndex [\n         0, 1, 2, -1, 3, 4, 5, -1\n        ]\n"
      "       }\n     }\n   ]\n}\n";
  EXPECT_EQ(text, expect);
}

TEST_F(VRML, CompatibilityModeAndAppend) {
  DGeode m;
  TwoTriangles(m);
  // Without texture coordinates this mode still writes the list, only empty.
  m.GetGeob(0)->texCoords.clear();
  // The first normal gets a NaN, and the second becomes (0, 0, 3), which is not of unit length.
  // Both are reported and written as 0 1 0, while the third is left as it was.
  m.GetGeob(0)->normals[0] = NAN;
  m.GetGeob(0)->normals[5] = 3;
  std::string path = dir_.file("out.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&m, "road", path.c_str(), VRML_COMPATIBLE));
  std::string first = vtest::ReadFileBytes(path);
  EXPECT_EQ(
      first.find("#VRML V2.0 utf8\r\n\r\n# Produced by Vendax's VRML export, version 2\r\n"
                 "# In VRL2VRML compatibility mode (hopefully).\r\n\r\nDEF MASTER Transform {\r\n"
                 " children [\r\n DEF VRL_road_vrl Transform {\r\n  children [\r\nDEF MESH_road "
                 "Transform {\r\n"),
      0u);
  EXPECT_NE(first.find("TextureCoordinate { point [\r\n        ] }\r\n"), std::string::npos);
  EXPECT_NE(first.find("         0.000 1.000 0.000, 0.000 1.000 0.000, 0.000 0.000 1.000,"),
            std::string::npos);
  EXPECT_TRUE(messages_.contains("NaN's found in normals"));
  EXPECT_TRUE(messages_.contains("Weird normal (0.000 0.000 3.000) detected."));
  // The last 15 characters close the outer groups that this mode opens around the objects.
  EXPECT_EQ(first.substr(first.size() - 15), "}\r\n ] }\r\n ] }\r\n");
  size_t bare = 0;
  // Counts line feeds without a carriage return before them. The file starts with '#', so the test
  // of i - 1 is not reached at i = 0.
  for (size_t i = 0; i < first.size(); i++) bare += first[i] == '\n' && first[i - 1] != '\r';
  EXPECT_EQ(bare, 0u);

  // Appending must leave the earlier bytes alone and start directly with the object, without a
  // second header. The flag is given alone, so the added lines end in a plain LF.
  ASSERT_TRUE(DGeodeExportVRML(&m, "road", path.c_str(), VRML_APPEND));
  std::string both = vtest::ReadFileBytes(path);
  ASSERT_EQ(both.substr(0, first.size()), first);
  // 24 is the length of the expected line with its line feed.
  EXPECT_EQ(both.substr(first.size(), 24), "DEF road_01 Transform {\n");
}

TEST_F(VRML, TextureNameFromTheMaterialOrItsShader) {
  // The material itself has no texture; the name has to come from the first layer of its shader.
  DShader shader;
  auto *t = new DTexture;
  t->SetName("grass.tga");
  t->Attach();
  shader.layers[0].texture = t;
  shader.layerCount = 1;
  DGeode m;
  TwoTriangles(m);
  m.GetMaterial(0)->SetShader(&shader);
  std::string path = dir_.file("out.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&m, "road", path.c_str(), 0));
  EXPECT_NE(vtest::ReadFileBytes(path).find("          url \"grass.tga\"\n"), std::string::npos);
  // The shader is a local of this test, so the material lets go of it before the two are
  // destroyed.
  m.GetMaterial(0)->SetShader(nullptr);
}

TEST_F(VRML, ExportReportsWriteFailures) {
  DGeode m;
  TwoTriangles(m);
  // /dev/full can be opened but refuses the data, so success may be reported only after the
  // buffered output has really been written. The second path fails on opening, with a message of
  // its own.
  EXPECT_FALSE(DGeodeExportVRML(&m, "road", "/dev/full", 0));
  EXPECT_TRUE(messages_.contains("writing '/dev/full' failed"));
  EXPECT_FALSE(DGeodeExportVRML(&m, "road", dir_.file("no/such.wrl").c_str(), 0));
  EXPECT_TRUE(messages_.contains("can't open file"));
}

TEST_F(VRML, ExportThenImportKeepsEveryCorner) {
  DGeode m;
  TwoTriangles(m);
  std::string path = dir_.file("round.wrl");
  ASSERT_TRUE(DGeodeExportVRML(&m, "round", path.c_str(), 0));
  // The second export goes into the same file, so the import has to read two objects from it, each
  // with a material of its own.
  ASSERT_TRUE(DGeodeExportVRML(&m, "round2", path.c_str(), VRML_APPEND));
  DGeode back;
  ASSERT_TRUE(ImportVRML(&back, path.c_str()));
  ASSERT_EQ(back.GetGeobCount(), 2);
  EXPECT_EQ(back.GetMaterialCount(), 2);
  EXPECT_FLOAT_EQ(back.GetMaterial(0)->transparency, 0.25f);
  for (int o = 0; o < 2; o++) {
    const DGeob *a = m.GetGeob(0), *b = back.GetGeob(o);
    ASSERT_EQ(b->GetIndexCount(), 6);
    // Both exports wrote their material, so object 0 uses material 0 and object 1 uses material 1,
    // although the two are equal.
    EXPECT_EQ(b->materialIndex, o);
    for (int i = 0; i < 6; i++) {
      for (int k = 0; k < 3; k++) {
        // The file holds three decimals, so a value may be off by up to half of 0.001.
        EXPECT_NEAR(b->positions[3 * i + k], a->positions[3 * i + k], 0.001);
        EXPECT_NEAR(b->normals[3 * i + k], a->normals[3 * i + k], 0.001);
      }
      for (int k = 0; k < 2; k++)
        EXPECT_NEAR(b->texCoords[2 * i + k], a->texCoords[2 * i + k], 0.001);
    }
  }
}

} // namespace
