// Materials' DDS maps, generated texture and extra layers; adjacency
// buffers, false colours and geometry edits, under a real GL context.
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An uncompressed 32-bit DDS of w x h pixels, all of one BGRA colour.
std::string FlatDDS(int w, int h, Bytes bgra) {
  // 128 bytes is the four-byte magic plus the 124-byte DDS header, so pixel data starts right
  // after it. Fields not set below stay zero.
  std::string b(128, '\0');
  // Writes v least significant byte first, whatever the machine's byte order: put(4, 124) stores
  // 7C 00 00 00 at bytes 4 to 7.
  auto put = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char(v >> (8 * i));
  };
  memcpy(b.data(), "DDS ", 4);
  // Offsets count from the start of the file, so each is four more than in the DDS header
  // structure: height at 12, width at 16, mipmap count at 28, pixel format flags at 80, bits per
  // pixel at 88.
  put(4, 124);
  put(12, uint32_t(h));
  put(16, uint32_t(w));
  put(28, 1);
  put(80, 0x40);
  put(88, 32);
  // bgra must hold at least four bytes, as exactly four are taken per pixel. A 2 x 2 image adds 16
  // bytes, 144 in all.
  for (int i = 0; i < w * h; i++) b.append(reinterpret_cast<const char *>(bgra.data()), 4);
  return b;
}

DTexture *Flat(const char *name, QColor c) {
  // image is a local and gone on return, so nothing may use the bitmap through the texture after
  // that. The caller gets the new texture and has to pass it on or release it.
  QBitMap image(32, 2, 2, 0);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) image.SetColorAt(x, y, c);
  auto *t = new DBitMapTexture(&image);
  t->SetName(name);
  return t;
}

// A model of one quad over the whole window, with normals facing the viewer.
std::unique_ptr<DGeode> Quad(DMaterial *m, float size = 64) {
  // The material goes to the model and the callers never delete it, though they keep using the
  // pointer while the model lives.
  auto g = std::make_unique<DGeode>("quad.dof");
  g->AddMaterial(m);
  auto *o = new DGeob(g.get());
  o->vertices = 4;
  o->positions.assign({0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0});
  // The two triangles share the diagonal 0-2, the only edge with a neighbour; the adjacency test
  // relies on that.
  o->indices.assign({0, 1, 2, 0, 2, 3});
  o->texCoords.assign({0, 0, 1, 0, 1, 1, 0, 1});
  o->bursts = 1;
  // A burst counts floats, not indices: two triangles are 6 indices of 3 components each, hence
  // 18.
  o->burstCount[0] = 18, o->burstVperP[0] = 3;
  o->Finish();
  g->AddGeob(o);
  // The corners are already in window pixels, so the quad is painted without a transform of its
  // own and a read at (32, 24) falls inside its 64 units.
  g->SetFlags(DObject::NO_CANVAS | DObject::NO_TRANSFORM);
  return g;
}

