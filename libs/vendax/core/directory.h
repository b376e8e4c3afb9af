// QDirectory: the entries of one folder, one name at a time, in the order
// the system gives them ("." and ".." included), optionally with each
// entry's size, kind and times.
#pragma once

#include "vendax/core/qobject.h"

#include <cstdint>
#include <dirent.h>

// What QDirectory::ReadFile and GetFileInfo fill in (32 bytes).
struct QFileInfo {
  int32_t size;     // bytes
  int32_t isDir;    // 1 for a folder
  uint8_t spare[8]; // left as they were
  int64_t mtime;    // modification, seconds since 1970
  int64_t ctime;    // creation (status change here), seconds since 1970
};
static_assert(sizeof(QFileInfo) == 32, "QFileInfo is 32 bytes");

class QDirectory : public QObject {
public:
  enum { NAME_SIZE = 260 }; // room for an entry name with its terminator

  explicit QDirectory(const char *path);
  ~QDirectory() override;
  const char *ClassName() const override { return "QDirectory"; }

  bool Open(const char *path); // false when the folder can't be listed
  bool IsOpen() const;
  // Copies the next entry's name into name (NAME_SIZE bytes) and, when info
  // is given, its information; false after the last entry.
  bool ReadFile(char *name, QFileInfo *info = nullptr);
  // Fills info from the file at path; zeroes it and gives false on failure.
  static bool GetFileInfo(const char *path, QFileInfo *info);

private:
  void close();

  DIR *handle_;
  char current_[NAME_SIZE]; // the entry found but not yet returned
  char *path_;
  bool started_;
};
