// The editor's tests run with the window layer's test seam on: a script
// that only names a transcript, so that dialogs take the answers a test
// queues (PTestQueueAnswer) and the transcript tells which were asked. They
// draw on an X display of the process's own: some type real keys into the
// program and read its boxes off the screen.
#include "vendax/core/tests/privatedisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char **argv) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "velkor-pandeltest-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data()) ? pattern : std::string();
  const std::string script = dir + "/script.txt", transcript = dir + "/transcript.txt";
  if (FILE *f = fopen(script.c_str(), "w")) {
    fprintf(f, "output %s\n", transcript.c_str());
    fclose(f);
  }
  setenv("VELKOR_TEST_SCRIPT", script.c_str(), 1);
  setenv("PANDEL_TEST_TRANSCRIPT", transcript.c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  vtest::UsePrivateDisplayForTheRun();
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result;
}
