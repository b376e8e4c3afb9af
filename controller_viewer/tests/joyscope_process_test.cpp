// The joyscope program itself, started as a process.
#include "platform/wx/wxboxscreen.h"
#include "vendax/core/tests/support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Returns -1 when SDL's joystick subsystem can't start, so callers can tell that failure from a
// plain 0. The subsystem is closed again before the count is returned.
int AttachedControllers() {
  // Has to be set before SDL starts: it keeps SDL from installing its own SIGINT and SIGTERM
  // handlers in the test process.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
  const int attached = SDL_NumJoysticks();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  return attached;
}

TEST(JoyScopeProgram, WithoutControllersShowsBothMessagesAndEnds) {
  const int attached = AttachedControllers();
  ASSERT_GE(attached, 0) << SDL_GetError();
  if (attached > 0) GTEST_SKIP() << "a real controller is attached";

  std::string out;
  // Folding stderr into stdout lets the searches below see both streams. A hung program is ended
  // by timeout after 60 seconds with code 124, which fails the check for 1.
  int code = vtest::RunCommand("VELKOR_HEADLESS=1 timeout 60 " VELKOR_PROGRAM " 2>&1", &out);
  EXPECT_EQ(code, 1) << out;
  size_t notFound = out.find("Error: Controller not found or no controllers found at all\n");
  size_t initFailed = out.find("Error: Error Initializing DirectInput\n");
  ASSERT_NE(notFound, std::string::npos) << out;
  ASSERT_NE(initFailed, std::string::npos) << out;
  // Both positions lie in the same text, so the smaller one was printed first: the missing
  // controller is reported before the failed start.
  EXPECT_LT(notFound, initFailed);
  EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

// With somebody at the display, both boxes show on the screen in turn (their
// text drawn on their face) and Return typed there answers each.
TEST(JoyScopeProgram, BothBoxesShowOnTheDisplayAndTakeRealKeys) {
  std::string found;
  // RunCommand gives nonzero if either tool is missing, and the test is then skipped instead of
  // failing.
  if (!getenv("DISPLAY") || vtest::RunCommand("command -v xdotool && command -v import", &found))
    GTEST_SKIP() << "needs the test display, xdotool and import";
  const int attached = AttachedControllers();
  ASSERT_GE(attached, 0) << SDL_GetError();
  if (attached > 0) GTEST_SKIP() << "a real controller is attached";
  vtest::TempDir dir;
  const ScreenBoxRun run = AnswerScreenBoxes(dir.path(), "timeout 60 " VELKOR_PROGRAM, "Error", 2);
  ASSERT_EQ(run.boxes.size(), 2u) << run.output;
  for (const ScreenBox &b : run.boxes) {
    EXPECT_GT(b.width, 150) << run.output;
    EXPECT_GT(b.dark, 0.002) << "its text";
    EXPECT_GT(b.light, 0.5) << "its face";
  }
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
}

} // namespace
