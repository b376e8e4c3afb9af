/*
 * Checks loading from image files up to the drawn result: the size rules and stub images of
 * kzmLoadTextureMap(), the reference counting of the texture manager, cube maps, and two drawing
 * helpers. Tests write their own small images with WriteImage() and then load them by the same
 * relative name. The loader and manager tests run without a window, while those that read texels
 * or pixels use a fixture with a GL context.
 */
#include "kzm/gl/dcubemap.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/gl/textureload.h"
#include "kzmgltest.h"
#include "platform/gl/pgltest.h"
#include "vendax/core/qcolor.h"
#include "vendax/image/qbitmap.h"

#include <memory>
#include <string>

using vtest::MessageCapture;

namespace {

// The extension picks the format: .jpg is written at quality 95, any other name as a 32-bit TGA.
// ASSERT_TRUE needs a function returning void, and when it fails it leaves just this helper, not
// the calling test.
void WriteImage(const std::string &name, int w, int h, const QColor &c) {
  QBitMap b(32, w, h);
  b.FillRect(QRect(0, 0, w, h), c);
  if (name.ends_with(".jpg"))
    ASSERT_TRUE(b.WriteJPG(name.c_str(), 95));
  else
    ASSERT_TRUE(b.WriteTGA(name.c_str(), QBitMap::TGA_32));
}

} // namespace

class TextureLoadTest : public ::testing::Test {
protected:
  kzmtest::GlobalReset reset_;
  vtest::TempDir dir_{true};
};

TEST_F(TextureLoadTest, SizesByQualityAndLimits) {
  WriteImage("wide.tga", 1024, 768, QColor(200, 100, 50, 255));
  WriteImage("long.jpg", 5000, 100, QColor(200, 100, 50, 255));
  DGlobal *g = kzmGetDGlobal();
  // Holds no image, so the search has to go on to the second entry.
  g->texturePath.Add("elsewhere");
  g->texturePath.Add(".");
  struct Case {
    const char *name;
    int quality, width, height;
  };
  // Quality divides both sides before they go to the nearest power of two: 768 / 2 = 384 becomes
  // 512. The 5000 pixel side comes down to 4096 and 100 goes up to 128.
  const Case cases[] = {
      {"wide.tga", 1, 1024, 768}, {"wide.tga", 2, 512, 512}, {"long.jpg", 1, 4096, 128}};
  for (const Case &c : cases) {
    g->textureQuality = c.quality;
    bool found = false;
    std::unique_ptr<QBitMap> b(kzmLoadTextureMap(c.name, &found));
    EXPECT_TRUE(found) << c.name;
    EXPECT_EQ(b->GetWidth(), c.width) << c.name << " " << c.quality;
    EXPECT_EQ(b->GetHeight(), c.height) << c.name << " " << c.quality;
    // Red was written as 200; the tolerance allows for JPEG loss and rounding.
    EXPECT_NEAR(b->GetPixelPointer(3, 3)[0], 200, 3) << c.name; // resampled, not blank
  }
}

TEST_F(TextureLoadTest, StubImages) {
  MessageCapture messages;
  // Starts as the opposite of the expected result, so the check proves that the loader wrote it.
  bool found = true;
  std::unique_ptr<QBitMap> missing(kzmLoadTextureMap("nowhere.tga", &found));
  EXPECT_FALSE(found);
  EXPECT_TRUE(messages.contains("kzmLoadTextureMap(); can't load './nowhere.tga'") ||
              messages.contains("kzmLoadTextureMap(); can't load 'nowhere.tga'"));
  ASSERT_EQ(missing->GetWidth(), 2);
  QColor c;
  missing->GetColorAt(0, 0, &c);
  // GetRGBA() packs red into the top byte and alpha into the lowest, so this is opaque red and the
  // next one opaque blue.
  EXPECT_EQ(c.GetRGBA(), 0xFF0000FFu);
  missing->GetColorAt(1, 0, &c);
  EXPECT_EQ(c.GetRGBA(), 0x0000FFFFu);
  std::unique_ptr<QBitMap> odd(DMakeStubImage(7));
  EXPECT_TRUE(messages.contains("DMakeStubImage(7) unknown; using type 0 instead"));
  EXPECT_EQ(odd->GetWidth(), 2);

  kzmGetDGlobal()->textureFlags &= ~DGlobal::TEXTURES_ENABLED;
  found = false;
  std::unique_ptr<QBitMap> white(kzmLoadTextureMap("nowhere.tga", &found));
  // With textures switched off, even a missing file counts as found and gives the white stub.
  EXPECT_TRUE(found);
  ASSERT_EQ(white->GetWidth(), 1);
  white->GetColorAt(0, 0, &c);
  EXPECT_EQ(c.GetRGBA(), 0xFFFFFFFFu);
}

