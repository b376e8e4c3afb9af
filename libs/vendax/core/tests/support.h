// Helpers shared by the tests of every library: message capture through the
// output hooks, a temporary working folder, whole files, shell commands and
// child processes.
#pragma once

#include "vendax/core/log.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The sanitizers' hooks on every heap allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *))
    __attribute__((weak));

namespace vtest {

// Has hook called on every heap allocation of the process from now on (for
// good: it can't be taken back); false where no sanitizer offers it.
inline bool CanWatchAllocations() { return __sanitizer_install_malloc_and_free_hooks != nullptr; }
inline bool WatchAllocations(void (*hook)(const volatile void *block, size_t size)) {
  return __sanitizer_install_malloc_and_free_hooks &&
         __sanitizer_install_malloc_and_free_hooks(hook, [](const volatile void *) {}) != 0;
}

// Collects the texts of qerr, qwarn, qmsg and qlogmsg while it lives, from
// any thread (read them once the others are done).
class MessageCapture {
public:
  MessageCapture() {
    std::lock_guard<std::mutex> lock(Mutex());
    Texts().clear();
    oldErr_ = qerr_set_output(&Store);
    oldWarn_ = qwarn_set_output(&Store);
    oldMsg_ = qmsg_set_output(&Store);
    oldLogmsg_ = qlogmsg_set_output(&Store);
  }
  ~MessageCapture() {
    qerr_set_output(oldErr_);
    qwarn_set_output(oldWarn_);
    qmsg_set_output(oldMsg_);
    qlogmsg_set_output(oldLogmsg_);
  }
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;

  const std::vector<std::string> &texts() const { return Texts(); }
  size_t count() const { return Texts().size(); }
  void clear() { Texts().clear(); }
  // All texts joined, for substring checks.
  std::string all() const {
    std::lock_guard<std::mutex> lock(Mutex());
    std::string s;
    for (auto &t : Texts()) s += t;
    return s;
  }
  bool contains(const std::string &part) const { return all().find(part) != std::string::npos; }

private:
  static std::vector<std::string> &Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static std::mutex &Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static void Store(const char *text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Texts().push_back(text);
  }
  QOutputFunc oldErr_, oldWarn_, oldMsg_, oldLogmsg_;
};

// A fresh folder under the system's temporary folder, removed with its
// contents at the end. With enter=true it is also the working folder
// while it lives.
class TempDir {
public:
  explicit TempDir(bool enter = false) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    if (enter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!old_.empty()) std::filesystem::current_path(old_, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
  std::filesystem::path old_;
};

// A UDP port on 127.0.0.1 nobody holds now, for settings that would
// otherwise take a fixed one; 0 when none could be had.
inline int FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

inline std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs cmd through the shell and appends its standard output to out; the
// exit status, -1 when it could not run or did not exit by itself.
inline int RunCommand(const std::string &cmd, std::string *out) {
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a built program (args[0]) as a child process in folder, collecting
// its standard output and error; killed at the end if still running.
class Process {
public:
  Process(const std::string &folder, const std::vector<std::string> &args) {
    int out[2], err[2];
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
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
    if (pid_ <= 0) return -1; // never started: don't reap someone else's child
    for (int i = 0; i < ms / 10; i++) {
      drain();
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        drain();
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

} // namespace vtest