// A tolerance of 2 steps in each channel absorbs rounding: half of 255 may be read back as 127 or
// 128.
bool Near(const gltest::Pixel &p, int r, int g, int b) {
  return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

class MaterialGL : public kzmtest::GLTest {
protected:
  void SetUp() override {
    // The base set-up goes first because it decides whether GL can be used. If it skipped or
    // failed, the clear calls below must not run.
    kzmtest::GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // As a member it captures from before SetUp to the end of the test, so messages logged while
  // loading are there to check.
  vtest::MessageCapture cap_;
};

TEST_F(MaterialGL, DdsMapsGoToTheDdsLoader) {
  vtest::TempDir dir(true);
  vtest::WriteFileBytes("green.dds", FlatDDS(2, 2, {0, 255, 0, 255}));
  // 130 bytes keep the whole header and 2 of the 16 pixel bytes, so the size can still be read but
  // not even the first pixel is complete.
  vtest::WriteFileBytes("short.dds", FlatDDS(2, 2, {0, 255, 0, 255}).substr(0, 130));
  DMaterial a, b, broken;
  ASSERT_TRUE(a.LoadTexture("Green.DDS", nullptr)); // lower-cased first
  DTexture *t = a.GetTexture(0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "green.dds");
  EXPECT_EQ(t->GetWidth(), 2);
  // Opaque goes together with the logged skip of the transparency reading, so it says nothing
  // about the alpha bytes having been looked at.
  EXPECT_FALSE(a.IsTransparent());
  EXPECT_TRUE(cap_.contains("DTexture::ReadHasTransparency buggy, skipping"));
  // ReadTexture is told only a size and reads the texture that is bound, so Select has to come
  // first.
  t->Select();
  std::vector<uint8_t> px = kzmtest::ReadTexture(2, 2);
  // Green and alpha sit at the same places in BGRA and RGBA, so the bytes read back are the ones
  // written to the file.
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4),
            (std::vector<uint8_t>{0, 255, 0, 255}));
  // The pool shares it by path.
  ASSERT_TRUE(b.LoadTexture("green.dds", nullptr));
  // The same pointer, not just an equal image: a and b each hold one reference to it, which makes
  // two.
  EXPECT_EQ(b.GetTexture(0), t);
  EXPECT_EQ(t->GetRefCount(), 2);

  // LoadTexture returns true even though the image can't be read, because a stub takes the slot.
  // Only the log tells the two outcomes apart.
  ASSERT_TRUE(broken.LoadTexture("short.dds", nullptr));
  EXPECT_TRUE(cap_.contains("Image 'short.dds' loading failed (not found?)"));
  DTexture *stub = broken.GetTexture(0);
  ASSERT_NE(stub, nullptr);
  stub->Select();
  px = kzmtest::ReadTexture(2, 2);
  EXPECT_TRUE((px[0] == 255 && px[2] == 0) || (px[0] == 0 && px[2] == 255)); // the red/blue checker
  EXPECT_FALSE(broken.IsTransparent());
}

TEST_F(MaterialGL, GeneratedTextureIsARedDiagonal) {
  DMaterial m;
  // The flag is set beforehand so that the false below shows the generated texture making a
  // transparent material opaque again.
  m.flags |= DMaterial::TRANSPARENT;
  ASSERT_TRUE(m.AddGeneratedTexture());
  EXPECT_FALSE(m.IsTransparent());
  DTexture *t = m.GetTexture(0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "q_generated");
  EXPECT_EQ(t->GetRefCount(), 1);
  t->Select();
  // The two pixels off the diagonal are zero in alpha as well as in colour, although the material
  // counts as opaque.
  std::vector<uint8_t> px = kzmtest::ReadTexture(2, 2);
  // Rows from the bottom: (0, 0) and (1, 1) counted from the top are red.
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0}));
  GLint wrap = 0;
  // This queries the texture still bound by Select above.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_REPEAT);
  // One slot is already taken, so the loop starts at 1 and adds nine more. The next call is
  // refused and leaves the count at 10.
  for (int i = 1; i < DMaterial::MAX_TEXTURE; i++) ASSERT_TRUE(m.AddGeneratedTexture());
  EXPECT_FALSE(m.AddGeneratedTexture());
  EXPECT_EQ(m.GetTextureCount(), 10);
}

TEST_F(MaterialGL, AddLayerStopsAtTen) {
  DMaterial m;
  // A new material already has its first layer, so only nine more fit.
  EXPECT_EQ(m.GetLayerCount(), 1);
  for (int i = 1; i < DMaterial::MAX_LAYER; i++) ASSERT_TRUE(m.AddLayer(new DMaterialLayer));
  // Accepted layers are handed over, but a refused one stays the caller's. The unique_ptr frees it
  // here, and a material that kept it would leave it freed twice.
  auto extra = std::make_unique<DMaterialLayer>();
  EXPECT_FALSE(m.AddLayer(extra.get()));
  EXPECT_TRUE(cap_.contains("DMaterial::AddLayer(); max (10) reached"));
  EXPECT_EQ(m.GetLayerCount(), 10);
}

