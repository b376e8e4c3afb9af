/*
 * Walks one folder and brings its scripts into a group, compiled files directly and sources
 * through Compile first. With sources enabled, a compiled file beside its source is passed over,
 * so the order of the directory's entries does not matter. A failed script does not stop the walk.
 */
#include "engine/manager/rscriptfolder.h"

#include "engine/core/rcontext.h"
#include "vendax/core/directory.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"

#include <cstring>
#include <string>

namespace {

// The path with its extension (the last 4 characters) replaced.
std::string WithExtension(const std::string &path, const char *extension) {
  // The path must end in a 4-character extension, which the callers check with EndsWith first:
  // "a/b.rsx" becomes "a/b.rcx".
  return path.substr(0, path.size() - 4) + extension;
}

bool EndsWith(const std::string &s, const char *tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void LoadCompiled(RScriptSource *scripts, const std::string &path, const char *name, int group,
                  RCar *owner) {
  if (!scripts->Load(group, path.c_str(), owner)) qwarn("Failed to load script '%s'.", name);
}

} // namespace

void RLoadScriptFolder(RScriptSource *scripts, const char *folder, int group, RCar *owner,
                       bool loadRsx, bool showCompileErrors) {
  QDirectory dir(folder);
  // A folder that can't be opened counts as one without scripts and gives no warning.
  if (!dir.IsOpen()) return;
  char name[QDirectory::NAME_SIZE];
  while (dir.ReadFile(name)) {
    std::string path = std::string(folder) + "/" + name;
    if (strstr(name, ".rcx")) {
      // The source is compiled instead (below).
      if (loadRsx && EndsWith(path, ".rcx") && QFileExists(WithExtension(path, ".rsx").c_str()))
        continue;
      LoadCompiled(scripts, path, name, group, owner);
    } else if (loadRsx && strstr(name, ".rsx")) {
      std::string compiled = EndsWith(path, ".rsx") ? WithExtension(path, ".rcx") : path + ".rcx";
      if (scripts->Compile(path.c_str(), compiled.c_str())) {
        LoadCompiled(scripts, compiled, name, group, owner);
        continue;
      }
      const char *error = scripts->GetErrorText();
      if (showCompileErrors && error && *error) RCTX->ConsolePrint("%s", error);
      qwarn("Failed to compile script '%s'.", name);
    }
  }
}
