// An output file written whole or not at all: the bytes go to a temporary
// beside it that replaces the file only once all of them are written, so a
// failure or a crash midway keeps the old file. Writes are buffered; big
// blocks go straight through. Numbers are written in the "C" format whatever
// the program's locale.
#pragma once

#include "vendax/core/log.h"
#include "vendax/core/replacefile.h"

#include <string>

class PWholeFile {
public:
  explicit PWholeFile(const char *path) : replace_(path) {}
  ~PWholeFile();
  PWholeFile(const PWholeFile &) = delete;
  PWholeFile &operator=(const PWholeFile &) = delete;

  bool Open(); // false when the file can't be made
  void Write(const void *data, size_t n);
  void Text(const char *s);
  void Print(const char *fmt, ...) QPRINTF(2, 3); // texts and integers only
  void Float(double v);                           // as "%f"
  // False when any write failed or the file couldn't take the new bytes;
  // the old file is then as it was.
  bool Commit();

private:
  void Flush();
  void Raw(const char *p, size_t n);

  QReplaceFile replace_;
  int fd_ = -1;
  bool ownFd_ = false; // a device or pipe written in place
  bool ok_ = true;
  std::string buf_;
};
