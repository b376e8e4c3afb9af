// The info text through the running engine: it stays for stats.info_time of
// real time and is gone in the first frame after, where it is placed, what
// the frame shows of it, and a missing font ending the program.
#include "engine/testing/rscreentest.h"

#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "vendax/app/qfont.h"

namespace {

using screentest::H;
using screentest::ScreenTest;
using screentest::W;

class InfoPaintTest : public ScreenTest {
protected:
  // Reads the pointer anew on each call, so it still holds after a test has torn the host down and
  // started it again.
  RInfoPaint *Info() { return m_->infoText; }
  // An empty text is answered with a literal "", so the checks don't hang on what GetCString gives
  // for it.
  std::string Text() { return Info()->GetText().IsEmpty() ? "" : Info()->GetText().GetCString(); }
  int Now() { return RCTX->time->GetRealTime(); }
};

// Advancing the clock alone removes nothing: the expiry is decided inside Paint, so every check of
// the text follows a paint. The limit is inclusive, 3000 ms after the set time still shows and
// 3001 does not.
TEST_F(InfoPaintTest, AMessageStaysForTheDisplayTimeAndGoesInTheFirstFrameAfter) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Info(), nullptr);
  EXPECT_EQ(Info()->GetDisplayTime(), 3000);
  RCTX->SetInfoText("Physics error occurred - resetting"); // the hook reaches it
  const int set = Now();
  EXPECT_EQ(Info()->GetSetTime(), set);
  RTestHost::Advance(3000);
  ASSERT_EQ(Now(), set + 3000);
  Info()->Paint();
  EXPECT_EQ(Text(), "Physics error occurred - resetting")
      << "still drawn at set time + display time";
  RTestHost::Advance(1);
  Info()->Paint();
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Info()->GetSetTime(), set + 3001) << "the set time becomes the frame's";
}

TEST_F(InfoPaintTest, ANewTextRestartsTheTimeAndTheConfiguredTimeHolds) {
  ASSERT_TRUE(Start("stats.info_time=500\n"));
  EXPECT_EQ(Info()->GetDisplayTime(), 500);
  Info()->SetText("one");
  RTestHost::Advance(400);
  // With "one" set at 0 and "two" at 400, the paint at 800 finds a text 400 ms old, under the 500
  // allowed. Counted from "one" it would already be gone. At 901 its age is 501 and it goes.
  Info()->SetText("two");
  RTestHost::Advance(400);
  Info()->Paint();
  EXPECT_EQ(Text(), "two") << "800 ms after the first text, 400 after the second";
  RTestHost::Advance(101);
  Info()->Paint();
  EXPECT_EQ(Text(), "");
  Info()->SetText("three");
  // Clearing takes effect at once, with no paint in between.
  Info()->ClearText();
  EXPECT_EQ(Text(), "");
  Info()->SetText("");
  EXPECT_EQ(Text(), "") << "an empty text clears";
}

TEST_F(InfoPaintTest, PositionFromTheSettings) {
  // A y of 0 in the setting leaves the default 130, while 300 is taken; x is used as given.
  struct Case {
    const char *settings;
    int x, y;
  } cases[] = {
      {"", 0, 130},
      {"stats.info_pos=100 0 0 0\n", 100, 130},
      {"stats.info_pos=20 300 5 5\n", 20, 300},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    // The settings go in at Start, so each case needs a fresh host. The first pass drops the one
    // the fixture made, and the last one is left for the fixture's own TearDown.
    TearDown();
    SetUp();
    ASSERT_TRUE(Start(c.settings));
    EXPECT_EQ(Info()->GetPosition().x, c.x);
    EXPECT_EQ(Info()->GetPosition().y, c.y);
  }
}

TEST_F(InfoPaintTest, TheFrameShowsTheCentredTextUntilItExpires) {
  ASSERT_TRUE(Start());
  const char *text = "Race starts now";
  Info()->SetText(text);
  ClearBlack();
  Info()->Paint();
  // Centred on x 400, its top at y 130 (one pixel a virtual unit).
  const int width = int(Info()->GetFont()->GetWidth(text));
  const int height = int(Info()->GetFont()->GetHeight()) + 4;
  // Guards the counts below: with a width near 0 the strip read would hardly cover any text.
  ASSERT_GT(width, 20);
  const int left = 400 - width / 2;
  EXPECT_GT(Count(Read(left, 130, width + 3, height), &IsWhite), 20);
  EXPECT_EQ(Count(Read(0, 0, left - 2, H), &IsWhite), 0) << "nothing left of the centred text";
  EXPECT_EQ(Count(Read(0, 0, W, 125), &IsWhite), 0) << "nothing above its top";
  RTestHost::Advance(3001);
  // Paint draws over what the frame holds, so without clearing, the earlier text would still be
  // counted.
  ClearBlack();
  Info()->Paint();
  EXPECT_EQ(Count(Read(0, 0, W, H), &IsWhite), 0);
}

TEST_F(InfoPaintTest, TheLoadingScreenShowsTheMessageAtY270) {
  ASSERT_TRUE(Start());
  Info()->SetText("Waiting for clients");
  ClearBlack();
  Info()->PaintLoadingScreen(0);
  const int width = int(Info()->GetFont()->GetWidth("Waiting for clients"));
  const int height = int(Info()->GetFont()->GetHeight()) + 4;
  // The loading picture lies under it; the text is white over it.
  EXPECT_GT(Count(Read(400 - width / 2, 270, width + 3, height), &IsWhite), 20);
}

TEST_F(InfoPaintTest, AMissingFontEndsTheProgram) {
  // The threadsafe style runs the test binary again for the child instead of only forking, so the
  // child goes through SetUp itself. The engine starts and exits there, and this process's host is
  // never started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        host_->WriteSettings("stats.font=nosuchfont\n");
        host_->Start();
      },
      testing::ExitedWithCode(1), "RInfoPaint\\(\\); can't open font \\(data/fonts/nosuchfont\\)");
}

} // namespace
