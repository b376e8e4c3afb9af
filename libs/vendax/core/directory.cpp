#include "vendax/core/directory.h"

#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
constexpr int INFO_PATH_SIZE = 300;
}

QDirectory::QDirectory(const char *dirPath)
    : handle(nullptr), current{}, path(nullptr), started(false) {
  Open(dirPath);
}

QDirectory::~QDirectory() {
  qfree(path);
  close();
}

void QDirectory::close() {
  if (handle) closedir(handle);
  handle = nullptr;
}

bool QDirectory::Open(const char *dirPath) {
  close();
  memset(current, 0, sizeof(current));
  qfree(path);
  path = qstrdup(dirPath ? dirPath : "");
  started = false;
  handle = dirPath ? opendir(dirPath) : nullptr;
  if (!handle) return false;
  // Like a search that hands over its first entry when it starts.
  struct dirent *e = readdir(handle);
  if (!e) {
    close();
    return false;
  }
  qstrncpy(current, NAME_SIZE, e->d_name);
  return true;
}

bool QDirectory::IsOpen() const { return handle != nullptr; }

bool QDirectory::ReadFile(char *name, QFileInfo *info) {
  if (!handle) return false;
  if (!started) {
    started = true;
  } else {
    struct dirent *e = readdir(handle);
    if (!e) return false;
    qstrncpy(current, NAME_SIZE, e->d_name);
  }
  qstrncpy(name, NAME_SIZE, current);
  if (info) {
    char full[INFO_PATH_SIZE];
    int n = snprintf(full, sizeof(full), "%s/%s", path, current);
    // A cut path would describe some other file.
    if (n < 0 || n >= INFO_PATH_SIZE)
      memset(info, 0, sizeof(*info));
    else
      GetFileInfo(full, info);
  }
  return true;
}

bool QDirectory::GetFileInfo(const char *filePath, QFileInfo *info) {
  struct stat st;
  if (!filePath || stat(filePath, &st) != 0) {
    memset(info, 0, sizeof(*info));
    return false;
  }
  info->size = int32_t(st.st_size);
  info->isDir = S_ISDIR(st.st_mode) ? 1 : 0;
  info->mtime = int64_t(st.st_mtime);
  info->ctime = int64_t(st.st_ctime);
  return true;
}
