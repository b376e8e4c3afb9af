// The moltix program itself, started as a process.
#include "platform/wx/wxboxscreen.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A file named on the command line that can't be opened ends the program
// at once, with its reason on standard error and nobody asked.
TEST(MoltixProgram, FileWithoutACurveEndsTheStart) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("engine.crv"), "engine\n{\n  idle=800\n}\n");
  for (const char *name : {"engine.crv", "missing.crv"}) {
    std::string out;
    int code =
        vtest::RunCommand("cd '" + dir.path() + "' && HOME='" + dir.path() +
                              "' VELKOR_HEADLESS=1 timeout 60 " VELKOR_PROGRAM " " + name + " 2>&1",
                          &out);
    EXPECT_NE(code, 0) << out;
    EXPECT_NE(code, 124) << "still running: " << out; // timeout's code
    EXPECT_NE(out.find("Moltix starting\n"), std::string::npos) << out;
    EXPECT_TRUE(out.find("Sorry, could not open this file.") != std::string::npos ||
                out.find("doesn't exist") != std::string::npos)
        << out;
    EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
  }
}

// With somebody at the display, the same failure shows its box on the
// screen (its text drawn on its face), which Return typed there answers.
TEST(MoltixProgram, TheBoxShowsOnTheDisplayAndTakesRealKeys) {
  std::string found;
  if (!getenv("DISPLAY") || vtest::RunCommand("command -v xdotool && command -v import", &found))
    GTEST_SKIP() << "needs the test display, xdotool and import";
  vtest::TempDir dir;
  const ScreenBoxRun run =
      AnswerScreenBoxes(dir.path(), "timeout 60 " VELKOR_PROGRAM " nosuch.crv", "Error", 1);
  ASSERT_EQ(run.boxes.size(), 1u) << run.output;
  EXPECT_GT(run.boxes[0].width, 150) << run.output;
  EXPECT_GT(run.boxes[0].dark, 0.002) << "its text";
  EXPECT_GT(run.boxes[0].light, 0.5) << "its face";
  EXPECT_GT(run.status, 0) << "ended after the answer, as a failed start: " << run.output;
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
}

} // namespace
