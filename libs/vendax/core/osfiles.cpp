/*
 * File helpers that pass each name through QNativePath before the system sees it. Those that read,
 * copy or test a file first ask regularFile, which keeps folders out and never waits on a pipe.
 * Writers count the result of fclose as part of success, because buffered data may fail only then.
 * Folder creation tries the plain mkdir first and climbs to the parent only when a part of the
 * path is missing.
 */
#include "vendax/core/osfiles.h"

#include "vendax/core/osutil.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Looks at a name the way an open for reading would, without blocking on
// a pipe and without counting a folder as a file.
bool regularFile(const char *name, struct stat *st) {
  if (!name || !*name) return false;
  int fd = open(QNativePath(name), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Asks the open descriptor, not the name, so the answer describes the very file that was opened.
  bool ok = fstat(fd, st) == 0 && !S_ISDIR(st->st_mode);
  close(fd);
  return ok;
}

} // namespace

bool QWriteFile(const char *name, const void *data, int n) {
  if (!name || !*name) return false;
  FILE *f = fopen(QNativePath(name), "wb");
  if (!f) return false;
  // With n <= 0 data is not touched, and an empty file is the result.
  bool ok = n <= 0 || fwrite(data, 1, size_t(n), f) == size_t(n);
  // A full disk shows up only when the buffer is flushed.
  if (fclose(f) != 0) ok = false;
  return ok;
}

bool QReadFile(const char *name, void *buffer, int n) {
  struct stat st;
  if (!regularFile(name, &st)) return false;
  FILE *f = fopen(QNativePath(name), "rb");
  if (!f) return false;
  // A short file is a success: 10 bytes for n = 100, or none from an empty file, still give true,
  // and the count is not passed back.
  bool ok = n <= 0 || fread(buffer, 1, size_t(n), f) > 0 || !ferror(f);
  fclose(f);
  return ok;
}

bool QFileExists(const char *name) {
  struct stat st;
  return regularFile(name, &st);
}

long QFileSize(const char *name) {
  struct stat st;
  return regularFile(name, &st) ? long(st.st_size) : -1;
}

bool QCopyFile(const char *source, const char *target) {
  struct stat from, to;
  if (!regularFile(source, &from) || !target || !*target) return false;
  // Opening the target for writing would empty a source that is the same file.
  if (stat(QNativePath(target), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    return false;
  FILE *in = fopen(QNativePath(source), "rb");
  if (!in) return false;
  FILE *out = fopen(QNativePath(target), "wb");
  if (!out) {
    fclose(in);
    return false;
  }
  bool ok = true;
  char block[1024];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), in)) > 0) {
    if (fwrite(block, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  // fread gives 0 both at the end and on an error; only ferror tells them apart. After a failed
  // copy the partial target stays on disk.
  if (ferror(in)) ok = false;
  fclose(in);
  if (fclose(out) != 0) ok = false;
  return ok;
}

bool QRemoveFile(const char *name) { return name && unlink(QNativePath(name)) == 0; }

bool QRemoveDir(const char *name) { return name && rmdir(QNativePath(name)) == 0; }

bool QMkDir(const char *name) {
  if (!name || !*name) return false;
  if (mkdir(QNativePath(name), 0777) == 0) return true;
  // EEXIST is also set when a plain file has the name, which must not count as success.
  return errno == EEXIST && QDirExists(name);
}

bool QCreateDirs(const char *path) {
  if (!path || !*path) return false;
  if (mkdir(QNativePath(path), 0777) == 0) return true;
  if (errno == EEXIST) return QDirExists(path);
  if (errno != ENOENT) return false;
  // For "a/b/c" with nothing there, the parents tried are "a/b/" and then "a/"; the folders are
  // made on the way back, outermost first. Each parent is shorter than its path, so the recursion
  // ends.
  std::string parent(path);
  while (!parent.empty() && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
  size_t cut = parent.find_last_of("/\\");
  if (cut == std::string::npos) return false;
  parent.resize(cut + 1);
  // The root (or a lone separator) always exists; reaching it means the
  // failure lies elsewhere.
  if (parent == "/" || parent == "\\" || parent.size() >= strlen(path)) return false;
  if (!QCreateDirs(parent.c_str())) return false;
  // Another process may have made the folder in the meantime, which is fine.
  return mkdir(QNativePath(path), 0777) == 0 || (errno == EEXIST && QDirExists(path));
}

bool QDirExists(const char *path) {
  if (!path || !*path) return false;
  struct stat st;
  if (stat(QNativePath(path), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}

std::string QFileNameAnyCase(const char *name) {
  const std::string given = name ? name : "";
  if (given.empty() || QFileExists(given.c_str())) return given;
  const size_t slash = given.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : given.substr(0, slash);
  const std::string file = slash == std::string::npos ? given : given.substr(slash + 1);
  DIR *dir = opendir(QNativePath(folder.c_str()));
  if (!dir) return given;
  std::string best;
  while (const dirent *e = readdir(dir)) {
    // Only the last part of the name is compared without case; the folder is taken as given.
    if (strcasecmp(e->d_name, file.c_str()) != 0) continue;
    const std::string path = slash == std::string::npos ? e->d_name : folder + "/" + e->d_name;
    // readdir has no fixed order, so the smallest path is kept to make the choice repeatable:
    // "A.txt" beats "a.txt".
    if ((best.empty() || path < best) && QFileExists(path.c_str())) best = path;
  }
  closedir(dir);
  return best.empty() ? given : best;
}
