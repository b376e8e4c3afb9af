// The movie player: frames chosen by the clock at 25 a second and held one
// short of the last, playing to the end, the quad's size by the scale, the
// sound's name, and a missing picture or movie leaving nothing behind.
#include "engine/manager/rmovieplayer.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dmesh.h"
#include "vendax/app/qmovie.h"
#include "vendax/app/tests/avi_support.h"
#include "vendax/core/qtimer.h"

#include <string>

namespace {

using mtest::EngineManagerTest;

class MoviePlayerTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function alone, so without this check the
    // engine would be started with no display.
    if (IsSkipped()) return;
    ASSERT_TRUE(host_->Start());
    std::filesystem::create_directories(host_->Path("data/movies"));
    // The last argument is the number of frames, which the tests below rely on: 100 frames give a
    // last index of 99.
    atest::Raw(8, 8, 24, 100).Write(host_->Path("data/movies/intro.avi"));
  }
};

TEST(RMoviePlayerNames, TheSoundIsNamedAfterTheMovie) {
  struct Case {
    // Only the text after the last dot is replaced, so "a.b.avi" keeps its "a.b", and a name
    // without a dot comes back unchanged.
    const char *movie, *sound;
  } cases[] = {{"intro.avi", "intro.wav"}, {"intro", "intro"}, {"a.b.avi", "a.b.wav"}};
  char out[64];
  for (const Case &c : cases) {
    RMoviePlayer::SoundFileOf(c.movie, out, sizeof out);
    EXPECT_STREQ(out, c.sound);
  }
}

TEST_F(MoviePlayerTest, FramesFollowTheClockAndStopShortOfTheLast) {
  RMoviePlayer player;
  ASSERT_TRUE(player.Open("intro.avi", nullptr, nullptr));
  ASSERT_EQ(player.movie->GetLastFrameIndex(), 99);
  // Advances add up, in milliseconds, and a frame lasts 40: at 39 it is still frame 0, at 40 frame
  // 1, at 1000 frame 25, at 3920 frame 98. At 8920 the clock alone would give 223, but the player
  // holds 98.
  struct Step {
    int advance, frame;
  } steps[] = {{0, 0}, {39, 0}, {1, 1}, {960, 25}, {2920, 98}, {5000, 98}};
  for (const Step &s : steps) {
    RTestHost::Advance(s.advance);
    player.Update();
    EXPECT_EQ(player.movie->GetCurrentFrame(), s.frame) << s.advance;
  }
}

uint32_t autoNow = 0;
// Play does not return until the movie is through, and no one advances the manual clock meanwhile,
// so the readings themselves must move time on.
uint32_t AutoTick() { return autoNow += 5; } // every reading 5 ms later

TEST_F(MoviePlayerTest, PlayRunsToTheSecondLastFrame) {
  RMoviePlayer player;
  ASSERT_TRUE(player.Open("intro.avi", nullptr, nullptr));
  {
    const QTickFunc old = QSetTickSource(&AutoTick);
    // Puts the former tick source back however the block is left, before the player and the host
    // are torn down.
    RScopeExit tickBack([old] { QSetTickSource(old); });
    player.Play();
  }
  EXPECT_EQ(player.movie->GetCurrentFrame(), 98);
}

TEST_F(MoviePlayerTest, TheQuadFollowsTheScale) {
  RMoviePlayer player;
  player.SetScale(0.5f, 0.5f);
  ASSERT_TRUE(player.Open("intro.avi", nullptr, nullptr));
  DPoly *quad = player.movieMesh->GetPoly(0);
  // The size is cut to whole pixels, hence the tolerance of one.
  EXPECT_NEAR(quad->GetWidth(), int(vkScaleWidth(800) * 0.5f), 1);
  EXPECT_NEAR(quad->GetHeight(), int(vkScaleY(600) * 0.5f), 1);
}

TEST_F(MoviePlayerTest, AMissingPictureOrMovieLeavesNothing) {
  RMoviePlayer player;
  // The movie itself exists here, so the failed picture must also undo whatever was opened for it.
  EXPECT_FALSE(player.Open("intro.avi", nullptr, "nothere.tga"));
  EXPECT_EQ(player.movie, nullptr);
  EXPECT_EQ(player.movieTexture, nullptr);
  EXPECT_EQ(player.clock, nullptr);
  EXPECT_FALSE(player.Open("nothere.avi", nullptr, nullptr));
  EXPECT_EQ(player.movie, nullptr);
  player.Play(); // nothing to play
  player.Update();
  player.Paint();
}

} // namespace
