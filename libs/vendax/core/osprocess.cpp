#include "vendax/core/osprocess.h"

#include "vendax/core/log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <atomic>
#include <string>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Parameters become separate arguments: blanks separate, double quotes
// group (and are dropped). Nothing else is special.
std::vector<std::string> splitParams(const char *params) {
  std::vector<std::string> args;
  if (!params) return args;
  std::string cur;
  bool inArg = false, quoted = false;
  for (const char *p = params; *p; p++) {
    if (*p == '"') {
      quoted = !quoted;
      inArg = true;
    } else if (!quoted && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
      if (inArg) args.push_back(cur);
      cur.clear();
      inArg = false;
    } else {
      cur += *p;
      inArg = true;
    }
  }
  if (inArg) args.push_back(cur);
  return args;
}

// Starts the program found on PATH with the arguments; the child is reaped
// in the background so that it never lingers as a zombie. Returns false
// with errno when it could not be started.
bool spawn(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

int pidfdOpen(int pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

// The file name of the process's executable, empty when unknown (another
// user's process, a kernel thread, a zombie).
std::string exeName(int pid) {
  char link[64], target[4096];
  snprintf(link, sizeof(link), "/proc/%d/exe", pid);
  ssize_t n = readlink(link, target, sizeof(target) - 1);
  if (n <= 0) return {};
  std::string path(target, size_t(n));
  static const char DELETED[] = " (deleted)";
  if (path.size() > strlen(DELETED) && path.ends_with(DELETED))
    path.resize(path.size() - strlen(DELETED));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Real user id of the process, or -1.
long processUid(int pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/status", pid);
  FILE *f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long uid = -1;
  while (fgets(line, sizeof(line), f))
    if (sscanf(line, "Uid: %ld", &uid) == 1) break;
  fclose(f);
  return uid;
}

bool matches(int pid, const char *name) {
  if (processUid(pid) != long(getuid())) return false;
  std::string exe = exeName(pid);
  return !exe.empty() && strcasecmp(exe.c_str(), name) == 0;
}

// Calls visit(pid) for every matching process until it returns false.
template <typename F> void scan(const char *name, F visit) {
  if (!name || !*name) return;
  DIR *dir = opendir("/proc");
  if (!dir) return;
  while (dirent *e = readdir(dir)) {
    char *end;
    long pid = strtol(e->d_name, &end, 10);
    if (*end || pid <= 0) continue;
    if (matches(int(pid), name) && !visit(int(pid))) break;
  }
  closedir(dir);
}

// Waits up to ms for the process behind the handle to end.
bool waitEnd(int handle, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       until - std::chrono::steady_clock::now())
                       .count());
    pollfd p = {handle, POLLIN, 0};
    int rc = poll(&p, 1, left > 0 ? left : 0);
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

bool sendSignal(int handle, int sig) {
  return syscall(SYS_pidfd_send_signal, handle, sig, nullptr, 0) == 0;
}

} // namespace

bool QRun(const char *file, const char *params, int /*flags*/) {
  if (!file || !*file) {
    qerr("QRun: can't execute process (%s)", file ? file : "");
    return false;
  }
  std::vector<std::string> args = splitParams(params);
  args.insert(args.begin(), file);
  if (!spawn(args)) {
    qerr("QRun: can't execute process (%s)", file);
    return false;
  }
  return true;
}

namespace {

std::atomic<QShellOpenHook> shellOpenHook{nullptr};

bool ShellOpen(const char *fileOrURL) {
  if (!fileOrURL || !*fileOrURL) return false;
  if (QShellOpenHook hook = shellOpenHook.load()) return hook(fileOrURL);
  return spawn({"xdg-open", fileOrURL});
}

} // namespace

QShellOpenHook QSetShellOpenHook(QShellOpenHook hook) { return shellOpenHook.exchange(hook); }

void QNotePad(const char *file) {
  if (!ShellOpen(file)) qwarn("QNotePad: can't open %s", file ? file : "");
}

void QOpen(const char *fileOrURL) {
  if (!ShellOpen(fileOrURL)) qwarn("QOpen: can't open %s", fileOrURL ? fileOrURL : "");
}

int QProcessList::Find(const char *name, int *pid) {
  int handle = -1;
  scan(name, [&](int p) {
    int fd = pidfdOpen(p);
    if (fd < 0) return true;
    // The id may have been reused between the scan and the open.
    if (!matches(p, name)) {
      close(fd);
      return true;
    }
    handle = fd;
    if (pid) *pid = p;
    return false;
  });
  return handle;
}

int QProcessList::Count(const char *name) {
  int n = 0;
  scan(name, [&](int) {
    n++;
    return true;
  });
  return n;
}

bool QProcessList::Close(const char *name) {
  int pid;
  int handle = Find(name, &pid);
  if (handle < 0) return false;
  sendSignal(handle, SIGTERM);
  bool ok = waitEnd(handle, 5000);
  if (!ok) {
    ok = sendSignal(handle, SIGKILL);
    // A killed process is gone a moment later; don't let the caller see it.
    if (ok) waitEnd(handle, 1000);
  }
  CloseHandle(handle);
  return ok;
}

void QProcessList::CloseHandle(int handle) {
  if (handle >= 0) close(handle);
}

bool QIsProcessRunning(const char *name) {
  QProcessList list;
  int handle = list.Find(name, nullptr);
  QProcessList::CloseHandle(handle);
  return handle >= 0;
}

int QCountProcesses(const char *name) {
  QProcessList list;
  return list.Count(name);
}

bool QCloseProcess(const char *name) {
  QProcessList list;
  return list.Close(name);
}
