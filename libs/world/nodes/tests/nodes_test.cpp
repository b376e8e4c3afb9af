// Model, geob, detail-level and callback nodes drawn through the scene and
// the renderer, with pixels read back.
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dshader.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/qfile.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/worldcallbacknode.h"
#include "world/nodes/worldgeobnode.h"
#include "world/nodes/worldgeodenode.h"
#include "world/nodes/worldlodnode.h"
#include "world/renderer/tests/rendertest.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Writes a 4 x 4 image of one opaque colour, so whatever point of it a test samples gives the same
// value. The ASSERT returns from this helper only: a failed write marks the test as failed, but
// the test itself runs on.
void WriteTGA(const std::string &path, int r, int g, int b) {
  QBitMap bm(32, 4, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      uint8_t *p = bm.GetPixelPointer(x, y);
      p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = 255;
    }
  ASSERT_TRUE(bm.WriteTGA(path.c_str(), QBitMap::TGA_32));
}

// One face of a cube or a lone square: four corners c - u - v .. c - u + v,
// counter-clockwise seen from the side the normal u x v points to.
void AddFace(DGeob *g, DVector3 c, DVector3 u, DVector3 v) {
  // The number of vertices before this face is the offset of its corners. A cube's second face
  // starts at 4, so its triangles are 4, 5, 6 and 4, 6, 7.
  int base = g->vertices;
  const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (auto &k : s) {
    // u and v are half edges: with u = (h, 0, 0) and v = (0, h, 0) the face is 2h wide and high,
    // and c is its middle.
    g->positions.insert(g->positions.end(),
                        {c.x + k[0] * u.x + k[1] * v.x, c.y + k[0] * u.y + k[1] * v.y,
                         c.z + k[0] * u.z + k[1] * v.z});
    g->texCoords.insert(g->texCoords.end(), {(k[0] + 1) / 2, (k[1] + 1) / 2});
  }
  for (int i : {0, 1, 2, 0, 2, 3}) g->indices.push_back(uint16_t(base + i));
  // The count is kept by hand and has to grow by the four corners just added, or the next face's
  // indices would point back at this one's.
  g->vertices += 4;
}

enum Shape { CUBE, SQUARE };

// A model of one object with one material "mat0" textured by texture.
void WriteModel(const std::string &path, const std::string &texture, Shape shape, float half,
                const char *material = "mat0") {
  DGeode m("m");
  auto *mat = new DMaterial;
  mat->SetName(material);
  mat->LoadTexture(texture.c_str(), nullptr);
  m.AddMaterial(mat);
  auto *g = new DGeob(&m);
  float h = half;
  // A square lies in the plane z = 0 and faces +z; for a cube the same face moves out to z = h and
  // becomes its front.
  AddFace(g, {0, 0, shape == CUBE ? h : 0}, {h, 0, 0}, {0, h, 0});
  // The other five faces choose u and v so that u x v points outwards. The back one, for example,
  // has (-h, 0, 0) x (0, h, 0) = (0, 0, -h²). Swapping the two would turn the face's winding
  // round.
  if (shape == CUBE) {
    AddFace(g, {0, 0, -h}, {-h, 0, 0}, {0, h, 0});
    AddFace(g, {h, 0, 0}, {0, 0, -h}, {0, h, 0});
    AddFace(g, {-h, 0, 0}, {0, 0, h}, {0, h, 0});
    AddFace(g, {0, h, 0}, {h, 0, 0}, {0, 0, -h});
    AddFace(g, {0, -h, 0}, {h, 0, 0}, {0, 0, h});
  }
  g->bursts = 1;
  // One burst covers the whole mesh. Its count is three times the number of indices: a square's 6
  // give 18, a cube's 36 give 108. The tests that fill a burst by hand for a single face write the
  // 18 directly.
  g->burstStart[0] = 0, g->burstCount[0] = int(g->indices.size()) * 3, g->burstMtlID[0] = 0;
  g->burstVperP[0] = 3;
  g->Finish();
  m.AddGeob(g);
  QFile f(path.c_str(), QFile::WRITE);
  ASSERT_TRUE(m.ExportDOF(&f));
}

