/*
 * Lists a folder through opendir and readdir and describes entries with stat. Open already fetches
 * the first entry into current_, so a folder that yields none fails there; the first ReadFile
 * hands that entry over and later calls fetch their own, with started_ telling the two cases
 * apart.
 */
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
    : handle_(nullptr), current_{}, path_(nullptr), started_(false) {
  Open(dirPath);
}

QDirectory::~QDirectory() {
  qfree(path_);
  close();
}

void QDirectory::close() {
  // Clearing the handle lets Open and the destructor both call this without closing the folder
  // twice.
  if (handle_) closedir(handle_);
  handle_ = nullptr;
}

bool QDirectory::Open(const char *dirPath) {
  close();
  memset(current_, 0, sizeof(current_));
  qfree(path_);
  path_ = qstrdup(dirPath ? dirPath : "");
  started_ = false;
  handle_ = dirPath ? opendir(dirPath) : nullptr;
  if (!handle_) return false;
  // Like a search that hands over its first entry when it starts.
  struct dirent *e = readdir(handle_);
  if (!e) {
    close();
    return false;
  }
  qstrncpy(current_, NAME_SIZE, e->d_name);
  return true;
}

bool QDirectory::IsOpen() const { return handle_ != nullptr; }

bool QDirectory::ReadFile(char *name, QFileInfo *info) {
  if (!handle_) return false;
  if (!started_) {
    started_ = true;
  } else {
    struct dirent *e = readdir(handle_);
    if (!e) return false;
    qstrncpy(current_, NAME_SIZE, e->d_name);
  }
  qstrncpy(name, NAME_SIZE, current_);
  if (info) {
    char full[INFO_PATH_SIZE];
    int n = snprintf(full, sizeof(full), "%s/%s", path_, current_);
    // A cut path would describe some other file.
    if (n < 0 || n >= INFO_PATH_SIZE)
      memset(info, 0, sizeof(*info));
    else
      GetFileInfo(full, info);
  }
  // The entry counts as read even when its information could not be had; info is then all zero.
  return true;
}

bool QDirectory::GetFileInfo(const char *filePath, QFileInfo *info) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder is reported as a folder and a dangling link
  // fails.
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
