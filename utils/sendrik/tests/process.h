// Runs the built program as a child process in a folder of the test's,
// collecting its standard output and error.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ptest {

// The constructor starts the child and the destructor kills it if it still runs. pid_ goes back to
// -1 once the child has been reaped, so Kill can't signal an id that the system may have given to
// another process. out and err grow only while WaitFor, Wait or Kill is draining the pipes.
class Process {
public:
  Process(const std::string &folder, const std::vector<std::string> &args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      // The folder is entered before execv, so a relative program path would be looked up from
      // there.
      if (chdir(folder.c_str()) != 0) _exit(126);
      std::vector<char *> argv;
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // Without this, drain would block on a child that is alive but silent, since it reads until
    // read returns nothing more.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  ~Process() {
    Kill();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // Collects output until the predicate holds or the time runs out.
  template <typename F> bool WaitFor(F done, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      // Wakes on output or after 20 ms, so the time limit is looked at even when the child says
      // nothing.
      poll(p, 2, 20);
      drain();
    }
    return true;
  }
  bool WaitForOutput(const std::string &part, int ms = 10000) {
    return WaitFor([&] { return out.find(part) != std::string::npos; }, ms);
  }
  bool WaitForError(const std::string &part, int ms = 10000) {
    return WaitFor([&] { return err.find(part) != std::string::npos; }, ms);
  }
  // Exit status, or -1 when the process was still running after ms.
  int Wait(int ms = 10000) {
    int status = 0;
    // Draining in each round also keeps a full pipe from blocking the child and so holding up its
    // exit. An ms below 10 gives no round at all and returns -1.
    for (int i = 0; i < ms / 10; i++) {
      drain();
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // Fetches what the child wrote between the last drain and its end.
        drain();
        // Death by a signal shows as 128 plus its number, so SIGKILL gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    drain();
  }

  std::string out, err;

private:
  void drain() {
    char buf[4096];
    ssize_t n;
    while ((n = read(out_, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    while ((n = read(err_, buf, sizeof buf)) > 0) err.append(buf, size_t(n));
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

} // namespace ptest
