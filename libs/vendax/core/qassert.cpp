/*
 * Reports a failed assertion, then looks for the source file and prints the line concerned.
 * QShowSourceLine takes the first path that opens, going through FOLDERS in order below
 * sourceRoot.
 */
#include "vendax/core/qassert.h"

#include "vendax/core/log.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct SourceFolder {
  const char *path;
  const char *letter;
};
const SourceFolder FOLDERS[] = {
    {"libs/vendax", "Q"}, {"libs/kzm", "D"},   {"libs/ulmo", "N"},
    {"libs/vaska", "P"},  {"libs/world", "W"},
};

// The tree this library was built from.
std::string sourceRoot() {
#ifdef VELKOR_SOURCE_ROOT
  return VELKOR_SOURCE_ROOT;
#else
  std::string self = __FILE__;
  // "/src/libs/vendax/core/qassert.cpp" gives "/src"; a path without that part falls back to the
  // current folder.
  size_t at = self.rfind("/libs/vendax/core/");
  return at == std::string::npos ? std::string(".") : self.substr(0, at);
#endif
}

} // namespace

void QAssertFailed(const char *file, int line) {
  qerr("Assertion failed in '%s', line %d", file, line);
  QShowSourceLine(file, line);
}

void QShowSourceLine(const char *file, int line) {
  if (!file) return;
  // Stays empty when the file opens under the name given, so the output then begins with "> ".
  const char *letter = "";
  FILE *f = fopen(file, "r");
  for (size_t i = 0; !f && i < sizeof FOLDERS / sizeof FOLDERS[0]; i++) {
    std::string path = sourceRoot() + "/" + FOLDERS[i].path + "/" + file;
    f = fopen(path.c_str(), "r");
    letter = FOLDERS[i].letter;
  }
  if (!f) return;
  char buf[256];
  for (int n = 1; fgets(buf, 255, f); n++) {
    if (n == line) {
      qmsg("%s> %s", letter, buf);
      break;
    }
  }
  fclose(f);
}