// A red base with a green layer blended at 0.5 over it in a second pass.
TEST_F(MaterialGL, ExtraLayerBlendsOverTheFirst) {
  // The extensions can only be asked of the current context, and a driver without either of them
  // can't be held to the colour expected below.
  QGLContext *c = QGLContext::GetCurrent();
  if (!c->IsSupported(QOpenGL::BLEND_COLOR) || !c->IsSupported(QOpenGL::TEXTURE_ENV_ADD))
    GTEST_SKIP() << "no blend colour or add environment";
  auto *m = new DMaterial;
  DTexture *red = Flat("red", QColor(255, 0, 0)), *green = Flat("green", QColor(0, 255, 0));
  m->SetTexture(0, red, true);
  auto *layer = new DMaterialLayer(green, DMaterialLayer::MODE_NONE);
  if (green->Detach()) delete green; // the layer holds its own reference
  layer->blendFactor = 0.5f;
  ASSERT_TRUE(m->AddLayer(layer));
  auto model = Quad(m);
  // The first pass starts from the GL state it finds, so the environment and colour are set by
  // hand to make the base come out pure red.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(0, 0, 0, 1); // the add environment adds the texture to black
  model->Paint();
  // Red is 255 * 0.5 from the base and green 255 * 0.5 from the layer, 127.5 each, and Near
  // accepts either rounding.
  EXPECT_TRUE(Near(gltest::ReadPixel(32, 24), 128, 128, 0)) << gltest::ReadPixel(32, 24)[0];
  // A second pass over the same surface may change polygon offset and depth writes. Both must be
  // back afterwards, or later drawing would be shifted in depth or leave no depth behind.
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  GLboolean depthWrite = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
  EXPECT_TRUE(depthWrite);
  // Blending may still be on after the paint, so it is switched off before anything else draws.
  glDisable(GL_BLEND);
}

// A sphere-mapped second layer with a default environment map rides on
// texture unit 1 in the same pass, added to the base.
TEST_F(MaterialGL, EnvironmentLayerFoldsIntoTheFirstPass) {
  QGLContext *c = QGLContext::GetCurrent();
  if (!c->IsSupported(QOpenGL::MULTITEXTURE) || !c->IsSupported(QOpenGL::TEXTURE_ENV_ADD))
    GTEST_SKIP() << "no multitexturing";
  DTexture *env = Flat("env", QColor(0, 0, 255));
  kzmGetDGlobal()->SetDefaultEnvMap(env);
  auto *m = new DMaterial;
  m->SetTexture(0, Flat("red", QColor(255, 0, 0)), true);
  ASSERT_TRUE(m->AddLayer(new DMaterialLayer(nullptr, DMaterialLayer::MODE_SPHERE_MAP)));
  // False means layer 1 needs no pass of its own. This holds only while a default environment map
  // is set, as the second half of the test shows.
  EXPECT_FALSE(m->PrepareToPaint(1));
  auto model = Quad(m);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  model->Paint();
  // Red (255, 0, 0) plus the map's blue (0, 0, 255), added in one pass, gives (255, 0, 255).
  EXPECT_TRUE(Near(gltest::ReadPixel(32, 24), 255, 0, 255));
  glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)); // switched off again after the pass
  // Each texture unit has its own texture matrix, so it is reset while unit 1 is active. Unit 0 is
  // then made active again, since later texture calls go to whichever unit is current.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glActiveTextureARB(GL_TEXTURE0_ARB);

  // Without the environment map the layer draws as a pass of its own and
  // leaves no sphere mapping behind.
  kzmGetDGlobal()->SetDefaultEnvMap(nullptr);
  glClear(GL_COLOR_BUFFER_BIT);
  model->Paint();
  // Left on, texture coordinate generation would override the coordinates of whatever is drawn
  // next.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
  glDisable(GL_BLEND);
  // The global default was cleared above, so it no longer points at the texture. Detach tells
  // whether that was the last reference, and the caller then deletes.
  if (env->Detach()) delete env;
}

