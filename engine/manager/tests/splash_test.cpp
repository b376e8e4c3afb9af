// The splash picture's alpha over its display and fade times, its pixels
// over the frame, and its end; the timed ramp; the loading indicator's turn
// and where it shows.
#include "engine/manager/rloadingindicator.h"
#include "engine/manager/rtimedvalue.h"
#include "engine/manager/tests/managertest.h"
#include "engine/manager/vksplash.h"
#include "engine/testing/rproblems.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/image/qbitmap.h"

#include <string>

namespace {

using mtest::EngineManagerTest;

class SplashTest : public EngineManagerTest {
protected:
  // The settings are written before the start, so that the splash and indicator keys are in place
  // when the engine comes up.
  void StartWith(const std::string &settings) {
    host_->WriteSettings(settings);
    ASSERT_TRUE(host_->Start());
  }
  // The splash is reached through free functions and belongs to no fixture member, so it is freed
  // here, before the base class takes the engine down, even when a test ends early on a failed
  // assertion.
  void TearDown() override {
    vkFreeSplash();
    EngineManagerTest::TearDown();
  }
  void WriteRed(const std::string &name) {
    QBitMap b(32, 64, 64);
    b.FillRect(QRect(0, 0, 64, 64), QColor(255, 0, 0, 255));
    ASSERT_TRUE(b.Write(host_->Path(name).c_str(), QBitMap::FORMAT_TGA));
  }
  // A black frame with the splash over it; the red at the window's centre.
  int PaintAndReadCentre() {
    QShell *shell = app->GetShell();
    shell->GetCanvas()->Select();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    vkPaintSplash();
    glFinish();
    uint8_t p[4] = {};
    glReadPixels(shell->GetWidth() / 2, shell->GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    // Red alone tells how opaque the splash was, because the frame beneath is black: full alpha
    // gives about 255, alpha 128 about 128, and no splash gives 0.
    return p[0];
  }
};

TEST(SplashAlpha, OpaqueThenFading) {
  // The values fit 255 less the faded share rounded down: at 2500 the share is 255 * 500 / 1000 =
  // 127, leaving 128, and at 2999 it is 254, leaving 1.
  struct Case {
    int t, display, fade, alpha;
  } cases[] = {
      {0, 2000, 1000, 255},  {2000, 2000, 1000, 255}, {2500, 2000, 1000, 128},
      {2999, 2000, 1000, 1}, {3000, 2000, 1000, 0},   {0, 0, 0, 255},
      {1, 0, 0, 0}, // no fade length: gone
  };
  for (const Case &c : cases)
    EXPECT_EQ(vkSplashAlpha(c.t, c.display, c.fade), c.alpha)
        << c.t << " " << c.display << " " << c.fade;
}

TEST_F(SplashTest, AlphaAt2000And2500AndFreedPast3000) {
  StartWith("splash.time=2000\nsplash.fade_time=1000\nsplash.width=200\nsplash.height=200\n");
  WriteRed("data/images/splash.tga");
  ASSERT_TRUE(vkLoadSplash("data/images/splash.tga"));
  EXPECT_TRUE(vkIsSplashShowing());
  EXPECT_EQ(vkGetSplashTime(), 3000);
  RTestHost::Advance(5000); // the time starts at the first painted frame
  EXPECT_GT(PaintAndReadCentre(), 240);
  EXPECT_EQ(vkGetSplashLastAlpha(), 255);
  RTestHost::Advance(2000);
  EXPECT_GT(PaintAndReadCentre(), 240);
  EXPECT_EQ(vkGetSplashLastAlpha(), 255);
  RTestHost::Advance(500);
  int half = PaintAndReadCentre();
  EXPECT_EQ(vkGetSplashLastAlpha(), 128);
  EXPECT_GT(half, 100);
  EXPECT_LT(half, 160);
  RTestHost::Advance(500); // 3000: the last frame, alpha 0
  EXPECT_LT(PaintAndReadCentre(), 10);
  // Exactly display plus fade still counts as showing although nothing is visible any more; the
  // splash goes only once the time is past that sum.
  EXPECT_TRUE(vkIsSplashShowing());
  RTestHost::Advance(1); // 3001: freed
  EXPECT_EQ(PaintAndReadCentre(), 0);
  EXPECT_FALSE(vkIsSplashShowing());
  EXPECT_EQ(vkGetSplashTime(), 3000); // the times stay
}

TEST_F(SplashTest, NoPathOrAMissingPicture) {
  StartWith("");
  RProblems problems;
  EXPECT_FALSE(vkLoadSplash(nullptr));
  EXPECT_FALSE(vkLoadSplash(""));
  // A null or empty path means no splash is wanted, so it fails without a logged problem; only a
  // named picture that can't be read is reported.
  EXPECT_EQ(problems.count(), 0u);
  EXPECT_FALSE(vkLoadSplash("data/images/nothing.tga"));
  EXPECT_TRUE(problems.contains("Can't load splash image (data/images/nothing.tga)"))
      << problems.all();
  EXPECT_FALSE(vkIsSplashShowing());
}

TEST_F(SplashTest, TimedValueRisesAfterItsDelay) {
  StartWith("");
  RTimedValue v(7);
  EXPECT_TRUE(v.IsDone());
  EXPECT_EQ(v.GetValue(), 7);
  // A rise to 100 lasting 1000 after a delay of 500. At time 1000 half the rise is over, (1000 -
  // 500) / 1000 * 100 = 50.
  v.Start(100, 1000, 500);
  EXPECT_FALSE(v.IsDone());
  struct Step {
    int advance, value;
    bool done;
  } steps[] = {{499, 0, false}, {501, 50, false}, {500, 100, false}, {1, 100, true}};
  // Each advance adds to the ones before, so the checks fall at 499, 1000, 1500 and 1501. The full
  // value is reached at 1500, but the ramp is done only once the time is past its end.
  for (const Step &s : steps) {
    RTestHost::Advance(s.advance);
    EXPECT_EQ(v.GetValue(), s.value);
    EXPECT_EQ(v.IsDone(), s.done);
  }
}

TEST_F(SplashTest, LoadingIndicatorTurnsAndShowsOnlyWhileBusy) {
  StartWith("loading.indicator_pos=0 0 100 100\n");
  EXPECT_EQ(RLoadingIndicator::GetBusyAngle(0), 0);
  EXPECT_EQ(RLoadingIndicator::GetBusyAngle(1000), 180);
  // A turn takes 2000 and moves in steps of 45 degrees: 1900 would be 342 degrees, which drops to
  // 7 * 45 = 315.
  EXPECT_EQ(RLoadingIndicator::GetBusyAngle(1900), 315);
  EXPECT_EQ(RLoadingIndicator::GetBusyAngle(2000), 0);

  RLoadingIndicator indicator;
  EXPECT_EQ(indicator.rect[2], 100);
  QShell *shell = app->GetShell();
  const int w = shell->GetWidth(), h = shell->GetHeight();
  // Paints the indicator in the given state on a cleared frame and returns the brightness of one
  // pixel. The channels are summed so that any colour but black counts as shown.
  auto corner = [&](int state) {
    indicator.state = state;
    shell->GetCanvas()->Set2D();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    indicator.Paint();
    glFinish();
    uint8_t p[4] = {};
    // Inside the top-left 100 x 100 virtual units.
    glReadPixels(w * 50 / 800, h - h * 50 / 600, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] + p[1] + p[2];
  };
  EXPECT_EQ(corner(RLoadingIndicator::STATE_NONE), 0);
  EXPECT_EQ(corner(RLoadingIndicator::STATE_READY), 0);
  EXPECT_GT(corner(RLoadingIndicator::STATE_BUSY), 0);
}

TEST_F(SplashTest, LoadingIndicatorWithoutItsKeyHasNoSize) {
  StartWith("");
  RLoadingIndicator indicator;
  // Without the key all four numbers of the rectangle are 0, rather than some default place on the
  // screen.
  for (int v : indicator.rect) EXPECT_EQ(v, 0);
}

} // namespace
