// A test script that can't be read or parsed ends the program at its first
// use, with status 2 and the line that was wrong.
#include "platform/window/ptestscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(PTestScriptDeathTest, ABadScriptEndsTheProgramWithItsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *line, *reason;
  } cases[] = {
      {"at 3 key Hyper", ":1: unknown key 'Hyper'"},
      {"at 3 key Shift+", "unknown key ''"},
      {"at three key F1", "expected a frame"},
      {"at -1 key F1", "frames count from 0"},
      {"at 2 down Shift+Q", "down and up take one key"},
      {"at 2 click 10", "expected y"},
      {"at 2 click 10 20 sideways", "unknown button 'sideways'"},
      {"at 2 jump", "unknown action 'jump'"},
      {"answer maybe", "answer ok, answer no or answer cancel"},
      {"answer cancel please", "No and Cancel take no text"},
      {"answer no thanks", "No and Cancel take no text"},
      {"frameclock 0", "a frame takes at least 1 ms"},
      {"output", "expected a file"},
      {"fly away", "unknown line 'fly'"},
  };
  // One file for this run: the death tests' children, started again from
  // the top, find its name in the environment they inherit.
  if (!getenv("PTESTSCRIPT_TEST_FILE")) {
    const auto name = "velkor-ptestscript-" + std::to_string(getpid()) + ".txt";
    setenv("PTESTSCRIPT_TEST_FILE", (std::filesystem::temp_directory_path() / name).c_str(), 1);
  }
  const std::string path = getenv("PTESTSCRIPT_TEST_FILE");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(path) << c.line << "\n";
    setenv("VELKOR_TEST_SCRIPT", path.c_str(), 1);
    EXPECT_EXIT(PTestScriptOn(), testing::ExitedWithCode(2), c.reason);
    unsetenv("VELKOR_TEST_SCRIPT");
  }
  setenv("VELKOR_TEST_SCRIPT", "/nonexistent/velkor-script.txt", 1);
  EXPECT_EXIT(PTestScriptOn(), testing::ExitedWithCode(2), "can't be read");
  unsetenv("VELKOR_TEST_SCRIPT");
  std::remove(path.c_str());
}

} // namespace