// False colours follow the material's and the model's addresses; with the
// light on the quad shows them.
TEST_F(MaterialGL, FalseColourPaint) {
  auto *m = new DMaterial;
  float zero[4] = {0, 0, 0, 1};
  // With emission, material ambient and the light model's ambient all black, only the diffuse
  // light reaches the pixel.
  memcpy(m->emission, zero, sizeof zero);
  memcpy(m->ambient, zero, sizeof zero);
  auto model = Quad(m);
  model->SetFalseColor(true);
  // A fourth component of 0 makes the light directional. It shines along z straight onto the quad,
  // so white light returns the diffuse colour unchanged.
  float white[4] = {1, 1, 1, 1}, towards[4] = {0, 0, 1, 0};
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_POSITION, towards);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
  model->Paint();
  glDisable(GL_LIGHTING);
  // Addresses change from run to run, so the test works out the colour itself. Each of the low
  // three bits puts one channel at full; the others get a small value from the model's address, at
  // most 7/256. With low bits 101 and 3/256, the pixel is (255, 3, 255).
  unsigned bits = unsigned((uintptr_t(m) / 721) & 0x7F);
  float other = float((uintptr_t(model.get()) / 123) & 7) / 256; // burst 0
  int expect[3];
  for (int i = 0; i < 3; i++) expect[i] = int(std::lround(255 * ((bits >> i) & 1 ? 1.0f : other)));
  gltest::Pixel p = gltest::ReadPixel(32, 24);
  EXPECT_TRUE(Near(p, expect[0], expect[1], expect[2])) << p[0] << "," << p[1] << "," << p[2];
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// The output is the n input indices followed by n pairs. Pair k holds corner k and the far corner
// of the triangle across the edge that starts there, or 0xFFFF for none. In the first case edge
// 1-2 of triangle 0 1 2 gives (1, 3), and edge 2-1 of the other gives (2, 0).
TEST(AdjacencyIndices, NeighboursAcrossEachEdge) {
  const uint16_t N = 0xFFFF;
  struct Case {
    std::vector<uint16_t> in, pairs;
  } cases[] = {
      // Two triangles sharing the edge 1-2.
      {{0, 1, 2, 2, 1, 3}, {0, N, 1, 3, 2, N, 2, 0, 1, N, 3, N}},
      // A lone triangle has no neighbours.
      {{4, 5, 6}, {4, N, 5, N, 6, N}},
      // An edge of two equal corners has none; a degenerate triangle is
      // never anyone's neighbour.
      {{0, 1, 2, 1, 1, 2}, {0, N, 1, N, 2, N, 1, N, 1, 0, 2, 0}},
      // A left-over index (not a whole triangle) gets none.
      {{0, 1, 2, 7}, {0, N, 1, N, 2, N, 7, N}},
  };
  for (const Case &c : cases) {
    DIndexArray out;
    kzmAdjacencyIndices(c.in.data(), c.in.size(), out);
    // n plain indices plus 2n for the pairs. As the plain ones come first, ordinary drawing can
    // use the same buffer.
    ASSERT_EQ(out.size(), 3 * c.in.size());
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + long(c.in.size())), c.in);
    EXPECT_EQ(std::vector<uint16_t>(out.begin() + long(c.in.size()), out.end()), c.pairs);
  }
}

// A shader whose program needs neighbours makes the index buffer the
// adjacency form; drawing the plain part still draws the quad.
TEST_F(MaterialGL, AdjacencyBufferForAdjacencyShaders) {
  auto *m = new DMaterial;
  m->SetTexture(0, Flat("red", QColor(255, 0, 0)), true);
  auto model = Quad(m);
  DGeob *g = model->GetGeob(0);
  // The size is asked of GL rather than assumed, so the result shows which form was uploaded: 12
  // bytes for 6 plain indices, 36 for the 18 of the adjacency form.
  auto readIndices = [g] {
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, g->GetBuffer(DGeob::BUFFER_INDICES));
    GLint bytes = 0;
    glGetBufferParameterivARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &bytes);
    std::vector<uint16_t> out(size_t(bytes) / 2);
    glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, bytes, out.data());
    // With an element buffer left bound, GL would take later index pointers as offsets into it.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    return out;
  };
  ASSERT_TRUE(g->EnableVBO());
  EXPECT_FALSE(g->flags & DGeob::VBO_ADJACENCY);
  EXPECT_EQ(readIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  // The plain buffer is let go first, so that the next EnableVBO builds the indices anew for the
  // shader.
  g->ReleaseVBO();

  DShader shader;
  shader.shaderFlags |= DShader::ADJACENCY;
  m->SetShader(&shader);
  ASSERT_TRUE(g->EnableVBO());
  EXPECT_TRUE(g->flags & DGeob::VBO_ADJACENCY);
  const uint16_t N = 0xFFFF;
  // The triangles meet at the edge 2-0: the first gets corner 3 across it, (2, 3), and the second
  // corner 1, (0, 1). The four outer edges get N.
  EXPECT_EQ(readIndices(),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, N, 1, N, 2, 3, 0, 1, 2, N, 3, N}));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  model->Paint();
  EXPECT_EQ(gltest::ReadPixel(32, 24), gltest::RED);
  g->ReleaseVBO();
  EXPECT_FALSE(g->flags & DGeob::VBO_ADJACENCY);
  // shader was declared after model and is destroyed before it, so the material must let go of it
  // here.
  m->SetShader(nullptr);
}