TEST_F(TextureLoadTest, ManagerSharesByNameAndNeverFails) {
  WriteImage("a.tga", 4, 4, QColor(1, 2, 3, 255));
  MessageCapture messages;
  int a = kzmAttachTexture("a.tga");
  // The same name gives the same reference number and adds a count, so two releases are needed
  // below.
  EXPECT_EQ(kzmAttachTexture("a.tga"), a);
  int missing = kzmAttachTexture("gone.tga");
  // A missing image still gets a usable reference, whereas a null name gives 0.
  EXPECT_NE(missing, 0);
  EXPECT_TRUE(messages.contains("DTextureManager:MakeObject(gone.tga) couldn't find image"));
  EXPECT_EQ(kzmAttachTexture(nullptr), 0);
  DTexture *t = kzmGetTexture(a);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "a.tga");
  EXPECT_EQ(t->GetWidth(), 4);
  EXPECT_EQ(kzmGetTexture(0), nullptr);
  EXPECT_TRUE(messages.contains("DTextureManager:GetTexture(ref 0) out of range"));
  DTextureManager *m = kzmGetDGlobal()->textureManager;
  m->Release(&a);
  EXPECT_NE(a, 0); // one reference left
  // The last release sets the caller's variable to 0; the one before left it unchanged.
  m->Release(&a);
  EXPECT_EQ(a, 0);
  // Without this the closing DbgPrint() could not report that all textures are released.
  m->Release(&missing);
  messages.clear();
  m->DbgPrint("end");
  EXPECT_TRUE(messages.contains("DTextureManager:DbgPrint(); all textures released"));
}

class CubeMapTest : public kzmtest::GLTest {
protected:
  vtest::TempDir dir_{true};
};

TEST_F(CubeMapTest, NormalisationTexel) {
  auto *cube = new DCubeMap;
  ASSERT_TRUE(cube->CreateNormalizeMap());
  EXPECT_STREQ(cube->GetName(), "normalizeMap");
  EXPECT_STREQ(cube->GetKindName(), "cubemap");
  uint8_t p[32 * 32 * 3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGB, GL_UNSIGNED_BYTE, p);
  // The corner texel's centre lies 1/32 inside the face edge, in direction (1, 0.969, 0.969).
  // Normalised that is about (0.590, 0.571, 0.571), and taking -1..1 to 0..255 gives 202.7 and
  // 200.3, stored as 202 and 200.
  EXPECT_EQ(p[0], 202);
  EXPECT_EQ(p[1], 200);
  EXPECT_EQ(p[2], 200);
  EXPECT_TRUE(cube->Detach());
  delete cube;
}

TEST_F(CubeMapTest, LoadStopsAtTheMissingFaceAndIgnoresStaleErrors) {
  WriteImage("sky_lt.tga", 8, 8, QColor(255, 0, 0, 255));
  WriteImage("sky_rt.tga", 8, 8, QColor(0, 255, 0, 255));
  glEnable(0x1234); // a stale error from someone else
  auto *cube = new DCubeMap;
  MessageCapture messages;
  // The left and right faces exist and the third one is missing, so loading stops there and the
  // down face is not tried.
  EXPECT_FALSE(cube->Load("sky"));
  EXPECT_TRUE(messages.contains("DCubeMap:LoadImage(sky_up.tga) failed to load image"));
  EXPECT_FALSE(messages.contains("sky_dn"));
  cube->Select();
  uint8_t p[8 * 8 * 3];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, GL_RGB, GL_UNSIGNED_BYTE, p);
  // Green, the colour of sky_rt.tga: that face goes to negative X and stays loaded although Load()
  // failed.
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(cube->GetWidth(), 8);
  EXPECT_STREQ(DCubeMap::GetPostFix(6), "xx");
  EXPECT_TRUE(messages.contains("DCubeMap:GetPostFix(6) out of range 0..5"));
  EXPECT_TRUE(cube->Detach());
  delete cube;
}

TEST_F(CubeMapTest, SphereStripsAndScreenQuad) {
  PGLCallCounter<&PGLDispatch::Begin> begins;
  PGLCallCounter<&PGLDispatch::Vertex3f> vertices;
  kzmDrawSphere(0, 0, 0, 1, 8);
  EXPECT_EQ(begins.Count(), 4);
  // 8 divisions give 4 strips of 2 * (8 + 1) = 18 vertices.
  EXPECT_EQ(vertices.Count(), 4 * 18);
  begins.Reset();
  vertices.Reset();
  // With 0 as the fourth argument the sphere shrinks to one vertex.
  kzmDrawSphere(0, 0, 0, 0, 8);
  EXPECT_EQ(vertices.Count(), 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  kzmPaintTexturedQuadRef(0, QRect(10, 20, 5, 4), 0);
  auto white = gltest::Pixel{255, 255, 255, 255};
  // Corners at x 9.5 and 14.5 (odd width: half a pixel off), y 20 and 24.
  EXPECT_EQ(gltest::ReadPixel(9, 20), white);
  // Pixel 9 has its centre at 9.5, on the left edge, and is drawn; pixel 14 has its centre at
  // 14.5, on the right edge, and is not. That leaves columns 9 to 13 and rows 20 to 23.
  EXPECT_EQ(gltest::ReadPixel(13, 23), white);
  EXPECT_EQ(gltest::ReadPixel(14, 20), gltest::BLACK);
  EXPECT_EQ(gltest::ReadPixel(8, 20), gltest::BLACK);
  EXPECT_EQ(gltest::ReadPixel(9, 24), gltest::BLACK);
}
