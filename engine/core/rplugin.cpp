/*
 * Opens shared libraries with dlopen, checks their version and passes engine calls on to the
 * functions they export. Load resolves just Version and Init; the derived classes find their own
 * entry points in LookupFunctions, which has to follow a Load, and IsOK then tells whether the
 * result is usable. Exports are kept as raw pointers into the library, so they are valid only
 * while it stays open. The flags tie Restart to Stop, and a version refusal to the physics
 * plug-in's IsOK.
 */
#include "engine/core/rplugin.h"

#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "vendax/core/log.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

// Null and empty names fail. With '/' and '.' excluded, a name can't leave its folder or bring its
// own extension: "../x" fails at its first character.
bool IsPluginName(const char *name) {
  if (!name || !*name) return false;
  for (const char *p = name; *p; p++) {
    char c = *p;
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

} // namespace

bool vkPluginPath(const char *folder, const char *name, const char *extension, char *out,
                  int size) {
  if (!IsPluginName(name)) {
    qerr("RPlugin: refused plugin name '%s'; only letters, digits and '_' are allowed",
         name ? name : "(null)");
    return false;
  }
  int n = snprintf(out, size_t(size), "%s/%s.%s", folder, name, extension);
  // snprintf returns the full length without the terminator, so n equal to size is already a
  // truncation: "p/a.so" gives 6 and needs a buffer of 7. After a failure out may hold a cut path.
  if (n < 0 || n >= size) {
    qerr("RPlugin: plugin path for '%s' too long", name);
    return false;
  }
  return true;
}

// ---- RPlugin ------------------------------------------------------------------

RPlugin::RPlugin(const char *name) { SetName(name); }

RPlugin::~RPlugin() { Unload(); }

bool RPlugin::Load(const char *path) {
  Unload();
  // RTLD_NOW makes unresolved functions fail here rather than at a first call in mid-run;
  // RTLD_LOCAL keeps one plug-in's exports from resolving symbols of libraries loaded later.
  library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    qwarn("RPlugin: can't open '%s'", path);
    return false;
  }
  auto version = reinterpret_cast<VersionFunc>(GetFunction("Version"));
  if (!version) {
    qwarn("RPlugin [%s]: no version function in plugin", GetName());
    return false;
  }
  int v = version();
  // 99 is refused and 100 passes. The library stays open after a refusal, so IsLoaded alone
  // doesn't mean it was accepted. Init runs only past this check.
  if (v < RPLUGIN_MIN_VERSION) {
    qwarn("RPlugin [%s]: plugin version (%d) older than required (%d)", GetName(), v,
          int(RPLUGIN_MIN_VERSION));
    flags_ |= TOO_OLD;
    return false;
  }
  initFunction_ = reinterpret_cast<InitFunc>(GetFunction("Init"));
  if (initFunction_)
    initFunction_();
  else
    qwarn("RPlugin [%s]: no Init() function in plugin", GetName());
  return true;
}

bool RPlugin::LoadNamed(const char *folder, const char *name) {
  char path[1024];
  if (!vkPluginPath(folder, name, "so", path, sizeof path)) return false;
  return Load(path);
}

void *RPlugin::GetFunction(const char *name) { return library_ ? dlsym(library_, name) : nullptr; }

bool RPlugin::IsType(const char *type) {
  auto f = reinterpret_cast<TypeFunc>(GetFunction("Type"));
  if (!f) return false;
  const char *t = f();
  return t && type && strcmp(t, type) == 0;
}

void RPlugin::Unload() {
  if (library_) dlclose(library_);
  library_ = nullptr;
  initFunction_ = nullptr;
}

// ---- RMotionPlugin ----------------------------------------------------------------

RMotionPlugin::RMotionPlugin(const char *name) : RPlugin(name) {}

bool RMotionPlugin::LookupFunctions() {
  if (!library_) return false;
  executeFunction_ = reinterpret_cast<ExecuteFunc>(GetFunction("Execute"));
  if (!executeFunction_) {
    qwarn("RMotionPlugin: no Execute() function found");
    return false;
  }
  return true;
}

bool RMotionPlugin::IsOK() { return library_ && executeFunction_; }

void *RMotionPlugin::Execute(RMotionRecordHead *record) {
  int t = RCTX->time ? RCTX->time->GetSimTime() : 0;
  // Negative while time advances: from 1000 to 1016 it gives -16. The subtraction must come before
  // time_ is overwritten.
  timeStep_ = time_ - t;
  time_ = t;
  record->plugin = this;
  if (executeFunction_) return executeFunction_(record);
  return record;
}

// ---- RPhysicsPlugin ---------------------------------------------------------------