// Quarter turns about x and y are right-handed, but about z (1, 1) goes to (1, -1). Together they
// apply in the order x, y, z: (1, 1, 0) becomes (1, 0, 1), then (1, 0, -1), then (0, -1, -1).
TEST_F(MaterialGL, RotationsAndBuffersFollowEdits) {
  struct Case {
    const char *name;
    void (*edit)(DGeob *);
    float out[3]; // where (1, 1, 0) goes
  } cases[] = {
      {"y", [](DGeob *g) { g->RotateY(float(M_PI / 2)); }, {0, 1, -1}},
      {"x", [](DGeob *g) { g->Rotate(float(M_PI / 2), 0, 0); }, {1, 0, 1}},
      {"z", [](DGeob *g) { g->Rotate(0, 0, float(M_PI / 2)); }, {1, -1, 0}},
      {"xyz",
       [](DGeob *g) { g->Rotate(float(M_PI / 2), float(M_PI / 2), float(M_PI / 2)); },
       {0, -1, -1}},
      {"scale", [](DGeob *g) { g->ScaleVertices(2, 3, 4); }, {2, 3, 0}},
      {"move", [](DGeob *g) { g->Translate(1, 2, 3); }, {2, 3, 3}},
  };
  for (const Case &c : cases) {
    DGeode model("r.dof");
    auto *g = new DGeob(&model);
    g->vertices = 2;
    g->positions.assign({1, 1, 0, 0, 1, 0});
    g->indices.assign({0, 1, 0});
    model.AddGeob(g);
    // The buffer has to exist before the edit, or the check below would not show that an edit
    // refreshes it.
    ASSERT_TRUE(g->EnableVBO());
    c.edit(g);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(g->positions[size_t(k)], c.out[k], 1e-6) << c.name << k;
    // The buffer was rebuilt from the edited positions.
    float fromGL[3] = {};
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, g->GetBuffer(DGeob::BUFFER_POSITIONS));
    glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, sizeof fromGL, fromGL);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(fromGL[k], g->positions[size_t(k)]) << c.name;
  }
}

TEST_F(MaterialGL, ModelEditsReachEveryDetailLevel) {
  DGeode top("a.dof"), lod1("a_lod1.dof");
  top.lod[1] = &lod1;
  // lod1 lives on the stack, so the top model must not delete it.
  top.geodeFlags |= DGeode::LODS_NOT_OWNED;
  for (DGeode *m : {&top, &lod1}) {
    auto *g = new DGeob(m);
    g->vertices = 1;
    g->positions.assign({1, 0, 0});
    g->normals.assign({1, 0, 0});
    m->AddGeob(g);
  }
  // The half turn takes (1, 0, 0) to (-1, 0, 0), and the quarter turn about z then takes that to
  // (0, 1, 0), for both levels though only the top is called.
  top.RotateY(float(M_PI));
  top.Rotate(0, 0, float(M_PI / 2));
  top.MarkGeobs(true);
  for (DGeode *m : {&top, &lod1}) {
    EXPECT_NEAR(m->GetGeob(0)->positions[1], 1, 1e-6);
    EXPECT_TRUE(m->GetGeob(0)->flags & DGeob::MARKED);
  }
  DMatrix3 swap;
  swap.m[0] = 0, swap.m[1] = 1, swap.m[3] = 1, swap.m[4] = 0; // x and y trade places
  top.GetGeob(0)->RotateNormals(swap);
  // Swapping x and y gives (0, 1) only if the normal was still (1, 0, 0), so the rotations above
  // moved positions and left normals alone.
  EXPECT_EQ(top.GetGeob(0)->normals[0], 0);
  EXPECT_EQ(top.GetGeob(0)->normals[1], 1);
  top.MarkGeobs(false);
  EXPECT_FALSE(lod1.GetGeob(0)->flags & DGeob::MARKED);
  // lod1 is destroyed before top, so the link is cut while both still exist.
  top.lod[1] = nullptr;
}

