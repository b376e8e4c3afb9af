/*
 * Looks a file name up in an ordered list of folders and takes the first that holds it. Both
 * FindFile forms try each folder through tryFolder and fall back to the name as given.
 */
#include "vendax/core/searchpath.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qstring.h"

#include <cstdio>

namespace {

constexpr int PATH_SIZE = 1024;

// "folder/name" into buf when it fits and names an existing file.
bool tryFolder(char *buf, const char *folder, const char *name) {
  // snprintf returns the length the whole path needs, so 1024 or more means it was cut, and a cut
  // path must not be looked up.
  int n = snprintf(buf, PATH_SIZE, "%s/%s", folder, name);
  return n >= 0 && n < PATH_SIZE && QFileExists(buf);
}

} // namespace

QPath::QPath() : paths_{}, count_(0) {}

QPath::~QPath() { Clear(); }

bool QPath::Add(const char *folder) {
  if (count_ >= MAX_PATHS) {
    qwarn("QPath:Add(); maximum (%d) reached", MAX_PATHS);
    return false;
  }
  char *copy = qstrdup(folder ? folder : "");
  if (!copy) return false;
  paths_[count_++] = copy;
  return true;
}

void QPath::Clear() {
  for (int i = 0; i < count_; i++) {
    qfree(paths_[i]);
    paths_[i] = nullptr;
  }
  count_ = 0;
}

const char *QPath::GetPath(int i) {
  if (i < 0 || i >= count_) {
    qwarn("QPath:GetPath(%d) out of range", i);
    return nullptr;
  }
  return paths_[i];
}

const char *QPath::FindFile(const char *name) {
  static char buf[PATH_SIZE];
  if (!name) return name;
  for (int i = 0; i < count_; i++) {
    if (tryFolder(buf, paths_[i], name)) return buf;
  }
  return name;
}

// Uses a local buffer, so a path returned earlier by the other form stays intact.
bool QPath::FindFile(const char *name, qstring &out) {
  char buf[PATH_SIZE];
  for (int i = 0; name && i < count_; i++) {
    if (tryFolder(buf, paths_[i], name)) {
      out = buf;
      return true;
    }
  }
  out = name;
  return false;
}
