// Kills a writing child process at a spread of moments and sorts what each
// kill left on disk: the old state, the complete new one, or neither.
#pragma once

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vtest {

enum KillResult { KILL_LEFT_OLD, KILL_LEFT_NEW, KILL_LEFT_BROKEN };

// The temporaries ".<name>.<pid>-<n>.tmp" of files that the process is
// replacing in folder.
inline std::vector<std::string> TemporariesOf(const std::string &folder, pid_t pid) {
  char mark[32];
  snprintf(mark, sizeof mark, ".%d-", int(pid));
  std::vector<std::string> names;
  for (auto &e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name[0] == '.' && name.find(mark) != std::string::npos && e.path().extension() == ".tmp")
      names.push_back(name);
  }
  return names;
}

inline bool WritesTemporary(const std::string &folder, pid_t pid) {
  return !TemporariesOf(folder, pid).empty();
}

struct KillTable {
  int kills = 0, leftOld = 0, leftNew = 0;
  double writeMs = 0; // a write left to finish
  std::string broken; // one line per kill that left neither state
};

// reset() puts the old state back; write() runs in a child process and
// returns its exit status; started(pid) tells that the child's write has
// begun (its start-up is no part of it); check() sorts what is on disk and may
// say why. Writes left to finish time it from its beginning; then
// n writes are killed with SIGKILL after delays from their beginning spread
// evenly from 0 to 1.2 times that.
inline KillTable RunKillTable(int n, const std::function<void()> &reset,
                              const std::function<int()> &write,
                              const std::function<bool(pid_t)> &started,
                              const std::function<KillResult(std::string *)> &check) {
  using Clock = std::chrono::steady_clock;
  // Starts the child and waits for its write to begin; false when it
  // ended first (then status holds how).
  auto start = [&](pid_t &pid, int &status) {
    pid = fork();
    if (pid == 0) _exit(write());
    if (pid < 0) return false;
    while (!started(pid)) {
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
      usleep(200);
    }
    return true;
  };
  KillTable t;
  std::string why;
  pid_t pid;
  int status = -1;
  // The middle of three writes left to finish, against a machine that is
  // busy now and then.
  double times[3] = {};
  for (double &ms : times) {
    reset();
    if (start(pid, status)) {
      auto began = Clock::now();
      waitpid(pid, &status, 0);
      ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    }
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        check(&why) != KILL_LEFT_NEW) {
      t.broken = "a write left to finish did not complete: " + why + "\n";
      return t;
    }
  }
  std::sort(times, times + 3);
  t.writeMs = times[1];
  for (int i = 0; i < n; i++) {
    reset();
    double delay = t.writeMs * 1.2 * i / (n > 1 ? n - 1 : 1);
    if (start(pid, status)) {
      usleep(useconds_t(delay * 1000));
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    } else if (pid < 0) {
      break;
    }
    t.kills++;
    why.clear();
    switch (check(&why)) {
      case KILL_LEFT_OLD:
        t.leftOld++;
        break;
      case KILL_LEFT_NEW:
        t.leftNew++;
        break;
      default:
        t.broken += "killed after " + std::to_string(int(delay)) + " ms: " + why + "\n";
        break;
    }
  }
  return t;
}

// The table for writers of the file at path, which holds before at the start
// of each; a write begins when its temporary appears beside the file. Every
// kill must leave the old or the new state, and some must land before the
// write ended.
inline void ExpectKillsLeaveOldOrNew(int n, const std::string &path, const std::string &before,
                                     const std::function<int()> &write,
                                     const std::function<KillResult(std::string *)> &check) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  MessageCapture quiet; // reading a broken file would complain
  KillTable t = RunKillTable(
      n, [&] { WriteFileBytes(path, before); }, write,
      [&](pid_t pid) { return WritesTemporary(folder, pid); }, check);
  EXPECT_EQ(t.broken, "");
  EXPECT_EQ(t.kills, n);
  EXPECT_GT(t.leftOld, 0) << "no kill landed before the write ended";
  testing::Test::RecordProperty("write_ms", int(t.writeMs));
  testing::Test::RecordProperty("left_old", t.leftOld);
  testing::Test::RecordProperty("left_new", t.leftNew);
}

} // namespace vtest