TEST(GeobDumps, TextFileAndLog) {
  vtest::MessageCapture msgs;
  vtest::TempDir dir(true);
  DGeode model("dump.dof");
  auto *g = new DGeob(&model);
  g->vertices = 2;
  g->positions.assign({1, 2, 3, -0.5f, 0, 1.25f});
  g->indices.assign({1, 0, 1});
  model.AddGeob(g);
  ASSERT_TRUE(g->DumpText("g.txt"));
  EXPECT_EQ(vtest::ReadFileBytes("g.txt"),
            "DGeob (from geode dump.dof)\n2 vertices\nV0: 1.000 2.000 3.000\n"
            "V1: -0.500 0.000 1.250\n3 indices\nI0: 1\nI1: 0\nI2: 1\n");
  // A missing folder is reported by the return value; it is not created.
  EXPECT_FALSE(g->DumpText("no/such/folder/g.txt"));
  // The limit cuts the list after V0, while the heading still gives the full count of 2.
  g->DumpVertices("first", 1);
  EXPECT_TRUE(msgs.contains("DGeob 2 vertices (from geode dump.dof) [first]"));
  EXPECT_TRUE(msgs.contains("V0: 1.000 2.000 3.000"));
  EXPECT_FALSE(msgs.contains("V1:"));
  // Each index names vertex 1, so whichever of them the dump follows, it arrives at the same
  // position.
  g->indices.assign(1210, 1);
  g->dgDbg("x");
  EXPECT_TRUE(msgs.contains("vertex[1]=-0.500000 0.000000 1.250000"));
}

TEST(GeodeManagerFactory, GlobalStateMakesTheModelManager) {
  kzmtest::GlobalReset reset;
  ASSERT_NE(kzmGetDGlobal()->modelManager, nullptr);
  // The global state holds the manager under a more general type, so the cast checks which kind
  // was made.
  EXPECT_NE(dynamic_cast<DGeodeManager *>(kzmGetDGlobal()->modelManager), nullptr);
  EXPECT_EQ(kzmGetGeodeManager(), kzmGetDGlobal()->modelManager);
}

} // namespace

// Names are matched without case but files are opened with it: a folder or file
// name with capitals loads, and a capitalised name still finds a lower-case file.
TEST_F(MaterialGL, TgaMapsLoadWhateverTheirPathsCase) {
  vtest::TempDir dir(true);
  QBitMap image(32, 2, 2, 0);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) image.SetColorAt(x, y, QColor(0, 255, 0, 255));
  ASSERT_TRUE(std::filesystem::create_directory("Maps"));
  ASSERT_TRUE(image.WriteTGA("Maps/Grass.tga", QBitMap::TGA_32));
  ASSERT_TRUE(image.WriteTGA("plain.tga", QBitMap::TGA_32));
  std::string absolute = dir.path() + "/Maps/Grass.tga";
  for (const char *p : {absolute.c_str(), "Maps/Grass.tga", "PLAIN.TGA"}) {
    SCOPED_TRACE(p);
    // Messages from the previous path would otherwise count against this one.
    cap_.clear();
    DMaterial m;
    ASSERT_TRUE(m.LoadTexture(p, nullptr));
    // LoadTexture can return true with a stub in place, so the log and the pixels below are what
    // prove the load.
    EXPECT_FALSE(cap_.contains("can't load")) << cap_.all();
    DTexture *t = m.GetTexture(0);
    ASSERT_NE(t, nullptr);
    // The texture's own name loses its folder and its capitals: "Maps/Grass.tga" becomes
    // "grass.tga".
    EXPECT_EQ(std::string(t->GetName()), std::string(p) == "PLAIN.TGA" ? "plain.tga" : "grass.tga");
    t->Select();
    Bytes px = kzmtest::ReadTexture(2, 2);
    EXPECT_EQ(Bytes(px.begin(), px.begin() + 4), (Bytes{0, 255, 0, 255}));
  }
}
