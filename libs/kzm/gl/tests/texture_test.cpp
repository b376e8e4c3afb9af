/*
 * Checks the texture classes on two fixtures. One has no GL context and covers the global state,
 * reference counts, the name pool, the format table and the promise to make no GL calls; the other
 * opens a window and reads texels back from GL. Each textured test follows the same life cycle: a
 * new texture holds one reference, Detach() returns true when that reference goes, and the test
 * then deletes the object itself. Global flags changed by a test last until GlobalReset runs the
 * registered clean-up at the end of that test.
 */
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dcubemap.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturepool.h"
#include "kzmgltest.h"
#include "platform/gl/pgltest.h"
#include "vendax/core/qcolor.h"
#include "vendax/gl/qglcheck.h"
#include "vendax/image/qbitmap.h"

#include <memory>

using vtest::MessageCapture;

// Tests without a window: no GL context is current in them.
class TextureNoGLTest : public ::testing::Test {
protected:
  // googletest builds a new fixture object for each test, so this member's destructor runs the
  // clean-up after each test body.
  kzmtest::GlobalReset reset_;
};

TEST_F(TextureNoGLTest, GlobalIsMadeOnceAndWarnsWithoutApp) {
  // The counter is static and keeps growing over the tests, so only the difference counts. Two
  // calls to kzmGetDGlobal() must add exactly one registration.
  int before = kzmtest::GlobalReset::Registrations();
  DGlobal *g = kzmGetDGlobal();
  EXPECT_EQ(kzmGetDGlobal(), g);
  EXPECT_EQ(kzmtest::GlobalReset::Registrations(), before + 1);
  EXPECT_EQ(g->texturePool->GetCapacity(), 3000);
  EXPECT_EQ(g->textureFlags, 0x0Au);
  EXPECT_EQ(DGlobal::FilterS2N("GL_LINEAR_MIPMAP_NEAREST"), GL_LINEAR_MIPMAP_NEAREST);
  MessageCapture messages;
  // The lookup is case-sensitive: a lower-case name is unknown and falls back to GL_NEAREST with a
  // warning.
  EXPECT_EQ(DGlobal::FilterS2N("gl_linear"), GL_NEAREST);
  EXPECT_STREQ(DGlobal::FilterN2S(0x1234), "???");
  EXPECT_TRUE(messages.contains("DGlobal::FilterS2N(gl_linear) unknown"));
  // 0x1234 is printed in decimal, hence 4660.
  EXPECT_TRUE(messages.contains("DGlobal::FilterN2S(4660) unknown"));
}

