// Every process of this test binary draws on an X display of its own when
// Xvfb is there. On a display shared with tests running beside it, their
// windows coming and going under the pointer send this process's windows
// motion, enter and focus events, and typed keys go to whichever window has
// the focus. The server ends with the process.
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void UsePrivateDisplay() {
  std::string out;
  if (vtest::RunCommand("command -v Xvfb", &out) != 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", static_cast<char *>(nullptr));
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

class PrivateDisplay : public ::testing::Environment {
public:
  void SetUp() override { UsePrivateDisplay(); }
};

[[maybe_unused]] ::testing::Environment *const privateDisplay =
    ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

} // namespace
