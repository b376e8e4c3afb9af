#include "vendax/core/osfiles.h"

#include "vendax/core/osutil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool QWriteFile(const char *name, const void *data, int n) {
  FILE *f = fopen(QNativePath(name), "wb");
  if (!f) return false;
  bool ok = n <= 0 || fwrite(data, 1, size_t(n), f) == size_t(n);
  // A full disk shows up only when the buffer is flushed.
  if (fclose(f) != 0) ok = false;
  return ok;
}

bool QReadFile(const char *name, void *buffer, int n) {
  FILE *f = fopen(QNativePath(name), "rb");
  if (!f) return false;
  if (n > 0) fread(buffer, 1, size_t(n), f);
  fclose(f);
  return true;
}

bool QFileExists(const char *name) {
  if (!name || !*name) return false;
  FILE *f = fopen(QNativePath(name), "rb");
  if (!f) return false;
  // A folder opens for reading on Linux; it is not a file.
  struct stat st;
  bool isFile = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
  fclose(f);
  return isFile;
}

long QFileSize(const char *name) {
  if (!name || !*name) return -1;
  FILE *f = fopen(QNativePath(name), "rb");
  if (!f) return -1;
  struct stat st;
  long size = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode) ? long(st.st_size) : -1;
  fclose(f);
  return size;
}

bool QCopyFile(const char *source, const char *target) {
  if (!QFileExists(source)) return false;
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
  return errno == EEXIST && QDirExists(name);
}

bool QCreateDirs(const char *path) {
  if (!path || !*path) return false;
  if (mkdir(QNativePath(path), 0777) == 0) return true;
  if (errno == EEXIST) return QDirExists(path);
  if (errno != ENOENT) return false;
  std::string parent(path);
  while (!parent.empty() && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
  size_t cut = parent.find_last_of("/\\");
  if (cut == std::string::npos) return false;
  parent.resize(cut + 1);
  // The root (or a lone separator) always exists; reaching it means the
  // failure lies elsewhere.
  if (parent == "/" || parent == "\\" || parent.size() >= strlen(path)) return false;
  if (!QCreateDirs(parent.c_str())) return false;
  return mkdir(QNativePath(path), 0777) == 0 || (errno == EEXIST && QDirExists(path));
}

bool QDirExists(const char *path) {
  if (!path || !*path) return false;
  struct stat st;
  if (stat(QNativePath(path), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}