// Draws single nodes in a small view with the camera on the z axis looking at the origin. A test
// sets the distance with Look, renders with Centre and judges the node by the middle pixel. Nodes
// are created with new and deleted by the test itself, while the scene still exists.
class NodesTest : public rtest::SceneTest {
protected:
  void SetUp() override {
    rtest::SceneTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked before Look uses the scene's camera.
    if (IsSkipped() || HasFatalFailure()) return;
    Look(2);
  }
  // A negative z looks from behind. The field of view is set on each call, so leaving it out puts
  // it back to 50.
  void Look(float z, float fov = 50) {
    DCamera *c = scene_->GetCamera();
    c->from.Set(0, 0, z);
    c->to.Set(0, 0, 0);
    c->fov = fov;
  }
  // Clears before rendering, so a node that draws nothing leaves the clear colour and nothing
  // remains from an earlier call. The renderer's statistics read afterwards belong to this frame.
  gltest::Pixel Centre() {
    glClearColor(clear_[0], clear_[1], clear_[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
    return gltest::ReadPixel(32, 24);
  }
  std::string File(const char *name) { return dir_.file(name); }

  vtest::TempDir dir_;
  // The background colour for Centre; a test changes it when black could be mistaken for the
  // result it expects.
  float clear_[3] = {0, 0, 0};
};

TEST_F(NodesTest, CubeWithATwoLayerShaderFile) {
  WriteTGA(File("red.tga"), 255, 0, 0);
  WriteTGA(File("grey.tga"), 128, 128, 128);
  // The section shader_mat0 goes with the material name mat0 that WriteModel uses by default. The
  // model itself has just the red texture, so the layer count of 2 checked below can only come
  // from this file.
  vtest::WriteFileBytes(
      File("cube.shd"),
      "shader_mat0\n{\n  fog=0\n"
      "  layer0\n  {\n    map=red.tga\n    mipmap=0\n  }\n"
      "  layer1\n  {\n    map=grey.tga\n    mipmap=0\n    blendfunc=filter\n  }\n}\n");
  ASSERT_TRUE(scene_->LoadShaders(File("cube.shd").c_str()));
  WriteModel(File("cube.dof"), File("red.tga"), CUBE, 0.5f);
  auto *node = new WorldGeodeNode(scene_.get(), "cube");
  ASSERT_TRUE(node->Load(File("cube.dof").c_str(), nullptr, false));
  scene_->AddNode(node, nullptr);
  ASSERT_NE(node->GetFirstChild(), nullptr);
  EXPECT_EQ(std::string(node->GetFirstChild()->GetName()), File("cube.dof") + "/geob0");
  auto *geob = static_cast<WorldGeobNode *>(node->GetFirstChild());
  ASSERT_NE(geob->GetShader(), nullptr);
  EXPECT_EQ(geob->GetShader()->layerCount, 2) << "the material's shader from the file";

  // 128 / 255 = 0.502 in sRGB is 0.216 linear, and 0.216 x 255 = 55 is what remains of the full
  // red.
  gltest::Pixel p = Centre();
  // Maps load as sRGB: grey 128 filters red down to 0.216.
  EXPECT_NEAR(p[0], 55, 3);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(renderer_->GetStatistics()->drawCalls, 2)
      << "a blending layer without programs: two passes";
  // The cube is 1 wide and seen from 2 away, so it doesn't reach the corner of the view.
  EXPECT_EQ(gltest::ReadPixel(1, 1), gltest::BLACK);
  // Turned about y the cube still shows its (front-facing) sides only.
  Look(-2);
  EXPECT_NEAR(Centre()[0], 55, 3);
  delete node;
}

TEST_F(NodesTest, MissingFileShowsTheStubCube) {
  vtest::MessageCapture cap;
  auto *quiet = new WorldGeodeNode(scene_.get(), "quiet");
  // The last argument decides what a missing file leaves behind: with false the node stays without
  // children, with true it gets the stub model. Load returns false in both cases, so its result
  // doesn't tell whether there is something to draw.
  EXPECT_FALSE(quiet->Load(File("missing.dof").c_str(), nullptr, false));
  EXPECT_EQ(quiet->GetFirstChild(), nullptr);
  auto *node = new WorldGeodeNode(scene_.get(), "stub");
  EXPECT_FALSE(node->Load(File("missing.dof").c_str(), nullptr, true));
  EXPECT_TRUE(cap.contains("can't import DOF"));
  ASSERT_NE(node->GetGeode(), nullptr);
  ASSERT_NE(node->GetFirstChild(), nullptr);
  scene_->AddNode(node, nullptr);
  // The stub shows its placeholder texture (the red/blue checker for the missing
  // image, sampled at one corner), not black.
  clear_[0] = clear_[1] = clear_[2] = 0.5f;
  gltest::Pixel bg = {128, 128, 128, 255};
  gltest::Pixel cube = Centre();
  EXPECT_NE(cube, bg) << "the cube is drawn";
  EXPECT_GT(cube[0] + cube[2], 100) << "in the texture's colours";
  // The background has green 128, so a green of 0 also shows that the pixel belongs to the cube.
  EXPECT_EQ(cube[1], 0);
  EXPECT_EQ(gltest::ReadPixel(1, 1), bg) << "and only the cube";
  // A unit cube at distance 2 with fov 50: its front face is 1 / (2 x 1.5 x
  // tan 25) of the height.
  int rows = 0;
  // Counts the rows of the middle column that differ from the background, which is the height of
  // the cube on screen.
  for (int y = 0; y < 48; y++) rows += gltest::ReadPixel(32, y) != bg;
  // The front face is 0.5 nearer than the centre, at 1.5. With tan 25 = 0.466 it takes 1 / 1.399 =
  // 0.715 of the height, about 34 of the 48 rows.
  EXPECT_NEAR(rows, 48 * 1.0 / (2 * 1.5 * std::tan(25 * M_PI / 180)), 3);
  delete node;
  delete quiet;
}

// The shipped sample's material has colours and no texture.
TEST_F(NodesTest, MaterialsWithoutATextureDrawInTheirColours) {
  vtest::MessageCapture cap;
  auto *box = new WorldGeodeNode(scene_.get(), "box");
  ASSERT_TRUE(box->Load(VELKOR_TEST_DIR "/../../../../data/models/box.dof", nullptr, false));
  scene_->AddNode(box, nullptr);
  // A blue background keeps the expected grey from being confused with an empty view.
  clear_[2] = 1;
  gltest::Pixel p = Centre();
  EXPECT_GE(renderer_->GetStatistics()->drawCalls, 1);
  EXPECT_EQ(p, (gltest::Pixel{128, 128, 128, 255})) << "its material's grey, not the background";
  // The box has to go before the next picture, as it stands at the origin where the green square
  // will be.
  delete box;

  // Green: drawn without lighting, the colour is the pixel.
  DGeode m("m");
  auto *mat = new DMaterial;
  mat->SetName("green");
  for (int i = 0; i < 3; i++)
    mat->ambient[i] = mat->diffuse[i] = mat->specular[i] = mat->emission[i] = 0;
  // Diffuse green is the one colour component that isn't 0, so a green pixel shows that the
  // diffuse colour is what gets drawn.
  mat->diffuse[1] = 1;
  m.AddMaterial(mat);
  auto *g = new DGeob(&m);
  AddFace(g, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0});
  g->bursts = 1;
  g->burstStart[0] = 0, g->burstCount[0] = 18, g->burstMtlID[0] = 0, g->burstVperP[0] = 3;
  g->Finish();
  m.AddGeob(g);
  {
    // The inner block ends the file object's life before the model is loaded from the same path.
    QFile f(File("green.dof").c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
  }
  auto *green = new WorldGeodeNode(scene_.get(), "green");
  ASSERT_TRUE(green->Load(File("green.dof").c_str(), nullptr, false));
  scene_->AddNode(green, nullptr);
  clear_[2] = 0;
  gltest::Pixel q = Centre();
  EXPECT_EQ(q[0], 0);
  EXPECT_GE(q[1], 250);
  EXPECT_EQ(q[2], 0);
  delete green;
}

TEST_F(NodesTest, AModelThatDrawsNothingSaysWhyOnce) {
  DGeode m("m");
  // A material but no geob: the file is valid and Load succeeds, so the message is the only sign
  // that nothing will appear.
  m.AddMaterial(new DMaterial);
  {
    QFile f(File("empty.dof").c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
  }
  vtest::MessageCapture cap;
  auto *node = new WorldGeodeNode(scene_.get(), "empty");
  ASSERT_TRUE(node->Load(File("empty.dof").c_str(), nullptr, false));
  scene_->AddNode(node, nullptr);
  Centre();
  // The second frame is there to catch a message that is repeated with each drawing.
  Centre();
  std::string all = cap.all();
  const std::string said =
      "WorldGeodeNode: '" + File("empty.dof") + "' has no objects; it draws nothing";
  size_t at = all.find(said);
  ASSERT_NE(at, std::string::npos) << all;
  // The search goes on behind the first message. That message itself ends in "draws nothing", so
  // starting any earlier would find it again.
  EXPECT_EQ(all.find("draws nothing", at + said.size()), std::string::npos) << "said once: " << all;
  delete node;
}

TEST_F(NodesTest, DetailLevelsSwitchAtTheirThresholds) {
  std::string shd;
  for (const char *c : {"red", "green", "blue"})
    shd += std::string("shader_") + c + "\n{\n  fog=0\n  layer0\n  {\n    map=" + c +
           ".tga\n    mipmap=0\n  }\n}\n";
  // Each section matches the material name of one model, so the colour seen tells which level was
  // drawn. With fog=0 the colours stay exact even at 399 units, which the comparison below needs.
  vtest::WriteFileBytes(File("q.shd"), shd);
  WriteTGA(File("red.tga"), 255, 0, 0);
  WriteTGA(File("green.tga"), 0, 255, 0);
  WriteTGA(File("blue.tga"), 0, 0, 255);
  ASSERT_TRUE(scene_->LoadShaders(File("q.shd").c_str()));
  // The half size of 100 keeps the square over the middle pixel at all the distances tried. Load
  // is given q.dof alone; the _lod1 and _lod2 files beside it are found by their names.
  WriteModel(File("q.dof"), File("red.tga"), SQUARE, 100, "red");
  WriteModel(File("q_lod1.dof"), File("green.tga"), SQUARE, 100, "green");
  WriteModel(File("q_lod2.dof"), File("blue.tga"), SQUARE, 100, "blue");
  // Each value is the distance up to which a level is shown: red to 50, green to 150, blue to 400,
  // then nothing. The other seven entries are 0.
  float distances[10] = {50, 150, 400};
  auto *node = new WorldGeodeNode(scene_.get(), "q");
  ASSERT_TRUE(node->Load(File("q.dof").c_str(), distances, false));
  scene_->AddNode(node, nullptr);
  WorldLODNode *lod = node->GetLODNode();
  ASSERT_NE(lod, nullptr);
  ASSERT_EQ(lod->GetDetailCount(), 3);
  EXPECT_EQ(std::string(lod->GetDetailNode(1)->GetName()), "q_lod1.dof_lod1");

  const gltest::Pixel RED = {255, 0, 0, 255}, GREEN = {0, 255, 0, 255}, BLUE = {0, 0, 255, 255};
  struct Case {
    float z, fov;
    gltest::Pixel want;
  } cases[] = {{49, 50, RED},    {51, 50, GREEN}, {100, 50, GREEN},         {149, 50, GREEN},
               {151, 50, BLUE},  {399, 50, BLUE}, {401, 50, gltest::BLACK}, {250, 25, GREEN},
               {299, 25, GREEN}, {301, 25, BLUE}};
  // A narrower view counts as being nearer, in proportion to 50 degrees: at fov 25, 299 acts like
  // 149.5 and is still green, while 301 acts like 150.5 and is blue.
  for (const Case &c : cases) {
    Look(c.z, c.fov);
    EXPECT_EQ(Centre(), c.want) << "distance " << c.z << " fov " << c.fov;
  }
  // With detail levels off the distances are ignored.
  auto *flat = new WorldGeodeNode(scene_.get(), "flat");
  // The flag is cleared after the node is constructed but before Load, and that is early enough.
  // No reference to a second model is taken either.
  scene_->SetFlags(scene_->GetFlags() & ~uint32_t(WorldScene::LODS_ALLOWED));
  ASSERT_TRUE(flat->Load(File("q.dof").c_str(), distances, false));
  EXPECT_EQ(flat->GetLODNode(), nullptr);
  EXPECT_EQ(flat->GetModelRef(1), 0);
  delete flat;
  delete node;
}

TEST_F(NodesTest, GeobChildrenAndSharedModels) {
  WriteTGA(File("red.tga"), 255, 0, 0);
  {
    DGeode m("m");
    auto *mat = new DMaterial;
    mat->SetName("mat0");
    mat->LoadTexture(File("red.tga").c_str(), nullptr);
    m.AddMaterial(mat);
    for (int i = 0; i < 3; i++) {
      auto *g = new DGeob(&m);
      // The squares are 0.8 wide and 1 apart, so they don't touch, and only the first covers the
      // middle of the view.
      AddFace(g, {float(i), 0, 0}, {0.4f, 0, 0}, {0, 0.4f, 0});
      g->bursts = 1;
      g->burstStart[0] = 0, g->burstCount[0] = 18, g->burstMtlID[0] = 0, g->burstVperP[0] = 3;
      g->Finish();
      m.AddGeob(g);
    }
    QFile f(File("a.dof").c_str(), QFile::WRITE);
    ASSERT_TRUE(m.ExportDOF(&f));
  }
  auto *first = new WorldGeodeNode(scene_.get(), "first");
  auto *second = new WorldGeodeNode(scene_.get(), "second");
  ASSERT_TRUE(first->Load(File("a.dof").c_str(), nullptr, false));
  ASSERT_TRUE(second->Load(File("a.dof").c_str(), nullptr, false));
  std::vector<std::string> names;
  for (WorldNode *c = first->GetFirstChild(); c; c = c->GetNext()) names.push_back(c->GetName());
  std::string a = File("a.dof");
  // The children come in the reverse order of the model's geobs: the last one is the first child.
  EXPECT_EQ(names, (std::vector<std::string>{a + "/geob2", a + "/geob1", a + "/geob0"}));
  EXPECT_EQ(first->GetGeode(), second->GetGeode()) << "one model for both";
  EXPECT_EQ(first->GetModelRef(0), second->GetModelRef(0));
  // Only the second node is put into the scene, so the picture after the first one's deletion
  // depends on the shared model alone.
  scene_->AddNode(second, nullptr);
  delete first; // releases one reference: the model stays for the second node
  Look(3);
  EXPECT_NE(Centre(), gltest::BLACK);
  EXPECT_EQ(second->GetGeode()->GetGeobCount(), 3);
  delete second;
}

TEST_F(NodesTest, ElevenDetailModelsKeepTen) {
  vtest::MessageCapture cap;
  WorldLODNode lod(scene_.get(), "lod");
  WriteTGA(File("red.tga"), 255, 0, 0);
  WriteModel(File("q.dof"), File("red.tga"), SQUARE, 1);
  DGeode g("g");
  {
    QFile f(File("q.dof").c_str());
    ASSERT_TRUE(g.ImportDOF(&f));
  }
  // The same model serves for all ten levels, since the limit counts entries and not different
  // models.
  for (int i = 0; i < 10; i++) EXPECT_TRUE(lod.AddGeode(&g, float(i)));
  // The eleventh is refused with false and a message, and the ten entries before it stay.
  EXPECT_FALSE(lod.AddGeode(&g, 99));
  EXPECT_TRUE(cap.contains("WorldLODNode:AddGeode(); max LOD models reached (10)"));
  EXPECT_EQ(lod.GetDetailCount(), 10);
}

// The callback is a plain function and can't reach the fixture, so it records its calls here. The
// list outlives a single test, which is why the test clears it first.
std::vector<intptr_t> &Calls() {
  static std::vector<intptr_t> calls;
  return calls;
}
// Receives the number given to the node's constructor. The triangle lies in the plane z = 0 around
// the origin and so covers the pixel that Centre reads.
void Record(intptr_t user) {
  Calls().push_back(user);
  glColor4f(1, 1, 0, 1);
  glBegin(GL_TRIANGLES);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(0, 1, 0);
  glEnd();
}

TEST_F(NodesTest, CallbackPaintsInTheBlockPass) {
  Calls().clear();
  auto *cb = new WorldCallbackNode(scene_.get(), "dials3D", &Record, 7);
  // A node without a function must get through the frame without a call through the null pointer.
  auto *none = new WorldCallbackNode(scene_.get(), "none", nullptr, 0);
  scene_->AddNode(cb, nullptr);
  scene_->AddNode(none, nullptr);
  gltest::Pixel p = Centre();
  // One entry of 7 shows both that the value is passed on and that a frame calls the function
  // once.
  EXPECT_EQ(Calls(), std::vector<intptr_t>{7});
  EXPECT_GE(p[0], 250); // the shader's fog at distance 2 takes a little
  EXPECT_GE(p[1], 250);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(scene_->GetRenderBlockCount(), 2) << "the function-less node reserves its block too";
  delete none;
  delete cb;
}

} // namespace
