// The path and machine helpers of osutil.h that work on qstring.
#include "vendax/core/osutil.h"

#include "vendax/core/qstring.h"

#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <string>
#include <unistd.h>

// The text alone is worked on, the disk is not asked. With "..", "/usr/lib" gives "/usr", "/usr"
// gives "/" and "usr" gives an empty path.
void QPathCombine(const char *dir, const char *sub, qstring &out) {
  std::string path = dir ? dir : "";
  if (sub && strcmp(sub, "..") == 0) {
    size_t cut = path.size() > 1 ? path.rfind('/') : std::string::npos;
    if (cut != std::string::npos && cut >= 1)
      path.resize(cut);
    else if (!path.empty() && path[0] == '/')
      path.resize(1);
    else
      path.clear();
  } else {
    if (path != "/") path += '/';
    if (sub) path += sub;
  }
  out = path.c_str();
}

void QGetCurrentDir(qstring &out) {
  // getcwd allocates the buffer itself here, so it goes back through free, not the counting qfree.
  char *cwd = getcwd(nullptr, 0);
  out = cwd ? cwd : "";
  free(cwd);
}

int QSetCurrentDir(const qstring &dir) {
  return chdir(QNativePath(dir.GetCString())) == 0 ? 0 : -1;
}

void QGetHostName(qstring &out) {
  char name[1025] = {};
  // The last byte stays zero, so even a cut name is terminated.
  if (gethostname(name, sizeof(name) - 1) != 0) name[0] = 0;
  out = name;
}
