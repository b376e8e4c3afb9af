// Movie frames into textures under a real GL context, read back with
// glGetTexImage.
#include "kzm/gl/dtexture.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "vendax/app/qmovie.h"
#include "avi_support.h"

namespace {

class QMovieTexture : public kzmtest::GLTest {
protected:
  // A fresh w x h RGBA texture, all texels zero.
  std::unique_ptr<DTexture> Texture(int w, int h, bool mipmap = false) {
    auto t = std::make_unique<DTexture>();
    t->SetSize(w, h);
    t->EnableMipmap(mipmap);
    t->CreateTexture();
    // Zero texels make a write visible: whatever an upload leaves alone still reads back as 0.
    // CreateTexture has to run first, because glTexSubImage2D can only fill storage that already
    // exists.
    std::vector<uint8_t> zero(size_t(w) * h * 4);
    t->Select();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    return t;
  }
  vtest::TempDir dir_;
};

TEST_F(QMovieTexture, FrameGoesToTheTopLeftInRGBAOrder) {
  for (int bits : {24, 32}) {
    std::string path = dir_.file(bits == 24 ? "t24.avi" : "t32.avi");
    // Three pixels of 3 bytes make 9, and AVI rows are padded to a multiple of 4, so each stored
    // row is 12 bytes.
    atest::Raw(3, 2, bits, 3).Write(path); // width 3: padded rows at 24 bits
    QMovie movie(path.c_str());
    ASSERT_TRUE(movie.IsOK());
    // The frame sought here has to match the last argument of Pattern below, which builds the
    // expected picture.
    movie.Seek(1);
    auto tex = Texture(8, 4);
    movie.UploadToTexture(tex.get());
    tex->Select();
    std::vector<uint8_t> got = kzmtest::ReadTexture(8, 4);
    atest::Picture want = atest::Pattern(3, 2, 1);
    for (int row = 0; row < 4; row++)
      for (int x = 0; x < 8; x++) {
        const uint8_t *g = &got[size_t(row * 8 + x) * 4];
        // The movie's rows sit at the top: texture rows 2 and 3.
        bool inside = x < 3 && row >= 2;
        for (int c = 0; c < 4; c++) {
          // Texture row 2 is compared with picture row 0 and row 3 with row 1; the texels around
          // the 3 x 2 picture must still be zero.
          int expect = inside ? want.At(x, row - 2)[c] : 0;
          ASSERT_EQ(g[c], expect) << bits << " bits, x " << x << " row " << row << " channel " << c;
        }
      }
    tex->Detach();
  }
}

TEST_F(QMovieTexture, SmallerTextureIsLeftAlone) {
  atest::Raw(4, 4, 24, 3).Write(dir_.file("s.avi"));
  QMovie movie(dir_.file("s.avi").c_str());
  // Each size is too small for the 4 x 4 movie in one direction only: 2 x 8 is too narrow, 8 x 2
  // too low. Neither may receive even a clipped part.
  for (auto wh : {std::pair{2, 8}, std::pair{8, 2}}) {
    auto tex = Texture(wh.first, wh.second);
    movie.UploadToTexture(tex.get());
    tex->Select();
    std::vector<uint8_t> got = kzmtest::ReadTexture(wh.first, wh.second);
    EXPECT_EQ(got, std::vector<uint8_t>(got.size(), 0));
    tex->Detach();
  }
}

TEST_F(QMovieTexture, MipmappedTextureGetsTheWholeChain) {
  atest::Raw(4, 2, 24, 3).Write(dir_.file("m.avi"));
  QMovie movie(dir_.file("m.avi").c_str());
  auto tex = Texture(4, 2, true);
  // No Seek comes first, so a newly opened movie is expected to deliver frame 0.
  movie.UploadToTexture(tex.get());
  tex->Select();
  EXPECT_EQ(kzmtest::ReadTexture(4, 2), atest::Pattern(4, 2, 0).rgba);
  // Level 1 (2 x 1) averages the frame's 2 x 2 blocks.
  uint8_t level1[8];
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
  atest::Picture p = atest::Pattern(4, 2, 0);
  for (int c = 0; c < 3; c++) {
    // The integer division drops the fraction while GL may round it, hence the tolerance of 1.
    int avg = (p.At(0, 0)[c] + p.At(1, 0)[c] + p.At(0, 1)[c] + p.At(1, 1)[c]) / 4;
    EXPECT_NEAR(level1[c], avg, 1) << c;
  }
  tex->Detach();
}

} // namespace