// In a child process: the global state made there lives until the process ends.
TEST(TextureNoAppTest, LeakWarningWithoutApplication) {
  // The child exits with 0 when the state was built although no registrar is set, and the warning
  // is matched as a regular expression on stderr, which is why the parentheses are escaped.
  EXPECT_EXIT(
      {
        kzmSetCleanupRegistrar(nullptr);
        DGlobal *g = kzmGetDGlobal();
        exit(g && g->texturePool ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "kzmGetDGlobal\\(\\); no 'app' yet, so cleanup of dglobal won't be called -> memory leak");
}

TEST_F(TextureNoGLTest, AttachDetachCounts) {
  DTexture *t = new DTexture;
  t->SetSize(4, 4);
  t->CreateTexture(); // one reference
  DGlobal *g = kzmGetDGlobal();
  g->texturePool->Add("a.tga", t);
  // CreateTexture() gave one reference and these two make three, so the first two Detach() calls
  // return false.
  t->Attach();
  t->Attach();
  EXPECT_FALSE(t->Detach());
  EXPECT_FALSE(t->Detach());
  EXPECT_EQ(g->texturePool->Find("a.tga"), t);
  EXPECT_TRUE(t->Detach()); // the third: last reference, out of the pool
  EXPECT_EQ(g->texturePool->Find("a.tga"), nullptr);
  MessageCapture messages;
  // Still a valid object: Detach() has not deleted it. One call too many takes the count from 0 to
  // -1, which is reported and returns false.
  EXPECT_FALSE(t->Detach());
  EXPECT_TRUE(
      messages.contains("DTexture:Detach(); refCount<0 (refCount=-1); too many Detach() calls"));
  delete t;
}

TEST_F(TextureNoGLTest, PoolLimitAndRemovingTheFirstOfTwo) {
  DTexturePool pool(3000);
  DTexture a, b;
  char name[32];
  for (int i = 0; i < 3000; i++) {
    snprintf(name, sizeof name, "t%d", i);
    // The pool is keyed by name, so one texture may stand under 3000 names, t0 to t2999, and fill
    // it.
    ASSERT_TRUE(pool.Add(name, &a));
  }
  MessageCapture messages;
  // The pool is full here, yet a name already in it still succeeds; a new name such as t3000 is
  // refused.
  EXPECT_TRUE(pool.Add("t7", &b)); // present: kept as it was
  EXPECT_EQ(pool.Find("t7"), &a);
  EXPECT_FALSE(pool.Add("t3000", &b));
  EXPECT_TRUE(messages.contains("DTexturePool:Add(); max reached (3000)"));
  pool.Clear();

  pool.Add("first", &a);
  pool.Add("other", &b);
  pool.Add("second", &a);
  // Removal by pointer takes out the first entry for that texture and leaves its other names:
  // "first" goes, "second" stays, and two of the three entries remain.
  EXPECT_TRUE(pool.Remove(&a));
  EXPECT_EQ(pool.Find("first"), nullptr);
  EXPECT_EQ(pool.Find("second"), &a);
  EXPECT_EQ(pool.Find("other"), &b);
  EXPECT_EQ(pool.GetCount(), 2);
  EXPECT_FALSE(pool.Remove(nullptr));
  EXPECT_TRUE(messages.contains("DTexturePool:Remove() null arg"));
  // Of the names left, "other" and "second", one matches s*. The count is returned with a null
  // second argument too.
  int found = pool.FindAll("s*", nullptr);
  EXPECT_EQ(found, 1);
}

TEST_F(TextureNoGLTest, FormatTable) {
  struct Case {
    bool compressed;
    int linear;
    int request, stored;
  };
  // Compression turns the generic GL_RGB and GL_RGBA into compressed formats, but leaves a sized
  // request such as GL_RGB8 alone. With linearColor 0 the stored formats are the sRGB ones, and
  // these have alpha even for a GL_RGB request.
  const Case cases[] = {
      {true, 1, GL_RGBA, GL_COMPRESSED_RGBA_ARB},
      {true, 1, GL_RGB, GL_COMPRESSED_RGB_ARB},
      {true, 0, GL_RGBA, GL_COMPRESSED_SRGB_ALPHA_EXT},
      {true, 0, GL_RGB, GL_COMPRESSED_SRGB_ALPHA_EXT},
      {true, 1, GL_RGB8, GL_RGB8},
      {false, 1, GL_COMPRESSED_RGB_ARB, GL_RGB},
      {false, 1, GL_RGB, GL_RGBA},
      {false, 0, GL_RGB, GL_SRGB8_ALPHA8_EXT},
  };
  DGlobal *g = kzmGetDGlobal();
  g->textureFlags |= DGlobal::COMPRESSION_ALLOWED;
  for (const Case &c : cases) {
    g->linearColor = c.linear;
    // A new texture per case, so that no format or compression setting carries over from the one
    // before.
    DTexture t;
    if (c.compressed)
      t.EnableCompression();
    else
      t.DisableCompression();
    t.SetInternalFormat(c.request);
    EXPECT_EQ(t.GetInternalFormat(), c.stored) << std::hex << c.request;
  }
  g->linearColor = 1;
  DTexture t;
  t.EnableCompression();
  t.SetInternalFormat(GL_RGB);
  // Switching compression off converts the format already stored. GL_COMPRESSED_RGB_ARB becomes
  // GL_RGB here, whereas a direct GL_RGB request without compression is stored as GL_RGBA.
  t.DisableCompression();
  EXPECT_EQ(t.GetInternalFormat(), GL_RGB);
  t.EnableCompression();
  g->linearColor = 0;
  t.SetInternalFormat(GL_RGBA);
  EXPECT_EQ(t.GetInternalFormat(), GL_COMPRESSED_SRGB_ALPHA_EXT);
  // Back to 1 before the switch, so the compressed sRGB format comes out as plain GL_RGBA.
  g->linearColor = 1;
  t.DisableCompression();
  EXPECT_EQ(t.GetInternalFormat(), GL_RGBA);
}

TEST_F(TextureNoGLTest, WithoutContextNoGLCallAndNameKept) {
  PGLCallCounter<&PGLDispatch::GenTextures> gens;
  PGLCallCounter<&PGLDispatch::TexImage2D> uploads;
  PGLCallCounter<&PGLDispatch::BindTexture> binds;
  QBitMap bitmap(32, 300, 200);
  bitmap.SetName("pic.tga");
  auto *t = new DBitMapTexture(&bitmap);
  EXPECT_STREQ(t->GetName(), "pic.tga");
  // Each side is padded to the next power of two, 300 to 512 and 200 to 256, and this size is
  // known without a context.
  EXPECT_EQ(t->GetWidth(), 512);
  EXPECT_EQ(t->GetHeight(), 256);
  EXPECT_EQ(t->GetTextureID(), 0u);
  t->FromBitMap(&bitmap); // a second upload
  t->SetWrap(GL_CLAMP, GL_CLAMP, GL_CLAMP, GL_CLAMP);
  MessageCapture messages;
  t->Select();
  EXPECT_TRUE(messages.contains("DTexture:Select(); no OpenGL context yet"));
  EXPECT_FALSE(t->EnablePbo());
  // Covers the constructor, the second upload, SetWrap(), Select() and EnablePbo() together, as
  // the counters were set up before them all.
  EXPECT_EQ(gens.Count() + uploads.Count() + binds.Count(), 0);
  EXPECT_TRUE(t->Detach());
  delete t;
}

class TextureTest : public kzmtest::GLTest {};

TEST_F(TextureTest, BitmapIsPaddedWithZeroTexels) {
  QBitMap bitmap(32, 300, 200);
  bitmap.FillRect(QRect{0, 0, 300, 200}, QColor(10, 20, 30, 40));
  auto *t = new DBitMapTexture(&bitmap);
  EXPECT_EQ(t->GetWidth(), 512);
  EXPECT_EQ(t->GetHeight(), 256);
  EXPECT_EQ(t->GetImageWidth(), 300);
  EXPECT_NE(t->GetTextureID(), 0u);
  // ReadTexture() reads whatever texture is bound, so Select() has to come first.
  t->Select();
  auto p = kzmtest::ReadTexture(512, 256);
  auto at = [&](int x, int row) { return p.data() + (size_t(row) * 512 + x) * 4; };
  // The image sits in the top 200 rows (rows counted from the top are kept).
  EXPECT_EQ(at(0, 255)[0], 10);
  // The image fills rows 56 to 255 (256 - 200 = 56), so this is its last column in its lowest row,
  // and byte 3 is the alpha.
  EXPECT_EQ(at(299, 56)[3], 40);
  // Probes just right of the image, at the far right edge, just below the image in row 55, and in
  // the bottom corner.
  for (auto [x, row] : {std::pair{300, 255}, {511, 100}, {0, 55}, {511, 0}})
    for (int c = 0; c < 4; c++) EXPECT_EQ(at(x, row)[c], 0) << x << "," << row;
  EXPECT_TRUE(t->Detach());
  delete t;
}

TEST_F(TextureTest, PboStreamsWithPixelFormatAndRefusesCompressed) {
  QBitMap bitmap(32, 4, 4);
  auto *t = new DBitMapTexture;
  // Has to precede the upload, because EnablePbo() refuses a compressed texture, as the second
  // half shows.
  t->DisableCompression();
  t->FromBitMap(&bitmap);
  ASSERT_TRUE(t->EnablePbo());
  // 4 x 4 texels of 4 bytes make 64, so p[0] and p[63] below are the first and last byte streamed.
  memset(t->GetPboData(), 0x7f, 4 * 4 * 4);
  t->MarkPboDirty();
  EXPECT_TRUE(t->ApplyPbo());
  t->Select();
  auto p = kzmtest::ReadTexture(4, 4);
  EXPECT_EQ(p[0], 0x7f);
  EXPECT_EQ(p[63], 0x7f);
  EXPECT_FALSE(QCheckGLErrors("pbo"));
  EXPECT_TRUE(t->Detach());
  delete t;

  kzmGetDGlobal()->textureFlags |= DGlobal::COMPRESSION_ALLOWED;
  auto *c = new DBitMapTexture;
  c->EnableCompression();
  c->FromBitMap(&bitmap);
  MessageCapture messages;
  EXPECT_FALSE(c->EnablePbo());
  EXPECT_TRUE(messages.contains("not supported for PBO's"));
  EXPECT_TRUE(c->Detach());
  delete c;
}

// A 40-row picture in its 64-row texture can't go to row 448: it goes to the
// highest row that holds it (24) instead of nowhere.
TEST_F(TextureTest, CopyFromFramebufferFallbackRow) {
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  QBitMap bitmap(32, 16, 40);
  auto *t = new DDrawableTexture(&bitmap);
  ASSERT_EQ(t->GetHeight(), 64);
  t->Select();
  // Overwrites level 0 with zeros, so that any red read back later must come from the framebuffer
  // copy.
  std::vector<uint8_t> zero(16 * 64 * 4, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
  PGLCallCounter<&PGLDispatch::CopyTexSubImage2D> copies;
  t->CopyFromFramebuffer(false);
  EXPECT_EQ(copies.Count(), 1);
  EXPECT_FALSE(QCheckGLErrors("copy"));
  t->Select();
  auto p = kzmtest::ReadTexture(16, 64);
  auto red = [&](int row) { return p[size_t(row) * 16 * 4]; };
  // The copied 40 rows are 24 to 63; row 23 must still hold the zeros.
  EXPECT_EQ(red(24), 255);
  EXPECT_EQ(red(63), 255);
  EXPECT_EQ(red(23), 0);
  EXPECT_TRUE(t->Detach());
  delete t;
}

TEST_F(TextureNoGLTest, CubeMapsWithoutContextCallNoGLOrGLU) {
  PGLCallCounter<&PGLDispatch::GenTextures> gens;
  auto *cube = new DCubeMap;
  EXPECT_TRUE(cube->CreateNormalizeMap());
  // The face size is set even though no texture name could be made.
  EXPECT_EQ(cube->GetWidth(), 32);
  EXPECT_EQ(cube->GetTextureID(), 0u);
  EXPECT_EQ(gens.Count(), 0);
  EXPECT_TRUE(cube->Detach());
  delete cube;
}
