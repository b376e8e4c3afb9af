// An X display of this process's own, when Xvfb is there. On a display
// shared with tests running beside it, their windows coming and going under
// the pointer send this process's windows motion, enter and focus events,
// typed keys go to whichever window has the focus, and a picture read from
// the screen shows whatever window lies on top. The server ends with the
// process.
//
//   [[maybe_unused]] auto *const display = vtest::UsePrivateDisplayForTheRun();
#pragma once

#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace vtest {

// Starts Xvfb on a display number it picks and points DISPLAY at it; leaves
// DISPLAY as it was when Xvfb is missing or does not start.
inline void UsePrivateDisplay() {
  std::string out;
  if (RunCommand("command -v Xvfb", &out) != 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    // Without -noreset the server resets each time its last client leaves
    // and drops every connection still being set up: a program opening the
    // display just as a short client (xdotool, import) ends finds none.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
}

// The display for every test of the run, started before the first one.
inline ::testing::Environment *UsePrivateDisplayForTheRun() {
  class PrivateDisplay : public ::testing::Environment {
  public:
    void SetUp() override { UsePrivateDisplay(); }
  };
  return ::testing::AddGlobalTestEnvironment(new PrivateDisplay);
}

} // namespace vtest
