// Replacing a file so that a crash or a kill at any moment leaves either the
// old file or the complete new one: the new bytes go to a temporary file in
// the same folder, which is renamed over the file once they are all on disk.
//
// The temporary is named ".<file name>.<pid>-<n>.tmp" and stays locked (flock)
// while its writer lives. A writer that was killed leaves it unlocked, which
// tells the next replacement of the same file that it may remove it; another
// file's temporaries and a live writer's are never touched.
#pragma once

#include <string>
#include <sys/types.h>

class QReplaceFile {
public:
  // Follows a symbolic link to the file it names. Nothing is created yet.
  explicit QReplaceFile(const char *path);
  ~QReplaceFile(); // discards an uncommitted temporary
  QReplaceFile(const QReplaceFile &) = delete;
  QReplaceFile &operator=(const QReplaceFile &) = delete;

  // The file exists and is not a regular file (a device, a pipe): it can't
  // be replaced, only written to directly.
  bool InPlace() const { return exists_ && !regular_; }
  bool Exists() const { return exists_; }
  dev_t Device() const { return dev_; } // of the file when it exists
  ino_t Inode() const { return ino_; }

  // Removes the temporaries that killed writers of this file left, then
  // creates a new one with the file's permissions (when it exists), opened
  // for reading and writing. The descriptor stays ours; -1 with errno set
  // when it can't be made.
  int Open();
  const char *TempName() const { return temp_.c_str(); }
  const char *FileName() const { return target_.c_str(); }

  // Puts the temporary's bytes on disk and renames it over the file; on
  // failure the temporary is removed and the file stays as it was.
  bool Commit();
  void Discard();

private:
  std::string target_, temp_;
  int fd_ = -1;
  bool exists_ = false, regular_ = false;
  mode_t mode_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// The whole replacement of a file by n bytes (a device or pipe gets them
// directly); false when any step failed, the old file then kept.
bool QReplaceFileContents(const char *path, const void *data, size_t n);
