#include "vendax/core/replacefile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most a temporary's name adds to the file's: two dots, a pid, '-', a
// serial and ".tmp".
constexpr size_t TAIL_MAX = 2 + 10 + 1 + 10 + 4;

// FNV-1a: a short stand-in, the same in every process, for names too long
// to repeat in full.
uint64_t NameHash(const std::string &s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The folder (with its '/', or empty) and how every temporary of target
// starts.
void TempParts(const std::string &target, std::string &dir, std::string &prefix) {
  size_t slash = target.rfind('/');
  dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = target.substr(dir.size());
  if (base.size() + TAIL_MAX > NAME_MAX) {
    char hash[24];
    snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(NameHash(base)));
    base = base.substr(0, NAME_MAX - TAIL_MAX - 17) + hash;
  }
  prefix = "." + base + ".";
}

// "<pid>-<n>.tmp" and nothing more, so that one file's prefix never takes in
// the temporaries of a file whose name merely starts the same way.
bool IsTempTail(const char *s) {
  auto digits = [&s] {
    const char *from = s;
    while (*s >= '0' && *s <= '9') s++;
    return s > from;
  };
  if (!digits() || *s != '-') return false;
  s++;
  return digits() && strcmp(s, ".tmp") == 0;
}

void RemoveLeftovers(const std::string &dir, const std::string &prefix) {
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (const dirent *e = readdir(d)) {
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    if (!IsTempTail(e->d_name + prefix.size())) continue;
    std::string path = dir + e->d_name;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Getting the lock means its writer is gone; the name must still be the
    // file we locked.
    struct stat held, now;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
      unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

} // namespace

QReplaceFile::QReplaceFile(const char *path) : target_(path ? path : "") {
  struct stat st;
  if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char *real = realpath(target_.c_str(), nullptr)) {
      target_ = real;
      free(real);
    }
  }
  if (stat(target_.c_str(), &st) == 0) {
    exists_ = true;
    regular_ = S_ISREG(st.st_mode);
    mode_ = st.st_mode;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
}

QReplaceFile::~QReplaceFile() { Discard(); }

int QReplaceFile::Open() {
  static std::atomic<unsigned> serial;
  Discard();
  if (target_.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::string dir, prefix;
  TempParts(target_, dir, prefix);
  RemoveLeftovers(dir, prefix);
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name =
        dir + prefix + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A cleaner can take the file between its creation and our lock; then
    // it is gone or going, and we start over. A folder without locks keeps
    // the file unlocked, and cleaners there remove nothing.
    struct stat st;
    bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (taken || fstat(fd, &st) != 0 || st.st_nlink == 0) {
      close(fd);
      continue;
    }
    if (exists_ && fchmod(fd, mode_ & 07777) != 0) {
      int err = errno;
      unlink(name.c_str());
      close(fd);
      errno = err;
      return -1;
    }
    fd_ = fd;
    temp_ = name;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool QReplaceFile::Commit() {
  if (fd_ < 0) return false;
  // Renamed while still locked, so no cleaner ever sees it unheld.
  bool ok = fsync(fd_) == 0 && rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) unlink(temp_.c_str());
  close(fd_); // the bytes are on disk already: nothing left to report
  fd_ = -1;
  return ok;
}

void QReplaceFile::Discard() {
  if (fd_ < 0) return;
  unlink(temp_.c_str());
  close(fd_);
  fd_ = -1;
}

namespace {

bool WriteAll(int fd, const char *p, size_t left) {
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

bool WriteInPlace(const char *target, const char *data, size_t n) {
  int fd = open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, n);
  return close(fd) == 0 && ok;
}

} // namespace

bool QReplaceFileContents(const char *path, const void *data, size_t n) {
  const char *bytes = static_cast<const char *>(data);
  QReplaceFile file(path);
  if (file.InPlace()) return WriteInPlace(file.FileName(), bytes, n);
  int fd = file.Open();
  return fd >= 0 && WriteAll(fd, bytes, n) && file.Commit();
}
