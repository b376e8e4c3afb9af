// Opening the controls file and its fall-back. The fall-back's name may hold
// %NAME% references to the environment; what they expand to must stay inside
// the data folders or the home folder, so an environment cannot point the
// controls at any file of the machine.
#include "engine/controls/rcontrollerengine.h"

#include "engine/core/vkfiles.h"
#include "engine/core/vkreport.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const CONTROLS_DIR = "data/controls";

std::string RealPath(const char *path) {
  char buf[PATH_MAX];
  return realpath(path, buf) ? std::string(buf) : std::string();
}

bool IsInside(const std::string &path, const char *folder) {
  if (!folder || !*folder) return false;
  std::string root = RealPath(folder);
  if (root.empty()) return false;
  if (root.back() != '/') root += '/';
  return path.compare(0, root.size(), root) == 0;
}

// The existing file's real path lies under the working folder, $VELKOR or $HOME.
bool IsAllowed(const char *path) {
  std::string real = RealPath(path);
  if (real.empty()) return false;
  return IsInside(real, ".") || IsInside(real, getenv("VELKOR")) || IsInside(real, getenv("HOME"));
}

// The fall-back's path with its environment references expanded; "" when
// there is none to use.
std::string FallbackPath(const char *name) {
  qstring expanded(name);
  expanded.Convertenv();
  std::string path;
  if (strchr(name, '%') && expanded.GetCString()[0] == '/') {
    path = expanded.GetCString();
  } else {
    qstring found(vkFindDataFile(name, CONTROLS_DIR));
    found.Convertenv();
    path = found.GetCString();
  }
  if (path.empty() || !QFileExists(path.c_str())) return "";
  if (!IsAllowed(path.c_str())) {
    vkWarning("Controls: fall-back '%s' lies outside the data and home folders; not used", path.c_str());
    return "";
  }
  return path;
}

} // namespace

QInfo *RControllerEngine::OpenControlsFile() {
  qstring name;
  RCTX->info->GetString("ini.controls", name, "default.ini");
  QInfo *info = new QInfo(vkFindDataFile(name.GetCString(), CONTROLS_DIR));
  qstring fallback;
  RCTX->info->GetString("ini.controls_fallback", fallback, "");
  if (!fallback.IsEmpty()) {
    std::string path = FallbackPath(fallback.GetCString());
    if (!path.empty()) {
      info->SetFallback(new QInfo(path.c_str()));
      qlogmsg("Controls: fall back to '%s'", path.c_str());
    }
  }
  return info;
}
