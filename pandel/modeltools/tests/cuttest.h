// What the cutters' tests share: a private working folder, the fixtures of
// tests/data, the files a folder holds, and a progress that records and can
// cancel.
#pragma once

#include "pandel/modeltools/mtprogress.h"

#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace mtest {

inline std::string Fixture(const std::string &name) {
  return vtest::ReadFileBytes(std::string(VELKOR_TEST_DIR) + "/data/" + name);
}

// The names of a folder's files; empty when it does not exist.
inline std::set<std::string> FilesIn(const std::string &folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(folder, ec))
    names.insert(e.path().filename().string());
  return names;
}

// Every file under a folder, paths relative to it.
inline std::set<std::string> TreeOf(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
    names.insert(std::filesystem::relative(e.path(), folder).string());
  return names;
}

inline std::string WithoutCR(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// The lines of a text that contain a word.
inline std::vector<std::string> LinesWith(const std::string &text, const std::string &word) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find(word) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class RecordingProgress : public MtProgress {
public:
  // cancelAfter: the polls answered before the one that reports Cancel
  // (-1: never).
  explicit RecordingProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  void SetText(const char *text) override { texts.push_back(text); }
  void SetProgress(int current, int total) override { steps.push_back({current, total}); }
  bool Poll() override { return cancelAfter_ < 0 || ++polls <= cancelAfter_; }

  std::vector<std::string> texts;
  std::vector<std::pair<int, int>> steps;
  int polls = 0;

private:
  int cancelAfter_;
};

} // namespace mtest