RPhysicsPlugin::RPhysicsPlugin(const char *path) : RPlugin(path) {
  // The path doubles as the plug-in's name. Load's result isn't kept here, so the caller has to
  // ask IsOK.
  Load(path);
  LookupFunctions();
}

RPhysicsPlugin::~RPhysicsPlugin() {
  // Stop calls into the library, so it must come before Unload closes it. The base destructor's
  // second Unload then finds a null handle and does nothing.
  Stop();
  Unload();
}

bool RPhysicsPlugin::LookupFunctions() {
  if (!library_) return false;
  stepFunction_ = reinterpret_cast<StepFunc>(GetFunction("Step"));
  // Step is the one export required; the others may stay null, and their wrappers test for that
  // before calling.
  if (!stepFunction_) stepFunction_ = reinterpret_cast<StepFunc>(GetFunction("_Step"));
  if (!stepFunction_) {
    qwarn("RPhysicsPlugin(%s): no Step() function found (fatal - plugin refused)", GetName());
    return false;
  }
  stopFunction_ = reinterpret_cast<VoidFunc>(GetFunction("Stop"));
  if (!stopFunction_) qwarn("RPhysicsPlugin: no Stop() function found (not fatal)");
  restartFunction_ = reinterpret_cast<VoidFunc>(GetFunction("Restart"));
  if (!restartFunction_) qwarn("RPhysicsPlugin: no Restart() function found (not fatal)");
  getErrorFunction_ = reinterpret_cast<GetErrorFunc>(GetFunction("GetError"));
  if (!getErrorFunction_)
    qwarn("RPhysicsPlugin(%s): no GetError() function found (not fatal)", GetName());
  ioctlFunction_ = reinterpret_cast<IOCtlFunc>(GetFunction("IOCtl"));
  if (!ioctlFunction_)
    qwarn("RPhysicsPlugin(%s): no IOCtl() function found (not fatal)", GetName());
  return true;
}

// The flag is tested as well because a library refused for its version is still open and may have
// had its Step found.
bool RPhysicsPlugin::IsOK() { return library_ && stepFunction_ && !(flags_ & TOO_OLD); }

void RPhysicsPlugin::Step(void *input, void *output) {
  if (stepFunction_) stepFunction_(input, output);
}

bool RPhysicsPlugin::GetError(void *record) {
  return getErrorFunction_ ? getErrorFunction_(record) : false;
}

void RPhysicsPlugin::Restart() {
  if (!restartFunction_) {
    qwarn("RPhysicsPlugin:Restart(): no Restart() function in DLL");
    return;
  }
  restartFunction_();
  flags_ |= STARTED | RUNNING;
}

void RPhysicsPlugin::Stop() {
  if (!stopFunction_) {
    qwarn("RPhysicsPlugin:Stop(): no Stop() function in DLL (%s)", GetName());
    return;
  }
  // Only Restart sets STARTED, so the plug-in's Stop runs at most once per Restart, and not at all
  // for one never restarted.
  if (flags_ & STARTED) {
    stopFunction_();
    flags_ &= ~STARTED;
  }
}

int RPhysicsPlugin::IOCtl(int code, void *argument) {
  if (!ioctlFunction_) {
    qwarn("RPhysicsPlugin:IOCtl(); no IOCtl() function in DLL");
    return 0;
  }
  return ioctlFunction_(code, argument);
}

void RPhysicsPlugin::SetInitialConditions(void *record) { IOCtl(IOCTL_INITIAL_CONDITIONS, record); }

void *RPhysicsPlugin::GetCustomSignals() {
  // Stays null when the plug-in has no IOCtl or leaves the argument untouched.
  void *signals = nullptr;
  IOCtl(IOCTL_CUSTOM_SIGNALS, &signals);
  return signals;
}

// ---- RPluginGroup -----------------------------------------------------------------

RPluginGroup::RPluginGroup(const char *n) : name_(n) {}

// Stores the bare pointer without a check for null or duplicates. Find reads each entry's name, so
// a plug-in must be non-null and outlive its use through the group.
bool RPluginGroup::Add(RPlugin *plugin) {
  if (count_ >= MAX_PLUGINS) {
    qwarn("RPluginGroup %s: out of plugin space (max=%d)", GetName(), int(MAX_PLUGINS));
    return false;
  }
  plugins_[count_++] = plugin;
  return true;
}

RPlugin *RPluginGroup::Find(const char *n) const {
  for (int i = 0; i < count_; i++)
    if (strcmp(plugins_[i]->GetName(), n) == 0) return plugins_[i];
  return nullptr;
}

bool RPluginGroup::Remove(RPlugin *) {
  qwarn("RPluginGroup:Remove() NYI");
  return false;
}
