// Movies from AVI files written here: frame counts, play range and loop,
// pixel order of every frame kind, the blit, and unopened movies.
#include "vendax/app/qmovie.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "avi_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using atest::Movie;
using atest::Picture;
using atest::Raw;

namespace {

// Reads the current frame through a 32-bit bitmap of the movie's own size, since GetFrame refuses
// a bitmap of another size. The result has four bytes a pixel, top row first.
std::vector<uint8_t> FrameOf(QMovie &movie) {
  QBitMap bm(32, movie.GetWidth(), movie.GetHeight());
  movie.GetFrame(&bm);
  const uint8_t *p = bm.GetPixelPointer(0, 0);
  return std::vector<uint8_t>(p, p + bm.GetByteSize());
}

TEST(QMovie, UncompressedFramesReadInOrderWithPaddedRows) {
  vtest::TempDir dir;
  // Width 3 at 24 bits pads every stored row by 3 bytes.
  for (bool topDown : {false, true}) {
    std::string path = dir.file(topDown ? "down.avi" : "up.avi");
    // Rows may be stored from the bottom up or from the top down; both must give the same picture.
    Movie m = Raw(3, 4, 24, 5, topDown);
    m.rate = 30000;
    m.scale = 1001;
    m.Write(path);
    // Has to exist before the movie, because the constructor prints the messages checked below.
    vtest::MessageCapture mc;
    QMovie movie(path.c_str());
    EXPECT_EQ(mc.texts().front(), "movie 1\n");
    EXPECT_EQ(mc.texts().back(), "movie RET\n");
    ASSERT_TRUE(movie.IsOK());
    EXPECT_EQ(movie.GetKind(), 1);
    EXPECT_EQ(movie.GetWidth(), 3);
    EXPECT_EQ(movie.GetHeight(), 4);
    EXPECT_EQ(movie.GetFrameCount(), 5);
    EXPECT_EQ(movie.GetLastFrameIndex(), 4);
    // 30000 / 1001 is 29.97, cut to 29. The time per frame comes from the whole length: 5 * 1001 /
    // 30000 s is 166 ms, and 166 / 5 gives 33.
    EXPECT_EQ(movie.GetFPS(), 29);
    EXPECT_EQ(movie.GetMsPerFrame(), 33); // 166 ms for five frames
    // Frame 3 is the last one that can be reached, and going from 3 to 2 checks a step backwards.
    for (int f : {0, 3, 2}) {
      ASSERT_TRUE(movie.Seek(f));
      EXPECT_EQ(FrameOf(movie), atest::Pattern(3, 4, f).rgba) << "frame " << f;
      EXPECT_EQ(movie.GetDepth(), 24);
    }
  }
}

TEST(QMovie, ThirtyTwoBitFramesHaveRedAndBlueSwapped) {
  vtest::TempDir dir;
  Movie m = Raw(5, 2, 32, 3); // the last frame is never shown: frames 0 and 1 are
  Picture p = atest::Pattern(5, 2, 1);
  // Changed before the picture is stored, so the same value is expected back. Frames of 24 bits
  // carry no alpha and get 255.
  p.At(2, 1)[3] = 77; // alpha comes through as stored
  m.frames[1] = atest::Dib(p, 32);
  m.Write(dir.file("a.avi"));
  QMovie movie(dir.file("a.avi").c_str());
  ASSERT_TRUE(movie.IsOK());
  movie.Seek(1);
  EXPECT_EQ(FrameOf(movie), p.rgba);
  EXPECT_EQ(movie.GetDepth(), 32);
}

TEST(QMovie, MotionJPEGFramesDecodeWithColoursInPlace) {
  vtest::TempDir dir;
  Movie m;
  m.width = 16;
  m.height = 16;
  m.compression = atest::MJPG;
  m.chunkId = "00dc";
  // Four flat quarters: red, green, blue, white; the top half first in the picture.
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // The shift turns the colours round the quarters: with 1 the top is green and blue, the bottom
  // white and red. Each frame therefore differs from its neighbours in all four.
  auto quarters = [&](int shift) {
    Picture p{16, 16, std::vector<uint8_t>(16 * 16 * 4)};
    for (int row = 0; row < 16; row++)
      for (int x = 0; x < 16; x++) {
        const uint8_t *c = colours[((row >= 8) * 2 + (x >= 8) + shift) % 4];
        memcpy(p.At(x, row), c, 3);
        p.At(x, row)[3] = 255;
      }
    return p;
  };
  // An empty chunk repeats the frame before it.
  m.frames = {atest::Jpeg(quarters(0)), atest::Jpeg(quarters(1)), "", atest::Jpeg(quarters(2))};
  m.Write(dir.file("m.avi"));
  QMovie movie(dir.file("m.avi").c_str());
  ASSERT_TRUE(movie.IsOK());
  EXPECT_EQ(movie.GetFrameCount(), 4);
  // Frame 2 is the empty chunk and shows picture 1 again. The fourth frame counts but can't be
  // reached, so it isn't listed.
  const int shown[] = {0, 1, 1};
  for (int f = 0; f < 3; f++) {
    ASSERT_TRUE(movie.Seek(f));
    std::vector<uint8_t> got = FrameOf(movie);
    EXPECT_EQ(movie.GetDepth(), 24);
    Picture want = quarters(shown[f]);
    // The middle of each quarter; JPEG blurs the edges between them.
    for (int row : {4, 11})
      for (int x : {4, 11})
        for (int c = 0; c < 4; c++) {
          size_t i = size_t(row * 16 + x) * 4 + size_t(c);
          // JPEG is lossy, so a byte may be off by up to 24.
          EXPECT_NEAR(got[i], want.rgba[i], 24) << "frame " << f << " x " << x << " row " << row;
        }
  }
}

// A frame is delivered straight into the buffer the first time, kept and
// copied when it is asked for again: every way gives the bytes of the
// stored frame (blue, green, red rows) turned into red, green, blue, alpha,
// whatever the buffer held before.
TEST(QMovie, MotionJPEGFramesAskedForAgainAreTheSameBytes) {
  vtest::TempDir dir;
  Movie m;
  m.width = 35; // rows of 105 bytes: the stored frame pads them to 108
  m.height = 20;
  m.compression = atest::MJPG;
  m.chunkId = "00dc";
  for (int f = 0; f < 3; f++) {
    Picture p{35, 20, std::vector<uint8_t>(35 * 20 * 4)};
    // The frame number goes into the bytes, so the three pictures differ, and no two neighbouring
    // pixels are alike enough to hide a shifted row.
    for (size_t i = 0; i < p.rgba.size(); i++) p.rgba[i] = uint8_t(i * 37 + size_t(f) * 91 + i / 7);
    m.frames.push_back(atest::Jpeg(p, 85));
  }
  m.Write(dir.file("m.avi"));
  QMovie movie(dir.file("m.avi").c_str());
  ASSERT_TRUE(movie.IsOK());
  // Builds the expected bytes from GetFrameBits, without GetFrame: rows 108 bytes apart, top row
  // first, blue and red exchanged and alpha set to 255.
  auto stored = [&](int f) {
    movie.Seek(f);
    const uint8_t *bits = movie.GetFrameBits();
    std::vector<uint8_t> want;
    for (int row = 0; row < 20; row++)
      for (int x = 0; x < 35; x++) {
        const uint8_t *px = bits + row * 108 + x * 3;
        want.insert(want.end(), {px[2], px[1], px[0], 255});
      }
    return want;
  };
  const std::vector<uint8_t> want[] = {stored(0), stored(1), stored(2)};
  // If two frames were equal, a wrong one handed out below would go unnoticed.
  ASSERT_NE(want[0], want[1]);
  uint8_t junk = 0;
  // Covers a frame asked for several times in a row, a new frame, and a return to an earlier one.
  for (int f : {0, 0, 0, 0, 1, 0, 2, 2, 1}) {
    movie.Seek(f);
    // The fill changes in each round (71, 142, 213, 28 and so on), so a byte GetFrame failed to
    // write can't match by leftovers.
    std::vector<uint8_t> got(35 * 20 * 4, junk += 71);
    // A bare pointer carries no size: the caller must provide width * height * 4 bytes.
    movie.GetFrame(got.data());
    EXPECT_EQ(got, want[f]) << "frame " << f;
    EXPECT_EQ(movie.GetDepth(), 24);
  }
}

TEST(QMovie, PlayRangeStepAndLoop) {
  vtest::TempDir dir;
  Raw(1, 1, 24, 100).Write(dir.file("h.avi"));
  QMovie movie(dir.file("h.avi").c_str());
  ASSERT_TRUE(movie.IsOK());

  const struct {
    int first, last;
    // Of 100 frames, 98 is the last that plays. A negative first becomes 0 and a negative or too
    // large last becomes 98; a last before the first gives one frame, so 10..5 plays 10 alone.
    int start, end;
  } ranges[] = {{-1, -1, 0, 98}, {-1, -1, 0, 98}, // the second call loses nothing
                {10, 5, 10, 10}, {-5, 200, 0, 98}, {97, 98, 97, 98}, {200, -1, 98, 98}};
  for (const auto &r : ranges) {
    movie.SetLoop(false);
    movie.Play(r.first, r.last);
    EXPECT_EQ(movie.GetCurrentFrame(), r.start) << r.first << ".." << r.last;
    int steps = 0;
    // The bound of 1000 turns a movie that never stops into a failed check instead of a hang.
    while (movie.IsPlaying() && steps < 1000) {
      movie.Step();
      steps++;
    }
    EXPECT_EQ(movie.GetCurrentFrame(), r.end) << r.first << ".." << r.last;
    // The last step doesn't move but ends the play: 97..98 takes one step to reach 98 and a second
    // to stop.
    EXPECT_EQ(steps, r.end - r.start + 1);
    // The range limits only playing; the index of the last frame stays that of the file.
    EXPECT_EQ(movie.GetLastFrameIndex(), 99);
  }

  movie.SetLoop(true);
  movie.Play(3, 5);
  std::vector<int> seen;
  for (int i = 0; i < 7; i++) {
    movie.Step();
    seen.push_back(movie.GetCurrentFrame());
  }
  // Play already stands on 3, so the first step gives 4, and the step after 5 wraps to the start
  // of the range, not to frame 0.
  EXPECT_EQ(seen, (std::vector<int>{4, 5, 3, 4, 5, 3, 4}));
  EXPECT_TRUE(movie.IsPlaying());
  movie.Stop();
  // Stepping a stopped movie leaves the frame where it is.
  movie.Step();
  EXPECT_EQ(movie.GetCurrentFrame(), 4);

  // A false result doesn't mean the position is unchanged: the frame is moved to the nearest valid
  // one, -5 to 0 and 99 to 98.
  EXPECT_FALSE(movie.Seek(-5));
  EXPECT_EQ(movie.GetCurrentFrame(), 0);
  EXPECT_TRUE(movie.Seek(98));
  EXPECT_FALSE(movie.Seek(99));
  EXPECT_EQ(movie.GetCurrentFrame(), 98);
  // Returns the frame it left, not the one it goes to.
  EXPECT_EQ(movie.Rewind(), 98);
  EXPECT_EQ(movie.GetCurrentFrame(), 0);
}

TEST(QMovie, WaitForEndStepsInRealTimeAndLetsALoopGo) {
  vtest::TempDir dir;
  Movie m = Raw(1, 1, 24, 10);
  m.rate = 100; // 10 ms a frame, 100 ms in all
  m.Write(dir.file("w.avi"));
  QMovie movie(dir.file("w.avi").c_str());
  ASSERT_EQ(movie.GetMsPerFrame(), 10);

  using Clock = std::chrono::steady_clock;
  movie.Play(-1, -1);
  auto t0 = Clock::now();
  vtest::MessageCapture mc;
  movie.WaitForEnd();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_FALSE(movie.IsPlaying());
  EXPECT_EQ(movie.GetCurrentFrame(), 8);
  // Going from frame 0 to 8 takes eight steps of 10 ms. The upper limit is wide, so a busy machine
  // doesn't fail the test.
  EXPECT_GE(ms, 80);
  EXPECT_LT(ms, 3000);
  // The carriage return makes each progress message overwrite the one before, so a final newline
  // is needed to leave that line.
  EXPECT_TRUE(mc.contains("QMovie:WaitForEnd; cur=   8, last=   8\r"));
  EXPECT_EQ(mc.texts().back(), "\n");

  movie.SetLoop(true);
  // A loop never stops playing by itself, so here the wait has to end by time, after 10 frames of
  // 10 ms.
  movie.Play(-1, -1);
  t0 = Clock::now();
  movie.WaitForEnd();
  ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_TRUE(movie.IsPlaying()); // still looping; the wait ended at the duration
  EXPECT_GE(ms, 100);
  EXPECT_LT(ms, 3000);
}

TEST(QMovie, BlitHandsTheFrameToTheWindow) {
  vtest::TempDir dir;
  Raw(6, 3, 24, 3).Write(dir.file("b.avi"));
  // Static, because the blitter is a plain function and its lambda can't capture locals.
  static std::vector<uint8_t> got;
  static int args[5];
  static bool is32;
  auto old = QMovieSetBlitter([](const QBitMap *bm, int x, int y, int w, int h, bool b32) {
    const uint8_t *p = bm->GetPixelPointer(0, 0);
    // The pixels are copied during the call, as the bitmap is shared and the next movie's blit
    // remakes it.
    got.assign(p, p + bm->GetByteSize());
    int a[5] = {x, y, w, h, bm->GetWidth()};
    memcpy(args, a, sizeof a);
    is32 = b32;
  });
  QMovie movie(dir.file("b.avi").c_str());
  movie.Seek(1);
  movie.Draw(5, 7);
  EXPECT_EQ(got, atest::Pattern(6, 3, 1).rgba);
  EXPECT_EQ(std::vector<int>(args, args + 5), (std::vector<int>{5, 7, 6, 3, 6}));
  // The flag tells the depth of the movie's frames, not of the bitmap, which has 32 bits either
  // way.
  EXPECT_FALSE(is32);

  // A movie of another size remakes the shared bitmap.
  Raw(2, 2, 32, 1).Write(dir.file("c.avi"));
  QMovie small(dir.file("c.avi").c_str());
  small.Blit(0, 0);
  EXPECT_EQ(args[4], 2);
  EXPECT_TRUE(is32);
  // The blitter is global, so the earlier one is restored for the tests that follow.
  QMovieSetBlitter(old);
}

TEST(QMovie, UnopenedMoviesDoNothing) {
  vtest::TempDir dir;
  Raw(2, 2, 24, 3).Write(dir.file("real.mpg"));
  static int blits = 0;
  auto old = QMovieSetBlitter([](const QBitMap *, int, int, int, int, bool) { blits++; });
  vtest::MessageCapture mc;
  // The content is a valid AVI, so it is the name that keeps it from being opened. That isn't
  // reported as an error: only the two usual messages appear.
  QMovie mpg(dir.file("real.mpg").c_str());
  EXPECT_EQ(mpg.GetKind(), 0);
  EXPECT_FALSE(mpg.IsOK());
  EXPECT_EQ(mc.all(), "movie 1\nmovie RET\n");
  uint8_t buf[16];
  // Large enough for a 2 by 2 frame and filled with a marker, so a write by GetFrame would show.
  memset(buf, 0xAB, sizeof buf);
  mpg.GetFrame(buf);
  mpg.Draw(0, 0);
  EXPECT_EQ(blits, 0);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(mpg.GetFrameBits(), nullptr);

  mc.clear();
  std::string missing = dir.file("gone.avi");
  QMovie gone(missing.c_str());
  EXPECT_EQ(gone.GetKind(), 0);
  EXPECT_TRUE(mc.contains("Can't open AVI!\n"));
  EXPECT_TRUE(mc.contains("Couldn't open AVI file (" + missing + ")!"));

  // A stream in a form we can't decode opens, but has no frames.
  Movie odd = Raw(2, 2, 16, 2);
  odd.Write(dir.file("odd.avi"));
  mc.clear();
  QMovie sixteen(dir.file("odd.avi").c_str());
  // The kind only says that the file was opened; IsOK also needs frames that can be decoded, so
  // callers should test IsOK before using them.
  EXPECT_EQ(sixteen.GetKind(), 1);
  EXPECT_FALSE(sixteen.IsOK());
  EXPECT_TRUE(mc.contains("AVIStreamGetFrameOpen(" + dir.file("odd.avi") + ") failed"));
  EXPECT_EQ(sixteen.GetFrameBits(), nullptr);

  mc.clear();
  // Calls without an implementation print a message and return; this one gives 0.
  EXPECT_EQ(mpg.GetMaxImageSize(), 0);
  mpg.RenderToAP();
  EXPECT_TRUE(mc.contains("QMovie:GetMaxImageSize() nyi"));
  EXPECT_TRUE(mc.contains("QMovie:RenderToAP() nyi on this platform"));
  QMovieSetBlitter(old);
}

TEST(QMovie, BitmapOfAnotherSizeIsLeftAlone) {
  vtest::TempDir dir;
  Raw(4, 4, 24, 1).Write(dir.file("s.avi"));
  QMovie movie(dir.file("s.avi").c_str());
  QBitMap small(32, 2, 2);
  vtest::MessageCapture mc;
  // The mismatch is found before anything is copied: a 4 by 4 frame needs 64 bytes, and this
  // bitmap has room for 16.
  movie.GetFrame(&small);
  EXPECT_TRUE(mc.contains("doesn't match the movie"));
  EXPECT_EQ(small.GetPixelPointer(0, 0)[0], 0);
}

} // namespace
