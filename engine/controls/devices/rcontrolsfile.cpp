// Opening and rewriting the controls file, and its fall-back. The
// fall-back's name may hold
// %NAME% references to the environment; what they expand to must stay inside
// the data folders or the home folder, so an environment cannot point the
// controls at any file of the machine.
#include "engine/controls/devices/rcontrollerengine.h"

#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontroller.h"
#include "engine/controls/devices/rcontrolnames.h"
#include "engine/controls/devices/rjoystickcontroller.h"
#include "engine/core/vkfiles.h"
#include "engine/core/vkreport.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/app/qdxjoy.h"
#include "vendax/core/qstring.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const CONTROLS_DIR = "data/controls";

// Resolves symbolic links and ".." to an absolute path; empty when the file doesn't exist or can't
// be resolved.
std::string RealPath(const char *path) {
  char buf[PATH_MAX];
  return realpath(path, buf) ? std::string(buf) : std::string();
}

bool IsInside(const std::string &path, const char *folder) {
  // An environment variable that is unset or empty allows nothing.
  if (!folder || !*folder) return false;
  std::string root = RealPath(folder);
  if (root.empty()) return false;
  // The closing slash keeps a sibling folder from matching: with root "/data/velkor/", the path
  // "/data/velkor2/a.ini" is outside.
  if (root.back() != '/') root += '/';
  return path.compare(0, root.size(), root) == 0;
}

// The existing file's real path lies under the working folder, $VELKOR or $HOME.
bool IsAllowed(const char *path) {
  // Links are resolved before the comparison, so a link inside an allowed folder that leads out of
  // it is judged by its target.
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
  // Used as it stands only when the name holds a % and expands to an absolute path. Any other name
  // goes through the data-file search, whose result is expanded as well.
  if (strchr(name, '%') && expanded.GetCString()[0] == '/') {
    path = expanded.GetCString();
  } else {
    qstring found(vkFindDataFile(name, CONTROLS_DIR));
    found.Convertenv();
    path = found.GetCString();
  }
  // A missing fall-back is passed over silently; only an existing file in the wrong place earns
  // the warning below.
  if (path.empty() || !QFileExists(path.c_str())) return "";
  if (!IsAllowed(path.c_str())) {
    vkWarning("Controls: fall-back '%s' lies outside the data and home folders; not used",
              path.c_str());
    return "";
  }
  return path;
}

constexpr const char *DEFAULT_CONTROLS = "default.ini";

} // namespace

bool RControllerEngine::ControlsFileExists(const char *name) {
  // Null and empty names are refused before the search.
  return name && *name && QFileExists(vkFindDataFile(name, CONTROLS_DIR));
}

QInfo *RControllerEngine::OpenControlsFile() {
  qstring name;
  RCTX->info->GetString("ini.controls", name, DEFAULT_CONTROLS);
  // The default given to GetString covers an absent key; this covers one that is present but
  // empty.
  if (name.IsEmpty()) name = DEFAULT_CONTROLS; // the keyboard drives without a device
  QInfo *info = new QInfo(vkFindDataFile(name.GetCString(), CONTROLS_DIR));
  qstring fallback;
  RCTX->info->GetString("ini.controls_fallback", fallback, "");
  if (!fallback.IsEmpty()) {
    std::string path = FallbackPath(fallback.GetCString());
    // An empty path means the fall-back is missing or refused; the controls file then stands
    // alone.
    if (!path.empty()) {
      info->SetFallback(new QInfo(path.c_str()));
      qlogmsg("Controls: fall back to '%s'", path.c_str());
    }
  }
  return info;
}

// The layout written assumes the controllers were loaded as mouse, keyboard,
// then game controllers.
bool RControllerEngine::SaveControls() {
  QInfo *info = OpenControlsFile();
  // The old trees are removed and the file written and reopened, so keys of controllers or
  // controls no longer loaded don't survive among the new ones.
  info->Delete("global");
  info->Delete("controllers");
  info->Write();
  delete info;
  info = OpenControlsFile();

  info->SetInt("global.free_shifting", (flags_ & FREE_SHIFTING) ? 1 : 0);
  if (flags_ & GEARBOX_C2) info->SetInt("global.gearbox_c2", 1);
  info->SetInt("controllers.mouse.enable", 1);
  info->SetInt("controllers.keyboard.enable", 1);
  for (int i = 0; i < count_; i++) {
    RController *c = controllers_[i];
    // The names follow the position in the list: i = 2 becomes "joystick0" and i = 3 "joystick1",
    // matching the index written below.
    std::string name = i == 0 ? "mouse" : i == 1 ? "keyboard" : "joystick" + std::to_string(i - 2);
    auto key = [&](const char *k) { return "controllers." + name + "." + k; };
    info->SetInt(key("enable").c_str(), 1);
    info->SetFloat(key("lock").c_str(), c->GetLock());
    // Mouse and keyboard need no more than enable and lock. The type-name test also makes the cast
    // below valid, as only a joystick controller may be treated as one.
    if (i <= 1 || strcmp(c->GetTypeName(), "joystick") != 0) continue;
    auto *joy = static_cast<RJoystickController *>(c);
    QDXJoy *device = joy->GetDevice();
    info->SetInt(key("index").c_str(), i - 2);
    // A joystick without a device still gets its entry, with an empty name, no extensions and
    // force feedback off.
    info->SetString(key("name").c_str(), device ? device->GetName() : "");
    info->SetInt(key("extensions").c_str(), device ? device->GetExtensions() : 0);
    if (!device || !device->HasForceFeedback()) {
      info->SetInt(key("force_feedback").c_str(), 0);
      continue;
    }
    static const struct {
      const char *key;
      int value;
    } FIXED[] = {{"force_feedback", 1}, {"kerb_magnitude_factor", 1}, {"kerb_period_factor", 1},
                 {"max_torque", 20},    {"max_force", 10000},         {"deadzone", 0},
                 {"latency", 0}};
    // These keys get the same values whatever was loaded; the friction, damping and inertia below
    // come from the controller.
    for (const auto &f : FIXED) info->SetInt(key(f.key).c_str(), f.value);
    info->SetInt(key("friction").c_str(), joy->GetFriction());
    info->SetInt(key("stick_friction").c_str(), joy->GetStickFriction());
    info->SetInt(key("damping").c_str(), joy->GetDamping());
    info->SetInt(key("inertia").c_str(), joy->GetInertia());
  }
  bool ok = true;
  // Stops at the first control that can't be saved, and the final write is then skipped.
  for (int slot = 0; slot < RControlValues::SLOTS && ok; slot++) {
    RControl *c = controls_[slot];
    if (!c) continue;
    // Builds the key from owner and slot name, such as "controllers.keyboard.throttle".
    std::string path =
        std::string("controllers.") + c->GetOwner()->GetName() + "." + vkGetControlName(slot);
    ok = c->Save(info, path.c_str());
  }
  if (ok) ok = info->Write();
  delete info;
  return ok;
}
